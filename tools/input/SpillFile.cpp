/*
 * Keeps bytes in a temporary file known by its descriptor alone, since the name is removed right
 * after creation. Append and WriteAt keep m_Size at the furthest byte written. Reader passes the
 * descriptor on, so writing and reading through this object must be done before it is called.
 */
#include "tools/input/SpillFile.h"

#include <cerrno>
#include <filesystem>
#include <utility>

#include "tools/base/ToolError.h"
#include "tools/input/FileReader.h"
#include "tools/platform/Files.h"
#include "tools/platform/Utf8Paths.h"
#include "tools/platform/WholeTransfers.h"

namespace nalodec {

SpillFile::SpillFile(std::string name, std::string what) : m_Name(std::move(name)), m_What(std::move(what)) {
    std::error_code error;
    const std::filesystem::path directory = std::filesystem::temp_directory_path(error);
    std::string pattern = platform::Utf8FromPath((error ? std::filesystem::path(".") : directory) / "nalodec-XXXXXX");
    m_Descriptor = platform::CreateTemporaryFile(pattern);
    if (m_Descriptor < 0)
        throw ToolError(
            DescribeFileFault(m_Name, "cannot keep " + m_What + " in a temporary file (" + pattern + ")", errno));
    platform::RemoveFile(pattern);
}

SpillFile::~SpillFile() {
    if (m_Descriptor >= 0) platform::CloseFile(m_Descriptor);
}

void SpillFile::Append(const void* data, std::size_t size) { WriteAt(m_Size, data, size); }

void SpillFile::WriteAt(std::uint64_t position, const void* data, std::size_t size) {
    if (!platform::WriteWholeAt(m_Descriptor, data, size, position))
        throw ToolError(DescribeFileFault(m_Name, "cannot keep " + m_What + " in a temporary file", errno));
    // Overwriting does not shrink or add: at size 100, 20 bytes at 50 leave 100, while 20 at 90
    // make 110.
    if (position + size > m_Size) m_Size = position + size;
}

void SpillFile::ReadAt(std::uint64_t position, void* buffer, std::size_t size) const {
    const long long got = platform::ReadWholeAt(m_Descriptor, buffer, size, position);
    // A short read is a failure too, but sets no errno of its own, so 0 is passed instead of a
    // stale code.
    if (got != static_cast<long long>(size))
        throw ToolError(
            DescribeFileFault(m_Name, "cannot read back " + m_What + " from its temporary file", got < 0 ? errno : 0));
}

std::unique_ptr<ByteSource> SpillFile::Reader() {
    // The -1 left behind keeps the destructor from closing a descriptor that the reader now uses.
    auto reader = std::make_unique<FileReader>(std::exchange(m_Descriptor, -1), std::exchange(m_Size, 0));
    return reader;
}

}  // namespace nalodec
