// Where an output file goes, decided before any work is done: never onto one of the
// inputs, never over an existing file unless asked, and through a symbolic link to the
// file it names.
#pragma once

#include <span>
#include <string>

namespace nalodec {

struct OutputTarget {
    std::string shownPath;      // as given, for messages
    std::string path;           // the file to write: shownPath with symbolic links followed
    bool mayReplace = false;    // an existing file there may be replaced (-y)
    bool exists = false;        // a regular file is there now
    unsigned existingMode = 0;  // its permission bits, kept by the replacement
};

// Throws ToolError when output names no file, is a directory or another non-regular
// file, is the same file as one of inputs (by file identity, so also through a hard
// or symbolic link), or exists while overwrite is false.
OutputTarget ChooseOutputTarget(const std::string& output, std::span<const std::string> inputs, bool overwrite);

}  // namespace nalodec
