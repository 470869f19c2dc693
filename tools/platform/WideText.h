// UTF-8 and the UTF-16 of Windows' wide-character calls, both ways (Windows only).
#pragma once

#include <string>

namespace nalodec::platform {

std::wstring Widen(const std::string& utf8);
std::string Narrow(const wchar_t* utf16);

}  // namespace nalodec::platform
