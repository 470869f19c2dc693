// The formats the tool writes audio in, chosen by the output file's name.
#pragma once

#include <string>

namespace nalodec {

enum class AudioFormat { Wav, Flac };

// From the path's extension (.wav or .flac, any case); throws ToolError for others.
AudioFormat AudioFormatForPath(const std::string& path);

}  // namespace nalodec
