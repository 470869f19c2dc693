// The command line's arguments after the program's name, as UTF-8 text on every system
// (on Windows from the wide-character command line, whatever the code page).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace nalodec::platform {

std::vector<std::string> ToolArguments(int argc, char** argv);

// The argument as the files it names: on Windows, whose shell leaves wildcards to the
// program, a * or ? in the last part of the path makes it the matching files and
// directories (MatchesWildcard), in name order with the pattern's directory part before
// each, and nothing when none matches. Anything else, and everything on other systems,
// whose shells have expanded patterns already, is itself.
std::optional<std::vector<std::string>> ExpandFilePattern(const std::string& argument);

}  // namespace nalodec::platform
