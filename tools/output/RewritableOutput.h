// An output written front to back whose first bytes are written last, and which can be
// read back meanwhile: a named file that appears only when complete, or standard output,
// which gets nothing until the whole file is ready and is fed from a temporary file then.
// That way a file whose length is known only at its end needs no more memory than a chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "tools/input/SpillFile.h"
#include "tools/output/AtomicOutputFile.h"
#include "tools/output/OutputTarget.h"

namespace nalodec {

class RewritableOutput {
public:
    // A named file, or standard output without a target. Throws ToolError.
    explicit RewritableOutput(std::optional<OutputTarget> target);

    std::uint64_t Size() const { return m_Size; }
    void Append(const void* data, std::size_t size);
    void WriteAt(std::uint64_t offset, const void* data, std::size_t size);
    void ReadAt(std::uint64_t offset, void* data, std::size_t size) const;

    // The file under its name, or everything to standard output; throws ToolError.
    void Complete();

private:
    std::unique_ptr<AtomicOutputFile> m_File;
    std::unique_ptr<SpillFile> m_Staged;
    std::uint64_t m_Size = 0;
};

}  // namespace nalodec
