/*
 * Gives one interface to two kinds of output: a named file committed at the end, or a temporary
 * file copied to standard output at the end. The constructor sets exactly one of the two pointers,
 * and the other methods choose by m_File. Append alone moves the size forward, and Complete comes
 * after the last change.
 */
#include "tools/output/RewritableOutput.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "tools/output/StandardOutput.h"

namespace nalodec {

RewritableOutput::RewritableOutput(std::optional<OutputTarget> target) {
    if (target) {
        m_File = std::make_unique<AtomicOutputFile>(std::move(*target));
    } else {
        m_Staged = std::make_unique<SpillFile>(STANDARD_OUTPUT_NAME, "the output");
    }
}

void RewritableOutput::Append(const void* data, std::size_t size) {
    if (m_File) {
        m_File->WriteAll(data, size);
    } else {
        m_Staged->Append(data, size);
    }
    m_Size += size;
}

// Leaves m_Size alone, so it is for bytes already appended, such as a header filled in late.
void RewritableOutput::WriteAt(std::uint64_t offset, const void* data, std::size_t size) {
    if (m_File) {
        m_File->WriteAt(offset, data, size);
    } else {
        m_Staged->WriteAt(offset, data, size);
    }
}

void RewritableOutput::ReadAt(std::uint64_t offset, void* data, std::size_t size) const {
    if (m_File) {
        m_File->ReadAt(offset, data, size);
    } else {
        m_Staged->ReadAt(offset, data, size);
    }
}

void RewritableOutput::Complete() {
    if (m_File) {
        m_File->Commit();
        return;
    }
    // Copies through a 1 MiB buffer: 2.5 MiB goes out as two full chunks and one half.
    std::vector<std::uint8_t> chunk(std::size_t{1} << 20);
    for (std::uint64_t at = 0; at < m_Size;) {
        const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), m_Size - at));
        m_Staged->ReadAt(at, chunk.data(), size);
        WriteStandardOutput(chunk.data(), size);
        at += size;
    }
}

}  // namespace nalodec
