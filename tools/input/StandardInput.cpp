/*
 * Grows the vector by 65,536 bytes before each read and cuts it back to what arrived, until a read
 * of 0 marks the end.
 */
#include "tools/input/StandardInput.h"

#include <cerrno>

#include "tools/base/ToolError.h"
#include "tools/platform/Files.h"

namespace nalodec {

std::vector<std::uint8_t> ReadStandardInput() {
    std::vector<std::uint8_t> bytes;
    constexpr std::size_t CHUNK = 1 << 16;
    for (;;) {
        const std::size_t used = bytes.size();
        bytes.resize(used + CHUNK);
        const long long got = platform::ReadSome(platform::STANDARD_INPUT, bytes.data() + used, CHUNK);
        if (got < 0 && errno == EINTR) {
            // Without this the retry would start after 65,536 zeros that were never read.
            bytes.resize(used);
            continue;
        }
        if (got < 0) throw ToolError(DescribeFileFault(STANDARD_INPUT_NAME, "cannot read", errno));
        bytes.resize(used + static_cast<std::size_t>(got));
        if (got == 0) return bytes;
    }
}

}  // namespace nalodec
