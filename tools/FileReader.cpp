/*
 * Opens a regular file and reads from it at given positions. The constructor records the size
 * once; SyncRead keeps no file position between calls, so reads may come in any order.
 */
#include "tools/FileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/ToolError.h"

namespace nalodec {

FileReader::FileReader(const std::string& path) {
    m_Descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_Descriptor < 0) throw ToolError(DescribeFileFault(path, "cannot open", errno));
    struct stat status {};
    const bool statted = fstat(m_Descriptor, &status) == 0;
    if (!statted || !S_ISREG(status.st_mode)) {
        // errno is saved before close can change it. A directory gets EISDIR, while a pipe or
        // device leaves 0 and is reported as not a regular file.
        const int error = !statted ? errno : S_ISDIR(status.st_mode) ? EISDIR : 0;
        close(m_Descriptor);
        m_Descriptor = -1;
        throw ToolError(DescribeFileFault(path, error != 0 ? "cannot read" : "not a regular file", error));
    }
    m_Size = static_cast<std::uint64_t>(status.st_size);
}

FileReader::~FileReader() {
    if (m_Descriptor >= 0) close(m_Descriptor);
}

engine::Result FileReader::SyncRead(std::int64_t position, std::int32_t length, std::uint8_t* buffer) {
    if (position < 0 || length < 0 || (buffer == nullptr && length > 0)) return engine::RESULT_FAIL;
    std::size_t done = 0;
    const auto wanted = static_cast<std::size_t>(length);
    while (done < wanted) {
        // pread may return fewer bytes than asked, so the loop continues from done until the
        // request is filled or the file ends.
        const ssize_t got = pread(m_Descriptor, buffer + done, wanted - done, static_cast<off_t>(position) + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            m_LastError = errno;
            return engine::RESULT_FAIL;
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    if (done == wanted) return engine::RESULT_OK;
    std::memset(buffer + done, 0, wanted - done);
    return engine::RESULT_FALSE;
}

}  // namespace nalodec
