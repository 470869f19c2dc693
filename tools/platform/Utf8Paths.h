// std::filesystem paths to and from the tool's UTF-8 text. A path made from a plain
// string reads it in the system's narrow encoding, which on Windows is the ANSI code
// page, not UTF-8; these read and write UTF-8 on every system.
#pragma once

#include <filesystem>
#include <string>

namespace nalodec::platform {

inline std::filesystem::path PathFromUtf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string Utf8FromPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace nalodec::platform
