// The output's name for each input: the input's own with a new extension, beside it or
// in --output-dir, or from an -o template such as "{dir}/{name}.flac".
#pragma once

#include <optional>
#include <string>

#include "tools/input/InputFiles.h"

namespace nalodec {

struct OutputNaming {
    std::optional<std::string> output;     // -o: a name, a template, or "-"
    std::optional<std::string> directory;  // --output-dir
    std::string extension;                 // for names made without -o: ".wav"
};

// A name in which {dir}, {name} or {ext} stand for parts of the input's name.
bool IsOutputTemplate(const std::string& output);

// Throws UsageError (naming command) for an unknown field in a template.
void CheckOutputTemplate(const std::string& output, const char* command);

// The path to write for input. {dir} is the input's directory ("." for none), {name} its
// file name without the last extension, {ext} that extension without its dot. A relative
// result lies inside the output directory when one is given; names made without -o keep
// the subdirectory a file was found in there.
std::string OutputPathFor(const InputFile& input, const OutputNaming& naming);

}  // namespace nalodec
