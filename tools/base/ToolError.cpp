/*
 * Builds a one-line message about a file, adding the system's reason when an error number is
 * given.
 */
#include "tools/base/ToolError.h"

#include <cstring>

namespace nalodec {

std::string DescribeFileFault(const std::string& path, const std::string& what, int errnoValue) {
    std::string text = path + ": " + what;
    if (errnoValue != 0) text += std::string(" (") + std::strerror(errnoValue) + ")";
    return text;
}

}  // namespace nalodec
