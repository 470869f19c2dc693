// Lane q of a 256-bit register, 64 bits wide, is channel q; only its low 32 bits count, and
// the high ones carry whatever the 32-bit operations leave there. vpmuldq multiplies the low
// 32 bits of each lane into 64, whose low 32 are the wrapped product the format asks for;
// adds, shifts and the floor shift (vpsrad) work on 32-bit lanes and so on the low halves
// alike. The chain carries the prediction, as in the 32-bit lane decoder.
#include "sound/x86/LaneSteps.h"

#if NALO_X86_LANES

namespace sound::lanes {

namespace {

constexpr unsigned LANES = 4;

// words[q] in the low half of lane q; 0 beyond the channels.
template <unsigned Channels>
NALO_AVX2 inline __m256i FromWords(const std::uint32_t (&words)[LANES]) {
    return _mm256_set_epi64x(Channels > 3 ? words[3] : 0, words[2], words[1], words[0]);
}

// The 4 bytes at `at` in each channel's part.
template <unsigned Channels>
NALO_AVX2 inline __m256i ReadParts(const std::uint8_t* at, unsigned partBytes) {
    std::uint32_t words[LANES] = {};
    for (unsigned c = 0; c < Channels; ++c) words[c] = ReadWord(at + c * partBytes);
    return FromWords<Channels>(words);
}

struct WideFilters {
    __m256i c0;
    __m256i c1;
    __m256i shiftPlus16;
};

template <unsigned Channels>
NALO_AVX2 inline WideFilters ReadFilters(const std::uint8_t* block, unsigned partBytes) {
    std::uint32_t c0[LANES] = {};
    std::uint32_t c1[LANES] = {};
    std::uint32_t shiftPlus16[LANES] = {};
    for (unsigned c = 0; c < Channels; ++c) {
        const std::uint8_t header = block[c * partBytes];
        c0[c] = AdpcmFilterTable[header >> 4].c0;
        c1[c] = AdpcmFilterTable[header >> 4].c1;
        shiftPlus16[c] = (header & 15u) + 16;
    }
    return {FromWords<Channels>(c0), FromWords<Channels>(c1), FromWords<Channels>(shiftPlus16)};
}

NALO_AVX2 inline __m256i MultiplyLow(__m256i a, __m256i b) { return _mm256_mul_epi32(a, b); }

// The low 16 bits of each channel, first frame then second: 8 bytes each in the low half.
NALO_AVX2 inline __m128i PackFrames(__m256i first, __m256i second) {
    const __m256i lowHalves = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const __m128i a = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(first, lowHalves));
    const __m128i b = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(second, lowHalves));
    const __m128i lowWords = _mm_set1_epi32(0xFFFF);
    return _mm_packus_epi32(_mm_and_si128(a, lowWords), _mm_and_si128(b, lowWords));
}

// Two frames at a time as two 8-byte stores that overlap for 3 channels; the last two
// frames are copied exactly.
template <unsigned Channels>
class WideOutput {
public:
    static constexpr unsigned FRAME_BYTES = 2 * Channels;

    WideOutput(std::uint8_t* destination, std::size_t bytes) : next(destination), left(bytes) {}

    NALO_AVX2 void Store(__m256i first, __m256i second) {
        const __m128i frames = PackFrames(first, second);
        if (left >= FRAME_BYTES + 8) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(next), frames);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(next + FRAME_BYTES), _mm_unpackhi_epi64(frames, frames));
        } else {
            std::uint8_t last[16];
            _mm_storeu_si128(reinterpret_cast<__m128i*>(last), frames);
            std::memcpy(next, last, FRAME_BYTES);
            std::memcpy(next + FRAME_BYTES, last + 8, FRAME_BYTES);
        }
        next += 2 * FRAME_BYTES;
        left -= 2 * FRAME_BYTES;
    }

private:
    std::uint8_t* next;
    std::size_t left;
};

// These lanes, for DecodeBlockData.
template <unsigned Channels>
struct SixtyFourBitLanes {
    static NALO_AVX2 __m256i Read(const std::uint8_t* at, unsigned partBytes) {
        return ReadParts<Channels>(at, partBytes);
    }

    // The prediction after a frame's value, prediction + scaled, with only the multiply of
    // prediction, an add and the shift on the chain: (prediction * c0 + (scaled * c0 +
    // previous * c1)) >> 6.
    static NALO_AVX2 __m256i NextPrediction(__m256i prediction, __m256i scaled, __m256i previous,
                                            const WideFilters& filters) {
        const __m256i offChain =
            Opaque(_mm256_add_epi32(MultiplyLow(scaled, filters.c0), MultiplyLow(previous, filters.c1)));
        return _mm256_srai_epi32(_mm256_add_epi32(MultiplyLow(prediction, filters.c0), offChain), 6);
    }
};

template <unsigned Channels>
NALO_AVX2 void DecodeInWideLanes(std::uint32_t blocks, unsigned samplesPerBlock, const std::uint8_t* source,
                                 std::uint8_t* destination, PredictorHistory* history) {
    const unsigned dataBytes = samplesPerBlock / 2;
    if (blocks == 0 || dataBytes == 0) return;  // no frames, and the history stays
    const unsigned partBytes = 1 + dataBytes;
    const unsigned blockBytes = Channels * partBytes;
    WideOutput<Channels> output(destination, std::size_t{blocks} * samplesPerBlock * WideOutput<Channels>::FRAME_BYTES);

    std::uint32_t words[LANES] = {};
    LaneState state;
    for (unsigned c = 0; c < Channels; ++c) words[c] = static_cast<std::uint32_t>(history[c].prev1);
    state.latest = FromWords<Channels>(words);
    for (unsigned c = 0; c < Channels; ++c) words[c] = static_cast<std::uint32_t>(history[c].prev2);
    state.before = FromWords<Channels>(words);

    const LaneBlocks<WIDE_LANE_DECODER_MAX_CHANNELS> blockAt(source, blocks, blockBytes);
    for (std::uint32_t b = 0; b < blocks; ++b) {
        const WideFilters filters = ReadFilters<Channels>(blockAt[b], partBytes);
        state.prediction = _mm256_srai_epi32(
            _mm256_add_epi32(MultiplyLow(state.latest, filters.c0), MultiplyLow(state.before, filters.c1)), 6);
        DecodeBlockData<SixtyFourBitLanes<Channels>>(blockAt[b] + 1, dataBytes, partBytes, filters, state, output);
    }

    std::uint64_t lanes[LANES];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), state.latest);
    for (unsigned c = 0; c < Channels; ++c)
        history[c].prev1 = static_cast<std::int32_t>(static_cast<std::uint32_t>(lanes[c]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), state.before);
    for (unsigned c = 0; c < Channels; ++c)
        history[c].prev2 = static_cast<std::int32_t>(static_cast<std::uint32_t>(lanes[c]));
}

}  // namespace

}  // namespace sound::lanes

namespace sound {

void DecodeAdpcmBlocksInWideLanes(unsigned channels, std::uint32_t blocks, unsigned samplesPerBlock,
                                  const std::uint8_t* source, std::uint8_t* destination, PredictorHistory* history) {
    switch (channels) {
        case 3: lanes::DecodeInWideLanes<3>(blocks, samplesPerBlock, source, destination, history); break;
        case 4: lanes::DecodeInWideLanes<4>(blocks, samplesPerBlock, source, destination, history); break;
        default: break;
    }
}

}  // namespace sound

#endif
