// The tool's file system calls, by UTF-8 paths, over the C runtime's file descriptors:
// one implementation for POSIX systems, one for Windows (wide-character paths there).
// Failures return -1 or false and leave the reason in errno, as the POSIX calls do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace nalodec::platform {

// The characters that end a directory part of a path.
#ifdef _WIN32
inline constexpr const char* PATH_SEPARATORS = "/\\";
#else
inline constexpr const char* PATH_SEPARATORS = "/";
#endif

enum class FileKind { Regular, Directory, Other };

// Two paths name the same file when their identities are equal, whatever the links.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool operator==(const FileIdentity&) const = default;
};

struct FileStatus {
    FileKind kind = FileKind::Other;
    std::uint64_t size = 0;
    unsigned permissions = 0;  // POSIX permission bits; on Windows 0444 (read-only) or 0666
    FileIdentity identity;
};

// The file a path names, links followed; nothing (errno set) when there is none.
std::optional<FileStatus> StatusOf(const std::string& path);
std::optional<FileStatus> StatusOf(int descriptor);

// The path a symbolic link leads to, a relative target taken from the link's directory.
// Nothing with errno 0 when path is no link or names nothing; nothing with errno set
// when it is a link that cannot be read.
std::optional<std::string> FollowLink(const std::string& path);

int OpenForReading(const std::string& path);
// Creates a file that is not there yet, readable and writable by this user only, with
// the pattern's last six characters (XXXXXX) made unique; the pattern gets the name.
int CreateTemporaryFile(std::string& pattern);
// The descriptors of standard input and output.
inline constexpr int STANDARD_INPUT = 0;
inline constexpr int STANDARD_OUTPUT = 1;

// pread, read and write: the byte count, 0 at the end, -1 on failure; a short count is
// no failure.
long long ReadAt(int descriptor, void* buffer, std::size_t size, std::uint64_t position);
long long ReadSome(int descriptor, void* buffer, std::size_t size);
long long WriteSome(int descriptor, const void* data, std::size_t size);
// pwrite: over bytes written before, at position, leaving the file position where it was.
long long WriteAt(int descriptor, const void* data, std::size_t size, std::uint64_t position);
int CloseFile(int descriptor);

// The permission bits a new file gets, and setting them on an open file (POSIX only:
// Windows keeps them as they are).
unsigned NewFilePermissions();
int SetPermissions(int descriptor, unsigned permissions);

int RemoveFile(const std::string& path);
// On POSIX systems the names swap and the replaced file is held open, to be let go of by a
// detached process (RenameReplacingPosix.cpp), so that freeing it costs the caller nothing.
int RenameReplacing(const std::string& from, const std::string& to);
// Hands the replaced files held so far to that process; once the tool's other threads have
// ended. Whatever is still held at exit is freed by the exit. Nothing on Windows.
void LetGoOfReplacedFiles();
// Fails with EEXIST instead of replacing, also when to appeared a moment before.
int RenameWithoutReplacing(const std::string& from, const std::string& to);

}  // namespace nalodec::platform
