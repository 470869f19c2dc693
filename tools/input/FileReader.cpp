/*
 * Serves reads at given positions from an open descriptor and sorts short reads into two kinds:
 * running past the size recorded at opening gives RESULT_FALSE with a zeroed tail, while losing
 * bytes within that size is a failure that sets m_Changed.
 */
#include "tools/input/FileReader.h"

#include <cerrno>
#include <cstring>

#include "tools/base/ToolError.h"
#include "tools/platform/Files.h"
#include "tools/platform/WholeTransfers.h"

namespace nalodec {

FileReader::FileReader(const std::string& path) {
    m_Descriptor = platform::OpenForReading(path);
    if (m_Descriptor < 0) throw ToolError(DescribeFileFault(path, "cannot open", errno));
    const std::optional<platform::FileStatus> status = platform::StatusOf(m_Descriptor);
    if (!status || status->kind != platform::FileKind::Regular) {
        // Taken before CloseFile, which may overwrite errno. The descriptor is closed by hand
        // because a constructor that throws runs no destructor.
        const int error = !status ? errno : status->kind == platform::FileKind::Directory ? EISDIR : 0;
        platform::CloseFile(m_Descriptor);
        m_Descriptor = -1;
        throw ToolError(DescribeFileFault(path, error != 0 ? "cannot read" : "not a regular file", error));
    }
    m_Size = status->size;
}

FileReader::~FileReader() {
    if (m_Descriptor >= 0) platform::CloseFile(m_Descriptor);
}

engine::Result FileReader::SyncRead(std::int64_t position, std::int32_t length, std::uint8_t* buffer) {
    if (position < 0 || length < 0 || (buffer == nullptr && length > 0)) return engine::RESULT_FAIL;
    const auto wanted = static_cast<std::size_t>(length);
    const long long got = platform::ReadWholeAt(m_Descriptor, buffer, wanted, static_cast<std::uint64_t>(position));
    if (got < 0) {
        m_LastError = errno;
        return engine::RESULT_FAIL;
    }
    const auto done = static_cast<std::size_t>(got);
    if (done == wanted) return engine::RESULT_OK;
    std::memset(buffer + done, 0, wanted - done);
    // Bytes the file had when it was opened are gone: zeros in their place would pass
    // for sound.
    if (static_cast<std::uint64_t>(position) + wanted <= m_Size) {
        m_Changed = true;
        m_LastError = 0;
        return engine::RESULT_FAIL;
    }
    return engine::RESULT_FALSE;
}

}  // namespace nalodec
