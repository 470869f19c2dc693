/*
 * Reads standard input to its end and writes whole buffers to standard output, retrying calls that
 * a signal interrupted and turning other failures into ToolError.
 */
#include "tools/StandardStreams.h"

#include <cerrno>

#include "tools/ToolError.h"
#include "tools/platform/Files.h"

namespace nalodec {

std::vector<std::uint8_t> ReadStandardInput() {
    std::vector<std::uint8_t> bytes;
    constexpr std::size_t CHUNK = 1 << 16;
    for (;;) {
        const std::size_t used = bytes.size();
        // Room is added first and cut back to what arrived, so a short read from a pipe leaves no
        // gap.
        bytes.resize(used + CHUNK);
        const long long got = platform::ReadSome(platform::STANDARD_INPUT, bytes.data() + used, CHUNK);
        if (got < 0 && errno == EINTR) {
            // Undoes the growth, since the next round takes the size as the bytes read.
            bytes.resize(used);
            continue;
        }
        if (got < 0) throw ToolError(DescribeFileFault(STANDARD_INPUT_NAME, "cannot read", errno));
        bytes.resize(used + static_cast<std::size_t>(got));
        if (got == 0) return bytes;
    }
}

void WriteStandardOutput(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const long long written = platform::WriteSome(platform::STANDARD_OUTPUT, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        // Zero bytes written counts as failure, as retrying could loop forever.
        if (written <= 0) throw ToolError(DescribeFileFault(STANDARD_OUTPUT_NAME, "cannot write", errno));
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

}  // namespace nalodec
