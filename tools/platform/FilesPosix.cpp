/*
 * Puts the POSIX calls behind the common interface and leaves errno as they set it, except where
 * FollowLink clears it. Both StatusOf functions go through FromStat, so the status of a path and
 * that of an open descriptor can be compared by identity. A link's target, the creation mask and
 * the rename that must not replace take more than one system call.
 */
#include "tools/platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace nalodec::platform {
namespace {

FileStatus FromStat(const struct stat& status) {
    FileStatus result;
    result.kind = S_ISREG(status.st_mode)   ? FileKind::Regular
                  : S_ISDIR(status.st_mode) ? FileKind::Directory
                                            : FileKind::Other;
    result.size = static_cast<std::uint64_t>(status.st_size);
    // Drops the file type bits: a mode of 0100644 becomes 0644.
    result.permissions = status.st_mode & 07777;
    // Inode numbers are unique only within one device, so both parts are needed.
    result.identity = {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
    return result;
}

}  // namespace

std::optional<FileStatus> StatusOf(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return std::nullopt;
    return FromStat(status);
}

std::optional<FileStatus> StatusOf(int descriptor) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0) return std::nullopt;
    return FromStat(status);
}

std::optional<std::string> FollowLink(const std::string& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
        // Zero tells the caller that there is no link to follow; a failing readlink below leaves
        // its own errno instead.
        errno = 0;
        return std::nullopt;
    }
    // Some file systems, such as /proc, give a link's size as 0, hence PATH_MAX as the other
    // choice. readlink adds no terminating zero, so the text is built from the length it returns.
    std::vector<char> target(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : PATH_MAX) + 1);
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length < 0) return std::nullopt;
    const std::string next(target.data(), static_cast<std::size_t>(length));
    if (next[0] == '/') return next;
    const auto slash = path.find_last_of('/');
    // One link is followed and nothing is normalised: "a/link" leading to "../b" gives "a/../b",
    // which may itself be a link.
    return slash == std::string::npos ? next : path.substr(0, slash + 1) + next;
}

int OpenForReading(const std::string& path) { return open(path.c_str(), O_RDONLY | O_CLOEXEC); }

// mkstemp writes the chosen letters into the string's own characters, so its length stays.
int CreateTemporaryFile(std::string& pattern) { return mkstemp(pattern.data()); }

long long ReadAt(int descriptor, void* buffer, std::size_t size, std::uint64_t position) {
    return pread(descriptor, buffer, size, static_cast<off_t>(position));
}

long long ReadSome(int descriptor, void* buffer, std::size_t size) { return read(descriptor, buffer, size); }

long long WriteSome(int descriptor, const void* data, std::size_t size) { return write(descriptor, data, size); }

long long WriteAt(int descriptor, const void* data, std::size_t size, std::uint64_t position) {
    return pwrite(descriptor, data, size, static_cast<off_t>(position));
}

int CloseFile(int descriptor) { return close(descriptor); }

// The mask is read once: umask cannot be read without setting it, which races with
// outputs created on other threads.
unsigned NewFilePermissions() {
    static const mode_t mask = [] {
        const mode_t current = umask(0);
        umask(current);
        return current;
    }();
    // With a mask of 022 this gives 0644.
    return 0666 & ~mask;
}

int SetPermissions(int descriptor, unsigned permissions) {
    return fchmod(descriptor, static_cast<mode_t>(permissions));
}

int RemoveFile(const std::string& path) { return unlink(path.c_str()); }

// Through a hard link where the file system has no rename that refuses to replace.
int RenameWithoutReplacing(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // These two mean that the call or its flag is not supported; other errors, EEXIST among them,
    // are the answer.
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // link makes the new name in one step and fails with EEXIST if it is taken, so no check
    // beforehand is needed. Both names stand until unlink.
    if (link(from.c_str(), to.c_str()) != 0) return -1;
    unlink(from.c_str());
    return 0;
}

}  // namespace nalodec::platform
