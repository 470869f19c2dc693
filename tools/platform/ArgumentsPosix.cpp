/*
 * Drops the program's name; the arguments are taken as they come.
 */
#include "tools/platform/Arguments.h"

namespace nalodec::platform {

std::vector<std::string> ToolArguments(int argc, char** argv) { return {argv + 1, argv + argc}; }

}  // namespace nalodec::platform
