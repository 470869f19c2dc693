#include "tools/platform/Arguments.h"

namespace nalodec::platform {

std::vector<std::string> ToolArguments(int argc, char** argv) { return {argv + 1, argv + argc}; }

std::optional<std::vector<std::string>> ExpandFilePattern(const std::string& argument) {
    return std::vector<std::string>{argument};  // the shell has expanded any pattern
}

}  // namespace nalodec::platform
