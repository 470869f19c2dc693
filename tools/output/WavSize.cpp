#include "tools/output/WavSize.h"

#include <limits>

namespace nalodec {

bool FitsPlainWav(std::uint64_t frames, unsigned channels) {
    constexpr std::uint64_t MAX_RIFF_SIZE = std::numeric_limits<std::uint32_t>::max();
    // The RIFF size counts everything after its own 8 bytes; it is the larger of the two.
    constexpr std::uint64_t MAX_DATA_BYTES = MAX_RIFF_SIZE - (WAV_HEADER_BYTES - 8);
    const std::uint64_t bytesPerFrame = 2 * std::uint64_t{channels};
    return bytesPerFrame == 0 || frames <= MAX_DATA_BYTES / bytesPerFrame;
}

}  // namespace nalodec
