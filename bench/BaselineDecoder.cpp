/*
 * Decodes n blocks for the decoder's stream. PCM is copied through; ADPCM is read part by part,
 * one header byte and then the codes of one channel, and each sample is stored at its place among
 * the interleaved channels. Each channel's two previous values are taken from decoder.history and
 * put back after its part, so consecutive calls continue one stream.
 */
#include "bench/BaselineDecoder.h"

#include <cstring>

#include "sound/AdpcmFilterTable.h"

namespace bench {

void BaselineDecodeBlocks(sound::SoundDecoder& decoder, std::int32_t n, const std::uint8_t* source,
                          std::uint8_t* destination) {
    // A negative n has to stop here: the casts to unsigned below would turn it into a huge count.
    if (n <= 0) return;
    const sound::StreamDescriptor& d = decoder.descriptor;
    if (d.codec != sound::CODEC_ADPCM) {
        std::memcpy(destination, source, decoder.OutputBytes(static_cast<std::uint32_t>(n)));
        return;
    }
    const unsigned channels = d.channels;
    const unsigned samplesPerBlock = d.samplesPerBlock;
    for (std::uint32_t b = 0; b < static_cast<std::uint32_t>(n); ++b) {
        for (unsigned c = 0; c < channels; ++c) {
            const std::uint8_t header = *source++;
            const std::uint32_t c0 = sound::AdpcmFilterTable[header >> 4].c0;
            const std::uint32_t c1 = sound::AdpcmFilterTable[header >> 4].c1;
            const unsigned shift = header & 15u;
            // The history in locals for the part: through memory it would alias the output bytes.
            std::uint32_t prev1 = static_cast<std::uint32_t>(decoder.history[c].prev1);
            std::uint32_t prev2 = static_cast<std::uint32_t>(decoder.history[c].prev2);
            for (unsigned k = 0; k < samplesPerBlock; k += 2) {
                const std::uint8_t byte = *source++;
                for (unsigned half = 0; half < 2; ++half) {
                    const unsigned code = half == 0 ? byte & 15u : byte >> 4;
                    // The 4-bit code goes to the top of a 16-bit word, so its high bit becomes the
                    // sign: code 15 gives 0xF000, which is -4096, and shift 4 makes that -256.
                    const auto word = static_cast<std::int16_t>(static_cast<std::uint16_t>(code << 12));
                    const auto scaled = static_cast<std::uint32_t>(std::int32_t{word} >> shift);
                    // Unsigned, so that a large history wraps instead of overflowing a signed
                    // integer; the sign returns before the shift by 6.
                    const std::uint32_t sum = prev1 * c0 + prev2 * c1;
                    const auto prediction = static_cast<std::uint32_t>(static_cast<std::int32_t>(sum) >> 6);
                    const std::uint32_t value = prediction + scaled;
                    prev2 = prev1;
                    prev1 = value;
                    const std::size_t index = (std::size_t{b} * samplesPerBlock + k + half) * channels + c;
                    destination[2 * index] = static_cast<std::uint8_t>(value);
                    // Only the low 16 bits are stored, without clamping, while the history keeps
                    // all 32.
                    destination[2 * index + 1] = static_cast<std::uint8_t>(value >> 8);
                }
            }
            decoder.history[c].prev1 = static_cast<std::int32_t>(prev1);
            decoder.history[c].prev2 = static_cast<std::int32_t>(prev2);
        }
    }
}

}  // namespace bench
