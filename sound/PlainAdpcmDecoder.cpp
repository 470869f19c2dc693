// A block holds one part per channel, channel 0's first. A part is a header byte and then
// samplesPerBlock / 2 data bytes of two 4-bit codes each, the low nibble's frame first. The
// header's high nibble selects the filter (AdpcmFilterTable.h), its low nibble the shift.
//
// Each frame's value is the prediction (prev1 * c0 + prev2 * c1) >> 6 plus the scaled code:
// the code as the top 4 bits of a signed 16-bit word (codes 8 to 15 are negative), shifted
// right by the shift. The arithmetic is 32-bit and wraps, and both shifts are arithmetic
// (floor division). The output is each value's low 16 bits, little-endian, the channels of a
// frame side by side; the history keeps all 32 bits.
#include "sound/PlainAdpcmDecoder.h"

#include <cstddef>

#include "sound/AdpcmFilterTable.h"

namespace sound {

void DecodeAdpcmBlocksPlainly(std::uint8_t channels, std::uint32_t blocks, std::uint8_t samplesPerBlock,
                              const std::uint8_t* source, std::uint8_t* destination, PredictorHistory* history) {
    if (channels < 1 || channels > MAX_CHANNELS) return;  // no history entry for such a channel
    for (std::uint32_t b = 0; b < blocks; ++b) {
        for (unsigned c = 0; c < channels; ++c) {
            const std::uint8_t header = *source++;
            const std::uint32_t c0 = AdpcmFilterTable[header >> 4].c0;
            const std::uint32_t c1 = AdpcmFilterTable[header >> 4].c1;
            const unsigned shift = header & 15u;
            // The history in locals for the part: through memory it would alias the output bytes.
            std::uint32_t prev1 = static_cast<std::uint32_t>(history[c].prev1);
            std::uint32_t prev2 = static_cast<std::uint32_t>(history[c].prev2);
            for (unsigned k = 0; k < samplesPerBlock; k += 2) {
                const std::uint8_t byte = *source++;
                for (unsigned half = 0; half < 2; ++half) {
                    const unsigned code = half == 0 ? byte & 15u : byte >> 4;
                    const auto word = static_cast<std::int16_t>(static_cast<std::uint16_t>(code << 12));
                    const auto scaled = static_cast<std::uint32_t>(std::int32_t{word} >> shift);
                    const std::uint32_t sum = prev1 * c0 + prev2 * c1;
                    const auto prediction = static_cast<std::uint32_t>(static_cast<std::int32_t>(sum) >> 6);
                    const std::uint32_t value = prediction + scaled;
                    prev2 = prev1;
                    prev1 = value;
                    const std::size_t index = (std::size_t{b} * samplesPerBlock + k + half) * channels + c;
                    destination[2 * index] = static_cast<std::uint8_t>(value);
                    destination[2 * index + 1] = static_cast<std::uint8_t>(value >> 8);
                }
            }
            history[c].prev1 = static_cast<std::int32_t>(prev1);
            history[c].prev2 = static_cast<std::int32_t>(prev2);
        }
    }
}

}  // namespace sound
