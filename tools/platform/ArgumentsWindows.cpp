/*
 * Takes the arguments from the system's own wide command line and narrows them one by one, falling
 * back to argv when that line cannot be split.
 */
#include "tools/platform/Arguments.h"

#include <windows.h>
#include <shellapi.h>

#include "tools/platform/WideText.h"

namespace nalodec::platform {

std::vector<std::string> ToolArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return {argv + 1, argv + argc};
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(Narrow(wide[i]));
    // The array is one block from the system, freed once its strings are copied.
    LocalFree(wide);
    return arguments;
}

}  // namespace nalodec::platform
