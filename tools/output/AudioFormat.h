// The formats the tool writes audio in, chosen by the output file's name.
#pragma once

#include <string>

namespace nalodec {

enum class AudioFormat { Wav, Flac, Ogg };

// From the path's extension (.wav, .flac or .ogg, any case); throws ToolError for others.
AudioFormat AudioFormatForPath(const std::string& path);

}  // namespace nalodec
