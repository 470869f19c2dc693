/*
 * Writes an output under a temporary name and gives it the final one as the last step. The
 * constructor creates the file and receives the slot that registers it with the interrupt cleanup.
 * All writing and reading back uses one descriptor, which Commit closes, so nothing can be written
 * after it. The destructor removes the temporary file unless Commit got through the rename.
 */
#include "tools/output/AtomicOutputFile.h"

#include <cerrno>
#include <utility>

#include "tools/base/ToolError.h"
#include "tools/platform/Files.h"
#include "tools/platform/Interrupts.h"
#include "tools/platform/WholeTransfers.h"

namespace nalodec {
namespace {

// "a.wav" gives ".", "out/a.wav" gives "out", and "/a.wav" gives "/" instead of an empty text.
std::string DirectoryOf(const std::string& path) {
    const auto slash = path.find_last_of(platform::PATH_SEPARATORS);
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
    const auto slash = path.find_last_of(platform::PATH_SEPARATORS);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

AtomicOutputFile::AtomicOutputFile(OutputTarget target) : m_Target(std::move(target)) {
    platform::InstallInterruptCleanup();
    // For "out/a.wav" the pattern is "out/.a.wav.XXXXXX". Staying in the target's directory keeps
    // the rename within one file system.
    std::string pattern = DirectoryOf(m_Target.path) + "/." + BaseNameOf(m_Target.path) + ".XXXXXX";
    m_Descriptor = platform::CreateRemovedOnInterrupt(pattern, m_PendingSlot);
    if (m_Descriptor < 0) throw ToolError(DescribeFileFault(FinalPath(), "cannot create", errno));
    m_TemporaryPath = pattern;

    // The temporary file is private; the result gets the mode of the file it replaces,
    // or the usual permissions.
    platform::SetPermissions(m_Descriptor, m_Target.exists ? m_Target.existingMode : platform::NewFilePermissions());
}

// The slot is given up last, so the file stays registered with the interrupt cleanup until it has
// been removed.
AtomicOutputFile::~AtomicOutputFile() {
    if (m_Descriptor >= 0) platform::CloseFile(m_Descriptor);
    if (!m_Committed) platform::RemoveFile(m_TemporaryPath);
    platform::ForgetOnInterrupt(m_PendingSlot);
}

void AtomicOutputFile::WriteAll(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    // One call may take only part of the data, so the rest is offered again. A result of 0 counts
    // as a failure, since retrying it could loop forever.
    while (size > 0) {
        const long long written = platform::WriteSome(m_Descriptor, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) throw ToolError(DescribeFileFault(FinalPath(), "cannot write", errno));
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

void AtomicOutputFile::WriteAt(std::uint64_t offset, const void* data, std::size_t size) {
    if (!platform::WriteWholeAt(m_Descriptor, data, size, offset))
        throw ToolError(DescribeFileFault(FinalPath(), "cannot write", errno));
}

void AtomicOutputFile::ReadAt(std::uint64_t offset, void* data, std::size_t size) const {
    const long long got = platform::ReadWholeAt(m_Descriptor, data, size, offset);
    // A short read sets no errno, so 0 is passed instead of a stale code.
    if (got != static_cast<long long>(size))
        throw ToolError(DescribeFileFault(FinalPath(), "cannot read back", got < 0 ? errno : 0));
}

void AtomicOutputFile::Commit() {
    if (m_Descriptor >= 0) {
        const int descriptor = m_Descriptor;
        // Cleared before closing, so that the destructor does not close the descriptor again if
        // this throws.
        m_Descriptor = -1;
        // Closing can report a write error that was held back, so it comes before the rename.
        if (platform::CloseFile(descriptor) != 0)
            throw ToolError(DescribeFileFault(FinalPath(), "cannot write", errno));
    }
    const std::string& from = m_TemporaryPath;
    const std::string& to = m_Target.path;
    if ((m_Target.mayReplace ? platform::RenameReplacing(from, to) : platform::RenameWithoutReplacing(from, to)) != 0) {
        if (errno == EEXIST) throw ToolError(DescribeFileFault(FinalPath(), "already exists; give -y to replace it"));
        throw ToolError(DescribeFileFault(FinalPath(), "cannot create", errno));
    }
    m_Committed = true;
    // With -1 left in the member, the destructor does not give up the same slot twice.
    platform::ForgetOnInterrupt(std::exchange(m_PendingSlot, -1));
}

}  // namespace nalodec
