// The portable scalar block decoder, the path for 1 and 2 channels and wherever no lane decoder
// is faster.
//
// Each ADPCM value waits for a multiply, an add and a shift on the one before it, so the
// speed is bound by that chain of its channel. The channels of a block are independent
// chains: up to three of them advance side by side in one loop (more would not stay in
// registers), and a code's scaled value is one table lookup that stays off the chains.
// A lone channel has no partner to overlap with, so its chain is shortened instead.
#include <bit>
#include <cstring>
#include <utility>

#include "sound/AdpcmFilterTable.h"
#include "sound/ByteOrder.h"
#include "sound/SoundDecoder.h"
#include "sound/x86/PathDecoders.h"

namespace sound {

namespace {

// The format's arithmetic is 32-bit and wraps, so values travel as unsigned. C++20 defines
// the conversion to signed (bits kept) and >> on a negative value (floor division).
constexpr std::uint32_t ArithmeticShiftRight(std::uint32_t value, unsigned shift) {
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(value) >> shift);
}

// A 4-bit code in the top of a 16-bit word read as i16 (code - 16 for 8 to 15), then shifted.
constexpr std::uint32_t ScaledCode(std::uint32_t code, unsigned shift) {
    const std::uint32_t signedCode = (code ^ 8u) - 8u;
    return ArithmeticShiftRight(signedCode << 12, shift);
}

struct ScaledCodeTable {
    std::uint32_t byShift[16][16];  // [shift][code]

    constexpr ScaledCodeTable() : byShift{} {
        for (unsigned shift = 0; shift < 16; ++shift) {
            for (unsigned code = 0; code < 16; ++code) byShift[shift][code] = ScaledCode(code, shift);
        }
    }
};
constexpr ScaledCodeTable SCALED_CODES;

inline void StoreSample(std::uint8_t* destination, std::uint32_t value) {
    if constexpr (std::endian::native == std::endian::little) {
        const auto sample = static_cast<std::uint16_t>(value);
        std::memcpy(destination, &sample, sizeof sample);
    } else {
        WriteU16LE(destination, value);
    }
}

// What each channel's header byte selects for one block, at fixed offsets so that the inner
// loop reaches every channel's values without a pointer of its own.
template <unsigned Channels>
struct BlockSetup {
    std::uint32_t c0[Channels];
    std::uint32_t c1[Channels];
    std::uint32_t scaledByCode[Channels][16];

    void Load(const std::uint8_t* block, unsigned partBytes) {
        for (unsigned c = 0; c < Channels; ++c) {
            const std::uint8_t header = block[c * partBytes];
            c0[c] = AdpcmFilterTable[header >> 4].c0;
            c1[c] = AdpcmFilterTable[header >> 4].c1;
            std::memcpy(scaledByCode[c], SCALED_CODES.byShift[header & 15u], sizeof scaledByCode[c]);
        }
    }
};

// One data byte of channel First + C: its low nibble's frame, then its high nibble's.
template <unsigned Channels, unsigned First, std::size_t C>
inline void AdvanceChannel(const BlockSetup<Channels>& setup, std::uint32_t* prev1, std::uint32_t* prev2,
                           const std::uint8_t* codesOfChannel0, unsigned partBytes, std::uint8_t* destination) {
    constexpr unsigned c = First + C;
    const std::uint8_t codes = codesOfChannel0[c * partBytes];
    const std::uint32_t c0 = setup.c0[c];
    const std::uint32_t c1 = setup.c1[c];
    const std::uint32_t first =
        ArithmeticShiftRight(prev1[C] * c0 + prev2[C] * c1, 6) + setup.scaledByCode[c][codes & 15u];
    const std::uint32_t second =
        ArithmeticShiftRight(first * c0 + prev1[C] * c1, 6) + setup.scaledByCode[c][codes >> 4];
    prev2[C] = first;
    prev1[C] = second;
    StoreSample(destination + 2 * c, first);
    StoreSample(destination + 2 * (c + Channels), second);
}

// Two frames of every channel of the group, spelt out per channel.
template <unsigned Channels, unsigned First, std::size_t... C>
inline void AdvanceGroup(std::index_sequence<C...>, const BlockSetup<Channels>& setup, std::uint32_t* prev1,
                         std::uint32_t* prev2, const std::uint8_t* codesOfChannel0, unsigned partBytes,
                         std::uint8_t* destination) {
    (AdvanceChannel<Channels, First, C>(setup, prev1, prev2, codesOfChannel0, partBytes, destination), ...);
}

// All frames of one block for channels First .. First + Group - 1.
template <unsigned Channels, unsigned First, unsigned Group>
void DecodeGroup(const BlockSetup<Channels>& setup, const std::uint8_t* block, unsigned samplesPerBlock,
                 std::uint8_t* destination, PredictorHistory* history) {
    std::uint32_t prev1[Group];
    std::uint32_t prev2[Group];
    for (unsigned c = 0; c < Group; ++c) {
        prev1[c] = static_cast<std::uint32_t>(history[First + c].prev1);
        prev2[c] = static_cast<std::uint32_t>(history[First + c].prev2);
    }
    const unsigned dataBytes = samplesPerBlock / 2;
    const std::uint8_t* codesOfChannel0 = block + 1;
    for (unsigned i = 0; i < dataBytes; ++i) {
        AdvanceGroup<Channels, First>(std::make_index_sequence<Group>{}, setup, prev1, prev2, codesOfChannel0 + i,
                                      1 + dataBytes, destination);
        destination += 4 * Channels;
    }
    for (unsigned c = 0; c < Group; ++c) {
        history[First + c].prev1 = static_cast<std::int32_t>(prev1[c]);
        history[First + c].prev2 = static_cast<std::int32_t>(prev2[c]);
    }
}

// A single channel is a single chain, so its speed is the chain's latency. Writing
// prev1 = prediction + scaled splits prev1 * c0 into prediction * c0, left on the chain, and
// scaled * c0, which joins prev2 * c1 off it: the chain loses an add. The off-chain sums are
// formed one pair ahead, so the compiler cannot fold them back onto the chain. Wrapping
// arithmetic keeps the split exact.
void DecodeMonoBlocks(std::uint32_t blocks, unsigned samplesPerBlock, const std::uint8_t* source,
                      std::uint8_t* destination, PredictorHistory& history) {
    std::uint32_t prev1 = static_cast<std::uint32_t>(history.prev1);
    std::uint32_t prev2 = static_cast<std::uint32_t>(history.prev2);
    std::uint32_t prediction = prev1;  // any split of prev1 will do to start with
    const unsigned dataBytes = samplesPerBlock / 2;
    std::uint32_t scaledTimesC0[16];
    for (std::uint32_t b = 0; b < blocks; ++b, source += 1 + dataBytes) {
        if (dataBytes == 0) continue;
        const std::uint8_t header = source[0];
        const std::uint32_t c0 = AdpcmFilterTable[header >> 4].c0;
        const std::uint32_t c1 = AdpcmFilterTable[header >> 4].c1;
        const std::uint32_t* scaledByCode = SCALED_CODES.byShift[header & 15u];
        for (unsigned code = 0; code < 16; ++code) scaledTimesC0[code] = scaledByCode[code] * c0;

        const std::uint8_t* codes = source + 1;
        std::uint32_t offChainFirst = (prev1 - prediction) * c0 + prev2 * c1;
        std::uint32_t offChainSecond = scaledTimesC0[codes[0] & 15u] + prev1 * c1;
        for (unsigned i = 0; i < dataBytes; ++i) {
            const std::uint8_t pair = codes[i];
            const std::uint32_t predictionFirst = ArithmeticShiftRight(prediction * c0 + offChainFirst, 6);
            prediction = ArithmeticShiftRight(predictionFirst * c0 + offChainSecond, 6);
            prev2 = predictionFirst + scaledByCode[pair & 15u];
            prev1 = prediction + scaledByCode[pair >> 4];
            StoreSample(destination, prev2);
            StoreSample(destination + 2, prev1);
            destination += 4;

            const std::uint8_t nextPair = codes[i + 1 < dataBytes ? i + 1 : i];  // unused after the last
            offChainFirst = scaledTimesC0[pair >> 4] + prev2 * c1;
            offChainSecond = scaledTimesC0[nextPair & 15u] + prev1 * c1;
        }
    }
    history.prev1 = static_cast<std::int32_t>(prev1);
    history.prev2 = static_cast<std::int32_t>(prev2);
}

template <unsigned Channels>
void DecodeAdpcmBlocks(std::uint32_t blocks, unsigned samplesPerBlock, const std::uint8_t* source,
                       std::uint8_t* destination, PredictorHistory* history) {
    constexpr unsigned firstGroup = Channels > 3 ? (Channels + 1) / 2 : Channels;
    constexpr unsigned secondGroup = Channels - firstGroup;
    const unsigned partBytes = 1 + samplesPerBlock / 2;
    BlockSetup<Channels> setup;
    for (std::uint32_t b = 0; b < blocks; ++b) {
        setup.Load(source, partBytes);
        DecodeGroup<Channels, 0, firstGroup>(setup, source, samplesPerBlock, destination, history);
        if constexpr (secondGroup > 0) {
            DecodeGroup<Channels, firstGroup, secondGroup>(setup, source, samplesPerBlock, destination, history);
        }
        source += Channels * partBytes;
        destination += 2 * Channels * samplesPerBlock;
    }
}

}  // namespace

void DecodeAdpcmBlocksScalar(unsigned channels, std::uint32_t blocks, unsigned samplesPerBlock,
                             const std::uint8_t* source, std::uint8_t* destination, PredictorHistory* history) {
    switch (channels) {
        case 1: DecodeMonoBlocks(blocks, samplesPerBlock, source, destination, history[0]); break;
        case 2: DecodeAdpcmBlocks<2>(blocks, samplesPerBlock, source, destination, history); break;
        case 3: DecodeAdpcmBlocks<3>(blocks, samplesPerBlock, source, destination, history); break;
        case 4: DecodeAdpcmBlocks<4>(blocks, samplesPerBlock, source, destination, history); break;
        case 5: DecodeAdpcmBlocks<5>(blocks, samplesPerBlock, source, destination, history); break;
        case 6: DecodeAdpcmBlocks<6>(blocks, samplesPerBlock, source, destination, history); break;
        default: break;  // no history entry for such a channel
    }
}

}  // namespace sound
