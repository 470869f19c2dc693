// What the two lane decoders (LaneBlockDecoder.cpp, WideLaneBlockDecoder.cpp) open with and
// share: the x86 intrinsics, the avx2 target, how much of a channel part a lane reads at a
// time, the scaling of codes, which both do on 32-bit lanes alike, the walk through a call's
// blocks and a block's data, and the two frames a data byte holds. Each decoder supplies how
// its lanes are laid out: how they read, predict and store. Included by those two
// files only, each of which builds its decoder where NALO_X86_LANES is 1.
//
// The functions carry the avx2 target themselves (NALO_AVX2), not the files: nothing else
// compiled there, such as an inline function of a header, can then use the instructions on a
// processor that lacks them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sound/AdpcmFilterTable.h"
#include "sound/SoundDecoder.h"
#include "sound/x86/PathDecoders.h"

#if NALO_X86_LANES

#include <immintrin.h>

#define NALO_AVX2 __attribute__((target("avx2")))

namespace sound::lanes {

inline constexpr unsigned READ_BYTES = 4;                // a lane reads 4 data bytes at a time, 8 frames
inline constexpr unsigned MAX_PART_BYTES = 1 + 255 / 2;  // samplesPerBlock is one byte

// The 4 bytes at bytes, as the processor orders them (little-endian: every x86 is).
inline std::uint32_t ReadWord(const std::uint8_t* bytes) {
    std::uint32_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// A value the optimiser cannot look into. Seeing the terms of a prediction's sum, it would
// regroup it or fold scaled * c0 into (prediction + scaled) * c0, either way putting another
// add on the chain.
NALO_AVX2 inline __m256i Opaque(__m256i value) {
    asm("" : "+x"(value));
    return value;
}

// Byte K of every lane's 4 data bytes scaled as its header's shift asks: the low nibble (the
// byte's first frame) and the high nibble. A code moved to the top 4 bits and shifted right by
// 16 + shift is its i16 reading, code << 12, shifted right by shift.
template <unsigned K>
NALO_AVX2 inline void ScaleCodes(__m256i fourBytes, __m256i shiftPlus16, __m256i& low, __m256i& high) {
    const __m256i topNibble = _mm256_set1_epi32(static_cast<int>(0xF0000000u));
    low = _mm256_srav_epi32(_mm256_and_si256(_mm256_slli_epi32(fourBytes, 28 - 8 * K), topNibble), shiftPlus16);
    high = _mm256_srav_epi32(_mm256_and_si256(_mm256_slli_epi32(fourBytes, 24 - 8 * K), topNibble), shiftPlus16);
}

// The blocks of one call. A lane reads 4 data bytes at a time, so the reads of the last
// channel's last bytes go up to 3 bytes beyond its part, which is past the source in the last
// block: that one is read from a copy with room after it.
template <unsigned MaxChannels>
class LaneBlocks {
public:
    LaneBlocks(const std::uint8_t* source, std::uint32_t blocks, unsigned blockBytes)
        : source(source), last(blocks - 1), blockBytes(blockBytes) {
        std::memcpy(lastBlockCopy, source + std::size_t{last} * blockBytes, blockBytes);
    }

    const std::uint8_t* operator[](std::uint32_t b) const {
        return b == last ? lastBlockCopy : source + std::size_t{b} * blockBytes;
    }

private:
    const std::uint8_t* source;
    std::uint32_t last;
    unsigned blockBytes;
    std::uint8_t lastBlockCopy[MaxChannels * MAX_PART_BYTES + READ_BYTES]{};
};

// What the lanes keep from frame to frame and from block to block.
struct LaneState {
    __m256i latest;      // each channel's last value
    __m256i before;      // the value before it
    __m256i prediction;  // the next value less its scaled code
};

// The two frames of data byte K of fourBytes in every lane. The chain carries the prediction
// rather than the value, so that it waits on one add less: Lanes::NextPrediction(prediction,
// scaled, previous, filters) is the prediction after the value prediction + scaled, previous
// the value before that one.
template <unsigned K, typename Lanes, typename Filters, typename Output>
NALO_AVX2 inline void AdvanceTwoFrames(__m256i fourBytes, const Filters& filters, LaneState& state, Output& output) {
    __m256i scaledLow;
    __m256i scaledHigh;
    ScaleCodes<K>(fourBytes, filters.shiftPlus16, scaledLow, scaledHigh);
    const __m256i first = _mm256_add_epi32(state.prediction, scaledLow);
    const __m256i predictionSecond = Lanes::NextPrediction(state.prediction, scaledLow, state.latest, filters);
    const __m256i second = _mm256_add_epi32(predictionSecond, scaledHigh);
    state.prediction = Lanes::NextPrediction(predictionSecond, scaledHigh, first, filters);
    state.before = first;
    state.latest = second;
    output.Store(first, second);
}

// One block's data bytes, 4 of every channel part at a time, then the 1 to 3 left over.
// Lanes::Read(at, partBytes) gives every lane's 4 bytes from `at` in channel 0's part on.
template <typename Lanes, typename Filters, typename Output>
NALO_AVX2 inline void DecodeBlockData(const std::uint8_t* data, unsigned dataBytes, unsigned partBytes,
                                      const Filters& filters, LaneState& state, Output& output) {
    unsigned i = 0;
    for (; i + READ_BYTES <= dataBytes; i += READ_BYTES) {
        const __m256i fourBytes = Lanes::Read(data + i, partBytes);
        AdvanceTwoFrames<0, Lanes>(fourBytes, filters, state, output);
        AdvanceTwoFrames<1, Lanes>(fourBytes, filters, state, output);
        AdvanceTwoFrames<2, Lanes>(fourBytes, filters, state, output);
        AdvanceTwoFrames<3, Lanes>(fourBytes, filters, state, output);
    }
    if (i < dataBytes) {
        const __m256i fourBytes = Lanes::Read(data + i, partBytes);
        AdvanceTwoFrames<0, Lanes>(fourBytes, filters, state, output);
        if (i + 1 < dataBytes) AdvanceTwoFrames<1, Lanes>(fourBytes, filters, state, output);
        if (i + 2 < dataBytes) AdvanceTwoFrames<2, Lanes>(fourBytes, filters, state, output);
    }
}

}  // namespace sound::lanes

#endif
