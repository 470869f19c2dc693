// Wildcards in FILE arguments, as the tool matches them itself on Windows, whose shell
// hands "*.sew" to the program as it stands (ExpandFilePattern in Arguments.h).
#pragma once

#include <string>

namespace nalodec::platform {

// Whether the last part of path holds a wildcard, * or ?.
bool HasWildcard(const std::string& path);

// Whether name matches pattern, both UTF-8 file names: * stands for any run of characters,
// ? for one character, and letters match in either case (ASCII letters; others exactly),
// as the Windows file system compares names. Not the system's own matching, which also
// takes a file's short 8.3 name into account ("*.sew" would match "x.sewave").
bool MatchesWildcard(const std::string& name, const std::string& pattern);

}  // namespace nalodec::platform
