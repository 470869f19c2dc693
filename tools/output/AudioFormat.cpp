/*
 * Chooses the output format from the file name's extension, and throws for a name that has none or
 * an unknown one.
 */
#include "tools/output/AudioFormat.h"

#include <cctype>

#include "tools/base/ToolError.h"
#include "tools/platform/Files.h"

namespace nalodec {
namespace {

std::string LowerExtension(const std::string& path) {
    const auto slash = path.find_last_of(platform::PATH_SEPARATORS);
    const auto dot = path.find_last_of('.');
    // A point before the last separator belongs to a directory: "out.d/track" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string extension = path.substr(dot);
    // tolower is undefined for negative values, which a plain char can hold.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

}  // namespace

AudioFormat AudioFormatForPath(const std::string& path) {
    const std::string extension = LowerExtension(path);
    if (extension == ".wav") return AudioFormat::Wav;
    if (extension == ".flac") return AudioFormat::Flac;
    if (extension == ".ogg") return AudioFormat::Ogg;
    throw ToolError(DescribeFileFault(path, "unknown output format; name it .wav, .flac or .ogg"));
}

}  // namespace nalodec
