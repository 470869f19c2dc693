// A temporary file that no name leads to once it is open, so that nothing of it stays
// behind however the tool ends: where a stream too large for memory is kept while it is
// read back at any position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "tools/input/ByteSource.h"

namespace nalodec {

class SpillFile {
public:
    // what says, in messages naming name, what the file would have held. Throws ToolError.
    SpillFile(std::string name, std::string what);
    ~SpillFile();
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;

    std::uint64_t Size() const { return m_Size; }
    int Descriptor() const { return m_Descriptor; }

    // At the end; throws ToolError.
    void Append(const void* data, std::size_t size);
    // Over bytes written before.
    void WriteAt(std::uint64_t position, const void* data, std::size_t size);
    // Exactly size bytes from position, all within Size(); throws ToolError.
    void ReadAt(std::uint64_t position, void* buffer, std::size_t size) const;

    // Hands the file over as a reader of its bytes; the spill file is then empty.
    std::unique_ptr<ByteSource> Reader();

private:
    std::string m_Name;
    std::string m_What;
    int m_Descriptor = -1;
    std::uint64_t m_Size = 0;
};

}  // namespace nalodec
