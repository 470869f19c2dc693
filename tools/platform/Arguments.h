// The command line's arguments after the program's name, as UTF-8 text on every system
// (on Windows from the wide-character command line, whatever the code page).
#pragma once

#include <string>
#include <vector>

namespace nalodec::platform {

std::vector<std::string> ToolArguments(int argc, char** argv);

}  // namespace nalodec::platform
