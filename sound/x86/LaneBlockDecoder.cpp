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
// What is left on the chain is the multiply by c0, and vpmulld takes 10 cycles on some
// processors against 3 on others. Every c0 of the table is a sum of at most two powers of two
// less at most two others, so the chain can instead shift the prediction four ways at once
// (vpsllvd, 1 cycle; a count of 32 gives 0) and add: 4 cycles for the multiply and the add
// after it, in more instructions. Which of the two is faster depends on the processor
// (AdpcmPath.h).
#include "sound/x86/LaneSteps.h"

#if NALO_X86_LANES

namespace sound::lanes {

namespace {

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

// c0 as 2^plus[0] + 2^plus[1] - 2^minus[0] - 2^minus[1], a count of 32 standing for a term
// of 0: the non-adjacent form, whose nonzero digits are the fewest.
struct PowerTerms {
    unsigned plus[2] = {32, 32};
    unsigned minus[2] = {32, 32};
    bool fits = true;  // no more than two digits of each sign
};

constexpr PowerTerms PowerTermsOf(std::uint32_t c0) {
    PowerTerms terms;
    unsigned pluses = 0;
    unsigned minuses = 0;
    std::uint64_t rest = c0;
    for (unsigned bit = 0; rest != 0; ++bit, rest >>= 1) {
        if ((rest & 1) == 0) continue;
        const bool minus = (rest & 3) == 3;  // ...11: this digit -1, and a carry upwards
        unsigned& count = minus ? minuses : pluses;
        if (count == 2) {
            terms.fits = false;
            return terms;
        }
        (minus ? terms.minus : terms.plus)[count++] = bit;
        rest = minus ? rest + 1 : rest - 1;
    }
    return terms;
}

constexpr std::uint32_t PowerTermValue(unsigned count) { return count < 32 ? 1u << count : 0; }

constexpr bool EveryC0IsPowerTerms() {
    for (const AdpcmFilter& filter : AdpcmFilterTable) {
        const PowerTerms terms = PowerTermsOf(filter.c0);
        if (!terms.fits || PowerTermValue(terms.plus[0]) + PowerTermValue(terms.plus[1]) -
                                   PowerTermValue(terms.minus[0]) - PowerTermValue(terms.minus[1]) !=
                               filter.c0)
            return false;
    }
    return true;
}
static_assert(EveryC0IsPowerTerms(), "the shifted chain needs every c0 as two powers of two less two others");

constexpr bool EveryC0FitsASignedWord() {
    for (const AdpcmFilter& filter : AdpcmFilterTable) {
        if (filter.c0 > 0x7FFF) return false;
    }
    return true;
}
static_assert(EveryC0FitsASignedWord(), "vpmaddwd multiplies by c0 as a 16-bit word with a high word of 0");

// How the chain multiplies the prediction by c0.
enum class ChainMultiply { Multiply, ShiftAdd };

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

// The 4 bytes at `at` in each channel's part, read one by one: where a gather is slow, this is
// faster.
template <unsigned Channels>
NALO_AVX2 inline __m256i ReadParts(const std::uint8_t* at, unsigned partBytes) {
    const auto word = [&](unsigned c) { return static_cast<int>(ReadWord(at + c * partBytes)); };
    __m128i low = _mm_cvtsi32_si128(word(0));
    low = _mm_insert_epi32(low, word(1), 1);
    low = _mm_insert_epi32(low, word(2), 2);
    if constexpr (Channels > 3) low = _mm_insert_epi32(low, word(3), 3);
    if constexpr (Channels <= 4) return _mm256_zextsi128_si256(low);
    __m128i high = _mm_cvtsi32_si128(word(4));
    if constexpr (Channels > 5) high = _mm_insert_epi32(high, word(5), 1);
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// Two frames of up to 8 channels, the low 16 bits of each lane, as 16 bytes each: the first
// frame in the low half, the second in the high half.
NALO_AVX2 inline __m256i PackFrames(__m256i first, __m256i second) {
    const __m256i lowWords = _mm256_set1_epi32(0xFFFF);
    const __m256i packed = _mm256_packus_epi32(_mm256_and_si256(first, lowWords), _mm256_and_si256(second, lowWords));
    return _mm256_permute4x64_epi64(packed, 0xD8);  // the halves' quarters in order 0 2 1 3
}

// The channel part headers of one block, one a lane.
struct LaneFilters {
    __m256i c0;
    __m256i c1;
    __m256i shiftPlus16;
    __m256i plus[2];  // c0's power terms, for ChainMultiply::ShiftAdd
    __m256i minus[2];
};

// Per filter index, what the lanes permute each block's filters from.
struct FilterTables {
    __m256i c0;
    __m256i c1;
    __m256i plus[2];
    __m256i minus[2];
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

NALO_AVX2 inline FilterTables LoadFilterTables() {
    LaneWords c0{};
    LaneWords c1{};
    LaneWords plus[2]{};
    LaneWords minus[2]{};
    for (unsigned i = 0; i < LANES; ++i) {
        c0.lane[i] = AdpcmFilterTable[i].c0;
        c1.lane[i] = AdpcmFilterTable[i].c1;
        const PowerTerms terms = PowerTermsOf(AdpcmFilterTable[i].c0);
        for (unsigned t = 0; t < 2; ++t) {
            plus[t].lane[i] = terms.plus[t];
            minus[t].lane[i] = terms.minus[t];
        }
    }
    return {Load(c0), Load(c1), {Load(plus[0]), Load(plus[1])}, {Load(minus[0]), Load(minus[1])}};
}

// Each channel part's header of the block, its filter and shift in the channel's lane.
template <unsigned Channels, ChainMultiply Chain>
NALO_AVX2 inline LaneFilters ReadFilters(const std::uint8_t* block, unsigned partBytes, const FilterTables& tables) {
    const __m256i headers = _mm256_and_si256(ReadParts<Channels>(block, partBytes), _mm256_set1_epi32(0xFF));
    const __m256i filterIndex = _mm256_min_epu32(_mm256_srli_epi32(headers, 4), _mm256_set1_epi32(FILTER_INDEX_CAP));
    LaneFilters filters{};
    filters.c0 = _mm256_permutevar8x32_epi32(tables.c0, filterIndex);
    filters.c1 = _mm256_permutevar8x32_epi32(tables.c1, filterIndex);
    filters.shiftPlus16 = _mm256_add_epi32(_mm256_and_si256(headers, _mm256_set1_epi32(15)), _mm256_set1_epi32(16));
    if constexpr (Chain == ChainMultiply::ShiftAdd) {
        for (unsigned t = 0; t < 2; ++t) {
            filters.plus[t] = _mm256_permutevar8x32_epi32(tables.plus[t], filterIndex);
            filters.minus[t] = _mm256_permutevar8x32_epi32(tables.minus[t], filterIndex);
        }
    }
    return filters;
}

// The chain's value times every lane's c0, plus offChain.
template <ChainMultiply Chain>
NALO_AVX2 inline __m256i TimesC0Plus(__m256i value, __m256i offChain, const LaneFilters& filters) {
    if constexpr (Chain == ChainMultiply::Multiply) {
        return _mm256_add_epi32(_mm256_mullo_epi32(value, filters.c0), offChain);
    } else {
        // Three adds after the shifts, the fewest for five terms.
        const __m256i plus =
            _mm256_add_epi32(_mm256_sllv_epi32(value, filters.plus[0]), _mm256_sllv_epi32(value, filters.plus[1]));
        const __m256i minus =
            _mm256_add_epi32(_mm256_sllv_epi32(value, filters.minus[0]), _mm256_sllv_epi32(value, filters.minus[1]));
        return _mm256_add_epi32(_mm256_sub_epi32(plus, minus), offChain);
    }
}

// Every channel's prediction from its last two values: (latest * c0 + before * c1) >> 6.
NALO_AVX2 inline __m256i Prediction(__m256i latest, __m256i before, const LaneFilters& filters) {
    return _mm256_srai_epi32(
        _mm256_add_epi32(_mm256_mullo_epi32(latest, filters.c0), _mm256_mullo_epi32(before, filters.c1)), 6);
}

// The prediction after a frame's value, prediction + scaled, written so that only a multiply,
// an add and the shift wait on the chain: (prediction * c0 + (scaled * c0 + previous * c1)) >> 6.
// A scaled code fits 16 bits and c0's high 16 bits are 0, so vpmaddwd gives scaled * c0 in
// one instruction where vpmulld takes two.
template <ChainMultiply Chain>
NALO_AVX2 inline __m256i NextPrediction(__m256i prediction, __m256i scaled, __m256i previous,
                                        const LaneFilters& filters) {
    const __m256i offChain =
        Opaque(_mm256_add_epi32(_mm256_madd_epi16(scaled, filters.c0), _mm256_mullo_epi32(previous, filters.c1)));
    return _mm256_srai_epi32(TimesC0Plus<Chain>(prediction, offChain, filters), 6);
}

// These lanes, for DecodeBlockData. The prediction stays a function of its own: with its body
// in here, GCC for 64-bit Windows warns of TimesC0Plus's vector return as if AVX were off.
template <unsigned Channels, ChainMultiply Chain>
struct ThirtyTwoBitLanes {
    static NALO_AVX2 __m256i Read(const std::uint8_t* at, unsigned partBytes) {
        return ReadParts<Channels>(at, partBytes);
    }
    static NALO_AVX2 __m256i NextPrediction(__m256i prediction, __m256i scaled, __m256i previous,
                                            const LaneFilters& filters) {
        return lanes::NextPrediction<Chain>(prediction, scaled, previous, filters);
    }
};

template <unsigned Channels, ChainMultiply Chain>
NALO_AVX2 void DecodeInLanes(std::uint32_t blocks, unsigned samplesPerBlock, const std::uint8_t* source,
                             std::uint8_t* destination, PredictorHistory* history) {
    const unsigned dataBytes = samplesPerBlock / 2;
    if (blocks == 0 || dataBytes == 0) return;  // no frames, and the history stays
    const unsigned partBytes = 1 + dataBytes;
    const unsigned blockBytes = Channels * partBytes;
    LaneOutput<Channels> output(destination, std::size_t{blocks} * samplesPerBlock * LaneOutput<Channels>::FRAME_BYTES);

    LaneWords words{};
    const FilterTables tables = LoadFilterTables();

    LaneState state;
    for (unsigned c = 0; c < Channels; ++c) words.lane[c] = static_cast<std::uint32_t>(history[c].prev1);
    state.latest = Load(words);
    for (unsigned c = 0; c < Channels; ++c) words.lane[c] = static_cast<std::uint32_t>(history[c].prev2);
    state.before = Load(words);

    const LaneBlocks<MAX_CHANNELS> blockAt(source, blocks, blockBytes);
    // Each block's filters are read while the block before it decodes, off the chains.
    LaneFilters filters = ReadFilters<Channels, Chain>(blockAt[0], partBytes, tables);
    for (std::uint32_t b = 0; b < blocks; ++b) {
        const LaneFilters next =
            b + 1 < blocks ? ReadFilters<Channels, Chain>(blockAt[b + 1], partBytes, tables) : filters;
        state.prediction = Prediction(state.latest, state.before, filters);
        DecodeBlockData<ThirtyTwoBitLanes<Channels, Chain>>(blockAt[b] + 1, dataBytes, partBytes, filters, state,
                                                            output);
        filters = next;
    }

    StoreLanes(state.latest, words);
    for (unsigned c = 0; c < Channels; ++c) history[c].prev1 = static_cast<std::int32_t>(words.lane[c]);
    StoreLanes(state.before, words);
    for (unsigned c = 0; c < Channels; ++c) history[c].prev2 = static_cast<std::int32_t>(words.lane[c]);
}

template <ChainMultiply Chain>
void DecodeInLanesOf(unsigned channels, std::uint32_t blocks, unsigned samplesPerBlock, const std::uint8_t* source,
                     std::uint8_t* destination, PredictorHistory* history) {
    switch (channels) {
        case 3: DecodeInLanes<3, Chain>(blocks, samplesPerBlock, source, destination, history); break;
        case 4: DecodeInLanes<4, Chain>(blocks, samplesPerBlock, source, destination, history); break;
        case 5: DecodeInLanes<5, Chain>(blocks, samplesPerBlock, source, destination, history); break;
        case 6: DecodeInLanes<6, Chain>(blocks, samplesPerBlock, source, destination, history); break;
        default: break;
    }
}

}  // namespace

}  // namespace sound::lanes

namespace sound {

void DecodeAdpcmBlocksInLanes(unsigned channels, std::uint32_t blocks, unsigned samplesPerBlock,
                              const std::uint8_t* source, std::uint8_t* destination, PredictorHistory* history) {
    lanes::DecodeInLanesOf<lanes::ChainMultiply::Multiply>(channels, blocks, samplesPerBlock, source, destination,
                                                           history);
}

void DecodeAdpcmBlocksInShiftedLanes(unsigned channels, std::uint32_t blocks, unsigned samplesPerBlock,
                                     const std::uint8_t* source, std::uint8_t* destination, PredictorHistory* history) {
    lanes::DecodeInLanesOf<lanes::ChainMultiply::ShiftAdd>(channels, blocks, samplesPerBlock, source, destination,
                                                           history);
}

}  // namespace sound

#endif
