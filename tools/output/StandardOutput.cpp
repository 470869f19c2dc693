/*
 * Writes a whole buffer to standard output, repeating the call for as long as the system takes
 * only part of it.
 */
#include "tools/output/StandardOutput.h"

#include <cerrno>

#include "tools/base/ToolError.h"
#include "tools/platform/Files.h"

namespace nalodec {

void WriteStandardOutput(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const long long written = platform::WriteSome(platform::STANDARD_OUTPUT, bytes, size);
        // A signal interrupted the call before anything was written, so the same bytes are tried
        // again.
        if (written < 0 && errno == EINTR) continue;
        // Zero counts as failure too, or the loop might never end.
        if (written <= 0) throw ToolError(DescribeFileFault(STANDARD_OUTPUT_NAME, "cannot write", errno));
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

}  // namespace nalodec
