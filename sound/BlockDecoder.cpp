// Whole blocks of sound data to interleaved little-endian 16-bit PCM.
//
// Each ADPCM value waits for a multiply, an add and a shift on the one before it, so speed
// is bound by that chain. The channels of a block are independent chains: the codes of all
// channels are expanded first, then one loop advances every channel's chain side by side,
// with the channel count fixed at compile time so the chains live in registers.
#include <cstring>

#include "sound/AdpcmFilterTable.h"
#include "sound/ByteOrder.h"
#include "sound/SoundDecoder.h"

namespace sound {

namespace {

constexpr unsigned MAX_SAMPLES_PER_BLOCK = 254;

// The format's arithmetic is 32-bit and wraps, so values travel as unsigned. C++20 defines
// the conversion to signed (bits kept) and >> on a negative value (floor division).
inline std::uint32_t ArithmeticShiftRight(std::uint32_t value, unsigned shift) {
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(value) >> shift);
}

// A 4-bit code in the top of a 16-bit word read as i16 (code - 16 for 8 to 15), then shifted.
inline std::uint32_t ScaledCode(std::uint32_t code, unsigned shift) {
    const std::uint32_t signedCode = (code ^ 8u) - 8u;
    return ArithmeticShiftRight(signedCode << 12, shift);
}

template <unsigned Channels>
void DecodeAdpcmBlocks(std::uint32_t blocks, unsigned samplesPerBlock, const std::uint8_t* source,
                       std::uint8_t* destination, PredictorHistory* history) {
    std::uint32_t prev1[Channels];
    std::uint32_t prev2[Channels];
    for (unsigned c = 0; c < Channels; ++c) {
        prev1[c] = static_cast<std::uint32_t>(history[c].prev1);
        prev2[c] = static_cast<std::uint32_t>(history[c].prev2);
    }

    std::uint32_t c0[Channels];
    std::uint32_t c1[Channels];
    std::uint32_t scaled[Channels][MAX_SAMPLES_PER_BLOCK];
    const unsigned dataBytes = samplesPerBlock / 2;

    for (std::uint32_t b = 0; b < blocks; ++b) {
        for (unsigned c = 0; c < Channels; ++c) {
            const std::uint8_t header = *source++;
            c0[c] = AdpcmFilterTable[header >> 4].c0;
            c1[c] = AdpcmFilterTable[header >> 4].c1;
            const unsigned shift = header & 15u;
            for (unsigned i = 0; i < dataBytes; ++i) {
                const std::uint8_t codes = source[i];
                scaled[c][2 * i] = ScaledCode(codes & 15u, shift);
                scaled[c][2 * i + 1] = ScaledCode(codes >> 4, shift);
            }
            source += dataBytes;
        }
        for (unsigned frame = 0; frame < samplesPerBlock; ++frame) {
            for (unsigned c = 0; c < Channels; ++c) {
                const std::uint32_t prediction = ArithmeticShiftRight(prev1[c] * c0[c] + prev2[c] * c1[c], 6);
                const std::uint32_t value = prediction + scaled[c][frame];
                prev2[c] = prev1[c];
                prev1[c] = value;
                WriteU16LE(destination, value);
                destination += 2;
            }
        }
    }

    for (unsigned c = 0; c < Channels; ++c) {
        history[c].prev1 = static_cast<std::int32_t>(prev1[c]);
        history[c].prev2 = static_cast<std::int32_t>(prev2[c]);
    }
}

}  // namespace

void SoundDecoder::DecodeBlocks(std::int32_t n, const std::uint8_t* source, std::uint8_t* destination) {
    if (n <= 0) return;
    const auto blocks = static_cast<std::uint32_t>(n);
    if (descriptor.codec != CODEC_ADPCM) {
        const std::uint32_t bytes = OutputBytes(blocks);
        if (bytes != 0) std::memcpy(destination, source, bytes);
        return;
    }
    const unsigned samplesPerBlock = descriptor.samplesPerBlock;
    if (samplesPerBlock % 2 != 0) return;
    switch (descriptor.channels) {
        case 1: DecodeAdpcmBlocks<1>(blocks, samplesPerBlock, source, destination, history); break;
        case 2: DecodeAdpcmBlocks<2>(blocks, samplesPerBlock, source, destination, history); break;
        case 3: DecodeAdpcmBlocks<3>(blocks, samplesPerBlock, source, destination, history); break;
        case 4: DecodeAdpcmBlocks<4>(blocks, samplesPerBlock, source, destination, history); break;
        case 5: DecodeAdpcmBlocks<5>(blocks, samplesPerBlock, source, destination, history); break;
        case 6: DecodeAdpcmBlocks<6>(blocks, samplesPerBlock, source, destination, history); break;
        default: break;  // no history entry for such a channel
    }
}

}  // namespace sound
