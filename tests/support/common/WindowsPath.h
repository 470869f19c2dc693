// The Windows path of a file of the build: the build passes host paths, and Wine maps the
// host's root directory to drive Z:.
#pragma once

#include <string>

namespace testsupport {

inline std::wstring WindowsPathOf(const char* hostPath) {
    std::wstring path;
    if (hostPath[0] == '/') path = L"Z:";
    for (const char* c = hostPath; *c; ++c) path += (*c == '/') ? L'\\' : static_cast<wchar_t>(*c);
    return path;
}

}  // namespace testsupport
