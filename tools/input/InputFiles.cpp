/*
 * Turns command-line arguments into a flat list of inputs. Each argument other than "-" is
 * expanded as a pattern, and with recursive set, directories among the results are replaced by the
 * sound files below them. Entries passed over with a reason go to skipped, while an unmatched
 * pattern or a directory that fails to list or holds no sound file throws.
 */
#include "tools/input/InputFiles.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <system_error>

#include "tools/base/ToolError.h"
#include "tools/platform/Arguments.h"
#include "tools/platform/Utf8Paths.h"

namespace nalodec {
namespace {

namespace fs = std::filesystem;

// Letter case is ignored, so "A.SEW" counts too.
bool IsSoundFileName(const fs::path& path) {
    std::string extension = path.extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".sew" || extension == ".bgm";
}

// The sound files below directory, in name order so that runs repeat.
std::vector<InputFile> SoundFilesBelow(const std::string& directory, std::vector<std::string>& skipped) {
    std::vector<InputFile> found;
    std::error_code error;
    const fs::path root = platform::PathFromUtf8(directory);
    fs::recursive_directory_iterator walk(root, error);
    // An error on opening the directory or on stepping ends the loop and is thrown below, so a
    // partial listing is never returned.
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        const std::string shown = platform::Utf8FromPath(walk->path());
        std::error_code unreadable;  // an entry gone or unreadable is one more file left out
        if (walk->is_symlink(unreadable) && walk->is_directory(unreadable)) {
            skipped.push_back(DescribeFileFault(shown, "skipped: a link to a directory, not followed"));
            continue;
        }
        // A directory named like a sound file is not listed itself, but the walk still goes into
        // it.
        if (!IsSoundFileName(walk->path()) || walk->is_directory(unreadable)) continue;
        if (!walk->is_regular_file(unreadable)) {
            skipped.push_back(DescribeFileFault(shown, "skipped: not a regular file"));
            continue;
        }
        // For root/a/b.sew the second field becomes "a"; for a file directly in root it is empty.
        const fs::path relative = walk->path().lexically_relative(root);
        found.push_back({platform::Utf8FromPath(walk->path()), platform::Utf8FromPath(relative.parent_path())});
    }
    if (error) throw ToolError(DescribeFileFault(directory, "cannot list the directory (" + error.message() + ")"));
    if (found.empty()) throw ToolError(DescribeFileFault(directory, "holds no .sew or .bgm file"));
    std::sort(found.begin(), found.end(), [](const InputFile& a, const InputFile& b) { return a.path < b.path; });
    return found;
}

}  // namespace

std::vector<InputFile> ListInputFiles(const std::vector<std::string>& arguments, bool recursive,
                                      std::vector<std::string>& skipped) {
    std::vector<InputFile> inputs;
    // Arguments keep their given order, as only the files within one directory are sorted, and a
    // file named twice is listed twice.
    for (const std::string& given : arguments) {
        if (given == "-") {
            inputs.push_back({given, {}});
            continue;
        }
        const std::optional<std::vector<std::string>> named = platform::ExpandFilePattern(given);
        if (!named) throw ToolError(DescribeFileFault(given, "no file matches this pattern"));
        for (const std::string& argument : *named) {
            std::error_code error;
            // A path that cannot be examined counts as no directory and is listed as a file,
            // leaving the fault to whoever opens it.
            if (recursive && fs::is_directory(platform::PathFromUtf8(argument), error)) {
                const std::vector<InputFile> below = SoundFilesBelow(argument, skipped);
                inputs.insert(inputs.end(), below.begin(), below.end());
            } else {
                inputs.push_back({argument, {}});
            }
        }
    }
    return inputs;
}

}  // namespace nalodec
