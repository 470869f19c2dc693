/*
 * Makes the build's module path absolute, or returns it unresolved when Windows cannot resolve it
 * or the result does not fit in MAX_PATH characters.
 */
#include "tests/module/ModulePath.h"

#include <windows.h>

#include "tests/support/common/WindowsPath.h"

#ifndef NALO_MODULE_PATH
#error "NALO_MODULE_PATH names the module under test"
#endif

std::wstring ModulePath() {
    const std::wstring wide = testsupport::WindowsPathOf(NALO_MODULE_PATH);
    WCHAR full[MAX_PATH];
    DWORD length = GetFullPathNameW(wide.c_str(), MAX_PATH, full, nullptr);
    return length > 0 && length < MAX_PATH ? std::wstring(full, length) : wide;
}
