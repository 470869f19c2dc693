#include "tests/module/ModulePath.h"

#include <windows.h>

#ifndef NALO_MODULE_PATH
#error "NALO_MODULE_PATH names the module under test"
#endif

// The build hands a host path; under Wine the host's root is drive Z:.
std::wstring ModulePath() {
    std::string path = NALO_MODULE_PATH;
    std::wstring wide(path.begin(), path.end());
    if (!wide.empty() && wide[0] == L'/') wide = L"Z:" + wide;
    for (WCHAR& c : wide) {
        if (c == L'/') c = L'\\';
    }
    WCHAR full[MAX_PATH];
    DWORD length = GetFullPathNameW(wide.c_str(), MAX_PATH, full, nullptr);
    return length > 0 && length < MAX_PATH ? std::wstring(full, length) : wide;
}
