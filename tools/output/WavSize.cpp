#include "tools/output/WavSize.h"

#include <limits>

namespace nalodec {

bool FitsPlainWav(std::uint64_t frames, unsigned channels, std::uint64_t moreHeaderBytes) {
    constexpr std::uint64_t MAX_RIFF_SIZE = std::numeric_limits<std::uint32_t>::max();
    // The RIFF size counts everything after its own 8 bytes; it is the larger of the two.
    const std::uint64_t maxDataBytes = MAX_RIFF_SIZE - (WAV_HEADER_BYTES - 8) - moreHeaderBytes;
    const std::uint64_t bytesPerFrame = 2 * std::uint64_t{channels};
    return bytesPerFrame == 0 || frames <= maxDataBytes / bytesPerFrame;
}

}  // namespace nalodec
