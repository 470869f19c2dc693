// The FILE arguments of a command as the files to work on: each as given (on Windows with
// its wildcards expanded), or with --recursive every SeWave and BGMStream file (.sew, .bgm,
// any case) below a directory.
#pragma once

#include <string>
#include <vector>

namespace nalodec {

struct InputFile {
    std::string path;          // as given, or found below a directory; "-" for standard input
    std::string subdirectory;  // where it lies below the directory it was found in; "" if given
};

// Directories are kept as they are without recursive, for the reader to refuse. The walk
// does not follow links to directories, so that no directory is walked twice and no
// loop of links walks for ever; those links and sound-file names that are no regular
// file (a pipe, a device) are left out, each with a line on skipped. Throws ToolError for
// a directory that cannot be walked or holds no sound file, and for a pattern that
// matches nothing.
std::vector<InputFile> ListInputFiles(const std::vector<std::string>& arguments, bool recursive,
                                      std::vector<std::string>& skipped);

}  // namespace nalodec
