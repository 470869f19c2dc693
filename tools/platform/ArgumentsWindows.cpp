/*
 * Takes the command line from Windows as wide characters and turns it into UTF-8, and expands
 * wildcards through a directory search whose hits are filtered by MatchesWildcard and sorted.
 */
#include "tools/platform/Arguments.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>

#include "tools/platform/FilePatterns.h"
#include "tools/platform/Files.h"
#include "tools/platform/WideText.h"

namespace nalodec::platform {

std::vector<std::string> ToolArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return {argv + 1, argv + argc};
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(Narrow(wide[i]));
    LocalFree(wide);
    return arguments;
}

std::optional<std::vector<std::string>> ExpandFilePattern(const std::string& argument) {
    if (!HasWildcard(argument)) return std::vector<std::string>{argument};
    const std::size_t slash = argument.find_last_of(PATH_SEPARATORS);
    const std::string directory = slash == std::string::npos ? std::string() : argument.substr(0, slash + 1);
    const std::string pattern = argument.substr(directory.size());

    std::vector<std::string> matches;
    WIN32_FIND_DATAW found;
    HANDLE search =
        FindFirstFileExW(Widen(argument).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    // A search that fails, for whatever reason, leaves matches empty and so ends as nothing.
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = Narrow(found.cFileName);
            // The system also matches short 8.3 names; only the names as shown count.
            if (name == "." || name == ".." || !MatchesWildcard(name, pattern)) continue;
            matches.push_back(directory + name);
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    if (matches.empty()) return std::nullopt;
    // The search order depends on the file system. This order is by bytes, so "B" comes before
    // "a".
    std::sort(matches.begin(), matches.end());
    return matches;
}

}  // namespace nalodec::platform
