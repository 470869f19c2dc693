/*
 * Does the work of the POSIX calls through the Windows API. Paths are widened on the way in, and
 * link targets narrowed on the way out. Files are opened as Windows handles and wrapped in C
 * runtime descriptors; reads and writes fetch the handle back from the descriptor. A failed
 * Windows call has its error turned into errno by SetErrnoFromLastError, before another call can
 * replace it.
 */
#include "tools/platform/Files.h"

#include <windows.h>
#include <winioctl.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "tools/platform/WideText.h"

namespace nalodec::platform {
namespace {

// The errno value for the last Windows error, for the same messages as on POSIX systems.
void SetErrnoFromLastError() {
    // Call this directly after the failing call, since later Windows calls may change the thread's
    // last error. Codes not listed become EIO.
    switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH: errno = ENOENT; break;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT: errno = EACCES; break;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: errno = EEXIST; break;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: errno = ENOSPC; break;
        case ERROR_NOT_SAME_DEVICE: errno = EXDEV; break;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA: errno = EPIPE; break;
        case ERROR_TOO_MANY_OPEN_FILES: errno = EMFILE; break;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: errno = ENOMEM; break;
        case ERROR_CANT_RESOLVE_FILENAME: errno = ELOOP; break;
        default: errno = EIO; break;
    }
}

// Lets others read, write, rename or delete the file while it is open here.
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::optional<FileStatus> StatusOfHandle(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION information{};
    const DWORD type = GetFileType(handle);
    // Pipes and consoles have no file information to ask for. Their size and identity stay 0, so
    // the identity cannot tell one from another.
    if (type != FILE_TYPE_DISK) {
        FileStatus status;
        status.kind = FileKind::Other;
        return status;
    }
    if (!GetFileInformationByHandle(handle, &information)) {
        SetErrnoFromLastError();
        return std::nullopt;
    }
    FileStatus status;
    const bool directory = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    status.kind = directory ? FileKind::Directory : FileKind::Regular;
    // The size comes in two 32-bit halves: high 1 and low 5 make 4294967301.
    status.size = (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
    status.permissions = (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
    // The file index is unique only within its volume, so the serial number goes with it.
    status.identity = {information.dwVolumeSerialNumber,
                       (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
    return status;
}

bool IsAbsolute(const std::string& path) {
    const auto isSeparator = [](char c) { return c == '/' || c == '\\'; };
    if (!path.empty() && isSeparator(path[0])) return true;
    // "C:/x" counts as absolute, but "C:x" does not: it starts from the current directory of that
    // drive.
    return path.size() >= 3 && path[1] == ':' && isSeparator(path[2]);
}

// The part of a symbolic link's reparse data the link's target is read from, as the
// system documents it; the headers have it only in the driver kit.
struct SymbolicLinkReparseData {
    ULONG tag;
    USHORT dataLength;
    USHORT reserved;
    USHORT substituteNameOffset;
    USHORT substituteNameLength;
    USHORT printNameOffset;
    USHORT printNameLength;
    ULONG flags;
    // The names run on past this one declared element, inside the larger buffer that the structure
    // is laid over. The fields before it must keep their order and widths to match what the system
    // fills in.
    WCHAR pathBuffer[1];
};
constexpr ULONG SYMBOLIC_LINK_IS_RELATIVE = 1;

}  // namespace

std::optional<FileStatus> StatusOf(const std::string& path) {
    // The backup flag is what lets a directory be opened. Links are followed, as the flag that
    // opens the link itself is not given.
    const HANDLE handle = CreateFileW(Widen(path).c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        SetErrnoFromLastError();
        return std::nullopt;
    }
    const std::optional<FileStatus> status = StatusOfHandle(handle);
    // On failure errno is set by now, so closing the handle cannot disturb the reason.
    CloseHandle(handle);
    return status;
}

std::optional<FileStatus> StatusOf(int descriptor) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return std::nullopt;
    }
    // The handle still belongs to the descriptor and must not be closed here.
    return StatusOfHandle(handle);
}

std::optional<std::string> FollowLink(const std::string& path) {
    const std::wstring wide = Widen(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    // A path that names nothing and a path without a reparse point both end with errno 0, the sign
    // for no link to follow.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        errno = 0;
        return std::nullopt;
    }
    // Opens the link itself instead of its target, so that its reparse data can be read.
    const HANDLE handle = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        SetErrnoFromLastError();
        return std::nullopt;
    }
    // Room for the largest reparse data the system allows, so one call is enough.
    std::vector<unsigned char> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD got = 0;
    const bool read = DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                                      static_cast<DWORD>(buffer.size()), &got, nullptr);
    // Before CloseHandle, which may replace the last error.
    if (!read) SetErrnoFromLastError();
    CloseHandle(handle);
    if (!read) return std::nullopt;
    const auto* data = reinterpret_cast<const SymbolicLinkReparseData*>(buffer.data());
    // Other reparse points (mount points, files of cloud drives) are opened as they are.
    if (data->tag != IO_REPARSE_TAG_SYMLINK) {
        errno = 0;
        return std::nullopt;
    }
    // Offsets and lengths are in bytes, and WCHAR has 2: an offset of 24 is character 12. The name
    // need not end in a zero, so its length decides.
    const std::wstring printName(data->pathBuffer + data->printNameOffset / sizeof(WCHAR),
                                 data->printNameLength / sizeof(WCHAR));
    const std::string next = Narrow(printName.c_str());
    // The flag alone does not decide: a target that starts with a separator or a drive root is
    // returned as it is, even when marked relative.
    if ((data->flags & SYMBOLIC_LINK_IS_RELATIVE) == 0 || IsAbsolute(next)) return next;
    const auto separator = path.find_last_of(PATH_SEPARATORS);
    // A link "a/link" with the target "b" gives "a/b"; a link named without a directory gives just
    // "b".
    return separator == std::string::npos ? next : path.substr(0, separator + 1) + next;
}

// A directory opens too, as on POSIX systems, for the caller to tell what it is.
int OpenForReading(const std::string& path) {
    const HANDLE handle = CreateFileW(Widen(path).c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        SetErrnoFromLastError();
        return -1;
    }
    // From here the descriptor owns the handle, and CloseFile closes both. If no descriptor can be
    // made, the handle is still ours to close. Binary mode keeps line ends unchanged.
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) CloseHandle(handle);
    return descriptor;
}

int CreateTemporaryFile(std::string& pattern) {
    constexpr std::size_t SUFFIX = 6;
    // A shorter pattern would make the start index of the loop below wrap round.
    if (pattern.size() < SUFFIX) {
        errno = EINVAL;
        return -1;
    }
    static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // The process id sets apart processes that start in the same tick. Two calls within one tick
    // of one process begin with the same name; the second meets EEXIST while the first file is
    // there, and goes on.
    std::uint64_t seed = GetTickCount64() * 0x9E3779B97F4A7C15ull ^ GetCurrentProcessId();
    for (int attempt = 0; attempt < 100; ++attempt) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        // The lowest bits of such a generator repeat after few steps, so they are dropped.
        std::uint64_t bits = seed >> 16;
        // Writes six base-36 digits, lowest first: a value of 37 gives "bbaaaa".
        for (std::size_t i = pattern.size() - SUFFIX; i < pattern.size(); ++i, bits /= 36)
            pattern[i] = LETTERS[bits % 36];
        // Others may read it; deleting it while open is what an interrupted run does.
        const HANDLE handle =
            CreateFileW(Widen(pattern).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            SetErrnoFromLastError();
            // CREATE_NEW never opens an existing file, so a taken name only costs an attempt.
            // Other errors would come back with any name and end the search.
            if (errno == EEXIST) continue;
            return -1;
        }
        const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
        if (descriptor < 0) CloseHandle(handle);
        return descriptor;
    }
    // errno is still EEXIST from the last attempt.
    return -1;
}

long long ReadAt(int descriptor, void* buffer, std::size_t size, std::uint64_t position) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    // The position is split into 32-bit halves: 4294967301 becomes OffsetHigh 1 and Offset 5.
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(position);
    where.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD got = 0;
    // ReadFile counts in 32 bits, and a size of 4 GiB would be cut to 0. The limit of 1 GiB gives
    // a short count instead, which callers must expect anyway.
    const auto wanted = static_cast<DWORD>(size < 0x40000000u ? size : 0x40000000u);
    if (!ReadFile(handle, buffer, wanted, &got, &where)) {
        // With an offset given, reading at or past the end is reported as an error; here it
        // becomes a count of 0, as pread gives.
        if (GetLastError() == ERROR_HANDLE_EOF) return 0;
        SetErrnoFromLastError();
        return -1;
    }
    return got;
}

// A pipe whose writer closed it ends as a file does.
long long ReadSome(int descriptor, void* buffer, std::size_t size) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    DWORD got = 0;
    const auto wanted = static_cast<DWORD>(size < 0x40000000u ? size : 0x40000000u);
    if (!ReadFile(handle, buffer, wanted, &got, nullptr)) {
        if (GetLastError() == ERROR_BROKEN_PIPE || GetLastError() == ERROR_HANDLE_EOF) return 0;
        SetErrnoFromLastError();
        return -1;
    }
    return got;
}

long long WriteSome(int descriptor, const void* data, std::size_t size) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    DWORD written = 0;
    // The same 1 GiB limit as for reading: a larger block is written in part, and the caller goes
    // on from the count returned.
    const auto wanted = static_cast<DWORD>(size < 0x40000000u ? size : 0x40000000u);
    if (!WriteFile(handle, data, wanted, &written, nullptr)) {
        SetErrnoFromLastError();
        return -1;
    }
    return written;
}

// An overlapped offset would move the file position of this synchronous handle: it is put
// back, as pwrite leaves it.
long long WriteAt(int descriptor, const void* data, std::size_t size, std::uint64_t position) {
    const long long kept = _lseeki64(descriptor, 0, SEEK_CUR);
    // Moving by 0 from the current place only asks for the position. No other thread may use the
    // descriptor between this and the last seek, or its bytes would land in the wrong place.
    if (kept < 0 || _lseeki64(descriptor, static_cast<long long>(position), SEEK_SET) < 0) return -1;
    const long long written = WriteSome(descriptor, data, size);
    // Reached after a failed write too, so the position is put back before that -1 is returned.
    if (_lseeki64(descriptor, kept, SEEK_SET) < 0) return -1;
    return written;
}

int CloseFile(int descriptor) { return _close(descriptor); }

// The same bits StatusOf reports for a file without the read-only attribute.
unsigned NewFilePermissions() { return 0666; }

// Windows keeps no POSIX modes; its read-only attribute would only keep an interrupted
// run's temporary file from being removed, and a read-only file is never replaced.
int SetPermissions(int, unsigned) { return 0; }

int RemoveFile(const std::string& path) {
    if (DeleteFileW(Widen(path).c_str())) return 0;
    SetErrnoFromLastError();
    return -1;
}

// MoveFileExW frees the replaced file itself.
void LetGoOfReplacedFiles() {}

int RenameReplacing(const std::string& from, const std::string& to) {
    // Copying is not allowed by these flags, so a target on another volume fails with EXDEV
    // instead of being copied.
    if (MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return 0;
    SetErrnoFromLastError();
    return -1;
}

int RenameWithoutReplacing(const std::string& from, const std::string& to) {
    // Without the replace flag the system itself refuses a name that is taken, in the same step as
    // the move, and the error becomes EEXIST.
    if (MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), 0)) return 0;
    SetErrnoFromLastError();
    return -1;
}

}  // namespace nalodec::platform
