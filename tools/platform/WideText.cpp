/*
 * Converts text between UTF-8 and UTF-16, calling the system twice each way: the first call, given
 * no buffer, returns the length needed, and the second fills a string of that length.
 */
#include "tools/platform/WideText.h"

#include <windows.h>

#include <cwchar>

namespace nalodec::platform {

std::wstring Widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    // An explicit size, not -1, keeps a terminator out of the count; the calls reject size 0,
    // hence the early return.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string Narrow(const wchar_t* utf16) {
    const int size = static_cast<int>(std::wcslen(utf16));
    if (size == 0) return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, utf16, size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16, size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

}  // namespace nalodec::platform
