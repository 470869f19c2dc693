/*
 * Decides which file an output name really stands for and whether it may be written, without
 * creating anything. ChooseOutputTarget rejects names without a file part, follows links at the
 * end of the path, then examines what already exists there. Messages show the name as the user
 * gave it, while the returned path is the link's final target.
 */
#include "tools/OutputTarget.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "tools/ToolError.h"

namespace nalodec {
namespace {

// As many links as the kernel itself follows before it gives ELOOP.
constexpr int MAX_LINK_HOPS = 40;

// Keeps the slash, so "a/b" gives "a/" and "b" gives "", and a link's text can be appended
// directly.
std::string DirectoryPart(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The path with every symbolic link at its end followed, also one that names nothing
// yet: writing through it creates the file the link names.
std::string FollowLinks(const std::string& shownPath) {
    std::string path = shownPath;
    for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
        struct stat status {};
        // lstat looks at the link itself. Its failure also ends the walk, which is how a link to a
        // file not yet created yields that file's name.
        if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
        // Some file systems report size 0 for a link, hence PATH_MAX. readlink adds no terminator,
        // so the string is built from its length.
        std::vector<char> target(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : PATH_MAX) + 1);
        const ssize_t length = readlink(path.c_str(), target.data(), target.size());
        if (length < 0) throw ToolError(DescribeFileFault(shownPath, "cannot follow the link", errno));
        const std::string next(target.data(), static_cast<std::size_t>(length));
        // A relative link counts from its own directory: "out/x" pointing to "../y" becomes
        // "out/../y".
        path = next[0] == '/' ? next : DirectoryPart(path) + next;
    }
    throw ToolError(DescribeFileFault(shownPath, "cannot follow the link", ELOOP));
}

}  // namespace

OutputTarget ChooseOutputTarget(const std::string& output, std::span<const std::string> inputs, bool overwrite) {
    const auto slash = output.find_last_of('/');
    const std::string base = slash == std::string::npos ? output : output.substr(slash + 1);
    if (base.empty() || base == "." || base == "..")
        throw ToolError(DescribeFileFault(output, "not a file name"));

    OutputTarget target;
    target.shownPath = output;
    target.path = FollowLinks(output);
    target.mayReplace = overwrite;

    struct stat existing {};
    if (stat(target.path.c_str(), &existing) != 0) return target;
    if (S_ISDIR(existing.st_mode)) throw ToolError(DescribeFileFault(output, "is a directory"));
    for (const std::string& input : inputs) {
        struct stat read {};
        // Device and inode identify the file, so an input reached by another path or a hard link
        // is caught, even with overwrite set.
        if (stat(input.c_str(), &read) == 0 && read.st_dev == existing.st_dev && read.st_ino == existing.st_ino)
            throw ToolError(DescribeFileFault(output, "is the input file " + input + "; give another output"));
    }
    if (!S_ISREG(existing.st_mode)) throw ToolError(DescribeFileFault(output, "not a regular file; give another output"));
    if (!overwrite) throw ToolError(DescribeFileFault(output, "already exists; give -y to replace it"));
    target.exists = true;
    // Keeps the permission bits only, without setuid, setgid and sticky.
    target.existingMode = existing.st_mode & 0777;
    return target;
}

}  // namespace nalodec
