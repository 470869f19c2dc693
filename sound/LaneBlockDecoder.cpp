// Lane c of a 256-bit register is channel c: its last two values, its filter's coefficients
// and its shift, so that each instruction advances every channel's chain by one frame.
// Lanes from the channel count up work on zeros and are never stored. The arithmetic is the
// scalar decoder's: 32-bit lanes wrap like its unsigned values, and vpsrad is its floor shift.
//
// One gather reads 4 data bytes of every channel's part, 8 frames; shifts then pick each
// lane's code for a frame, and one store a frame writes all channels' samples interleaved.
// As in the scalar mono decoder, the chain carries the prediction rather than the value, so
// that it waits on one add less (NextPrediction).
//
// The functions carry the avx2 target themselves, not the file: nothing else compiled here,
// such as an inline function of a header, can then use the instructions on a processor that
// lacks them.
#include "sound/LaneBlockDecoder.h"

#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "sound/AdpcmFilterTable.h"
#include "sound/LaneSteps.h"
#endif

namespace sound {

#if defined(__x86_64__) || defined(__i386__)

namespace {

using lanes::MAX_PART_BYTES;
using lanes::Opaque;
using lanes::READ_BYTES;
using lanes::ScaleCodes;

#define NALO_AVX2 __attribute__((target("avx2")))

constexpr unsigned LANES = 8;

// Filter indices 5 to 15 all predict 0, so an index capped at 7 picks the same filter from
// a table of 8 lanes.
constexpr unsigned FILTER_INDEX_CAP = LANES - 1;
constexpr bool FiltersBeyondCapAreTheCapped() {
    for (unsigned i = FILTER_INDEX_CAP; i < 16; ++i) {
        if (AdpcmFilterTable[i].c0 != AdpcmFilterTable[FILTER_INDEX_CAP].c0 ||
            AdpcmFilterTable[i].c1 != AdpcmFilterTable[FILTER_INDEX_CAP].c1)
            return false;
    }
    return true;
}
static_assert(FiltersBeyondCapAreTheCapped(), "the lanes' filter table holds the first 8 filters only");

// Lanes set and read one by one. The accesses are unaligned: GCC for Windows does not align
// the stack to 32 bytes.
struct LaneWords {
    std::uint32_t lane[LANES];
};

NALO_AVX2 inline __m256i Load(const LaneWords& words) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words.lane));
}

NALO_AVX2 inline void StoreLanes(__m256i vector, LaneWords& words) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(words.lane), vector);
}

// Per lane the 4 bytes at offsets[lane] from bytes; 0 in the lanes not in mask.
NALO_AVX2 inline __m256i Gather(const std::uint8_t* bytes, __m256i offsets, __m256i mask) {
    return _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(bytes), offsets, mask, 1);
}

// Two frames of up to 8 channels, the low 16 bits of each lane, as 16 bytes each: the first
// frame in the low half, the second in the high half.
NALO_AVX2 inline __m256i PackFrames(__m256i first, __m256i second) {
    const __m256i lowWords = _mm256_set1_epi32(0xFFFF);
    const __m256i packed = _mm256_packus_epi32(_mm256_and_si256(first, lowWords), _mm256_and_si256(second, lowWords));
    return _mm256_permute4x64_epi64(packed, 0xD8);  // the halves' quarters in order 0 2 1 3
}

// What the lanes keep from frame to frame and from block to block.
struct LaneState {
    __m256i latest;      // each channel's last value
    __m256i before;      // the value before it
    __m256i prediction;  // the next value less its scaled code
};

// The channel part headers of one block, one a lane.
struct LaneFilters {
    __m256i c0;
    __m256i c1;
    __m256i shiftPlus16;
};

// The output, written as two 16-byte stores a data byte (one a frame) that overlap: each
// store's bytes beyond its frame are written again by the next. The last data byte's
// frames are copied exactly.
template <unsigned Channels>
class LaneOutput {
public:
    static constexpr unsigned FRAME_BYTES = 2 * Channels;

    NALO_AVX2 LaneOutput(std::uint8_t* destination, std::size_t bytes) : next(destination), left(bytes) {}

    NALO_AVX2 void Store(__m256i first, __m256i second) {
        const __m256i frames = PackFrames(first, second);
        if (left >= FRAME_BYTES + 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(next), _mm256_castsi256_si128(frames));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(next + FRAME_BYTES), _mm256_extracti128_si256(frames, 1));
        } else {
            LaneWords last;
            StoreLanes(frames, last);
            std::memcpy(next, last.lane, FRAME_BYTES);
            std::memcpy(next + FRAME_BYTES, last.lane + LANES / 2, FRAME_BYTES);
        }
        next += 2 * FRAME_BYTES;
        left -= 2 * FRAME_BYTES;
    }

private:
    std::uint8_t* next;
    std::size_t left;
};

// Each channel part's header of the block, its filter and shift in the channel's lane.
NALO_AVX2 inline LaneFilters ReadFilters(const std::uint8_t* block, __m256i partOffsets, __m256i channelLanes,
                                         __m256i c0ByIndex, __m256i c1ByIndex) {
    const __m256i headers = _mm256_and_si256(Gather(block, partOffsets, channelLanes), _mm256_set1_epi32(0xFF));
    const __m256i filterIndex = _mm256_min_epu32(_mm256_srli_epi32(headers, 4), _mm256_set1_epi32(FILTER_INDEX_CAP));
    LaneFilters filters;
    filters.c0 = _mm256_permutevar8x32_epi32(c0ByIndex, filterIndex);
    filters.c1 = _mm256_permutevar8x32_epi32(c1ByIndex, filterIndex);
    filters.shiftPlus16 = _mm256_add_epi32(_mm256_and_si256(headers, _mm256_set1_epi32(15)), _mm256_set1_epi32(16));
    return filters;
}

// Every channel's prediction from its last two values: (latest * c0 + before * c1) >> 6.
NALO_AVX2 inline __m256i Prediction(__m256i latest, __m256i before, const LaneFilters& filters) {
    return _mm256_srai_epi32(
        _mm256_add_epi32(_mm256_mullo_epi32(latest, filters.c0), _mm256_mullo_epi32(before, filters.c1)), 6);
}

// The prediction after a frame's value, prediction + scaled, written so that only a multiply,
// an add and the shift wait on the chain: (prediction * c0 + (scaled * c0 + previous * c1)) >> 6.
NALO_AVX2 inline __m256i NextPrediction(__m256i prediction, __m256i scaled, __m256i previous,
                                        const LaneFilters& filters) {
    const __m256i offChain =
        Opaque(_mm256_add_epi32(_mm256_mullo_epi32(scaled, filters.c0), _mm256_mullo_epi32(previous, filters.c1)));
    return _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(prediction, filters.c0), offChain), 6);
}

// The two frames of data byte K of fourBytes, every channel.
template <unsigned K, unsigned Channels>
NALO_AVX2 inline void AdvanceTwoFrames(__m256i fourBytes, const LaneFilters& filters, LaneState& state,
                                       LaneOutput<Channels>& output) {
    __m256i scaledLow;
    __m256i scaledHigh;
    ScaleCodes<K>(fourBytes, filters.shiftPlus16, scaledLow, scaledHigh);
    const __m256i first = _mm256_add_epi32(state.prediction, scaledLow);
    const __m256i predictionSecond = NextPrediction(state.prediction, scaledLow, state.latest, filters);
    const __m256i second = _mm256_add_epi32(predictionSecond, scaledHigh);
    state.prediction = NextPrediction(predictionSecond, scaledHigh, first, filters);
    state.before = first;
    state.latest = second;
    output.Store(first, second);
}

template <unsigned Channels>
NALO_AVX2 void DecodeInLanes(std::uint32_t blocks, unsigned samplesPerBlock, const std::uint8_t* source,
                             std::uint8_t* destination, PredictorHistory* history) {
    const unsigned dataBytes = samplesPerBlock / 2;
    if (blocks == 0 || dataBytes == 0) return;  // no frames, and the history stays
    const unsigned partBytes = 1 + dataBytes;
    const unsigned blockBytes = Channels * partBytes;
    LaneOutput<Channels> output(destination, std::size_t{blocks} * samplesPerBlock * LaneOutput<Channels>::FRAME_BYTES);

    LaneWords words{};
    LaneWords c0Table{};
    LaneWords c1Table{};
    for (unsigned i = 0; i < LANES; ++i) {
        c0Table.lane[i] = AdpcmFilterTable[i].c0;
        c1Table.lane[i] = AdpcmFilterTable[i].c1;
    }
    const __m256i c0ByIndex = Load(c0Table);
    const __m256i c1ByIndex = Load(c1Table);
    for (unsigned c = 0; c < Channels; ++c) words.lane[c] = c * partBytes;
    const __m256i partOffsets = Load(words);
    for (unsigned c = 0; c < Channels; ++c) words.lane[c] = ~0u;
    const __m256i channelLanes = Load(words);

    LaneState state;
    for (unsigned c = 0; c < Channels; ++c) words.lane[c] = static_cast<std::uint32_t>(history[c].prev1);
    state.latest = Load(words);
    for (unsigned c = 0; c < Channels; ++c) words.lane[c] = static_cast<std::uint32_t>(history[c].prev2);
    state.before = Load(words);

    // The reads of the last channel's last bytes go up to 3 bytes beyond its part, which is
    // past the source in the last block: that one is read from a copy with room after it.
    std::uint8_t lastBlockCopy[MAX_CHANNELS * MAX_PART_BYTES + READ_BYTES]{};
    std::memcpy(lastBlockCopy, source + std::size_t{blocks - 1} * blockBytes, blockBytes);
    const auto blockAt = [&](std::uint32_t b) {
        return b + 1 == blocks ? lastBlockCopy : source + std::size_t{b} * blockBytes;
    };

    // Each block's filters are read while the block before it decodes, off the chains.
    LaneFilters filters = ReadFilters(blockAt(0), partOffsets, channelLanes, c0ByIndex, c1ByIndex);
    for (std::uint32_t b = 0; b < blocks; ++b) {
        const std::uint8_t* data = blockAt(b) + 1;
        const LaneFilters next =
            b + 1 < blocks ? ReadFilters(blockAt(b + 1), partOffsets, channelLanes, c0ByIndex, c1ByIndex) : filters;
        state.prediction = Prediction(state.latest, state.before, filters);
        unsigned i = 0;
        for (; i + READ_BYTES <= dataBytes; i += READ_BYTES) {
            const __m256i fourBytes = Gather(data + i, partOffsets, channelLanes);
            AdvanceTwoFrames<0>(fourBytes, filters, state, output);
            AdvanceTwoFrames<1>(fourBytes, filters, state, output);
            AdvanceTwoFrames<2>(fourBytes, filters, state, output);
            AdvanceTwoFrames<3>(fourBytes, filters, state, output);
        }
        if (i < dataBytes) {
            const __m256i fourBytes = Gather(data + i, partOffsets, channelLanes);
            AdvanceTwoFrames<0>(fourBytes, filters, state, output);
            if (i + 1 < dataBytes) AdvanceTwoFrames<1>(fourBytes, filters, state, output);
            if (i + 2 < dataBytes) AdvanceTwoFrames<2>(fourBytes, filters, state, output);
        }
        filters = next;
    }

    StoreLanes(state.latest, words);
    for (unsigned c = 0; c < Channels; ++c) history[c].prev1 = static_cast<std::int32_t>(words.lane[c]);
    StoreLanes(state.before, words);
    for (unsigned c = 0; c < Channels; ++c) history[c].prev2 = static_cast<std::int32_t>(words.lane[c]);
}

#undef NALO_AVX2

}  // namespace

void DecodeAdpcmBlocksInLanes(unsigned channels, std::uint32_t blocks, unsigned samplesPerBlock,
                              const std::uint8_t* source, std::uint8_t* destination, PredictorHistory* history) {
    switch (channels) {
        case 3: DecodeInLanes<3>(blocks, samplesPerBlock, source, destination, history); break;
        case 4: DecodeInLanes<4>(blocks, samplesPerBlock, source, destination, history); break;
        case 5: DecodeInLanes<5>(blocks, samplesPerBlock, source, destination, history); break;
        case 6: DecodeInLanes<6>(blocks, samplesPerBlock, source, destination, history); break;
        default: break;
    }
}

#else

// AdpcmPathAvailable never offers the lanes on other processors.
void DecodeAdpcmBlocksInLanes(unsigned, std::uint32_t, unsigned, const std::uint8_t*, std::uint8_t*,
                              PredictorHistory*) {
    std::abort();
}

#endif

}  // namespace sound
