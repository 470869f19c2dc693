// An output file that appears under its name only when complete: the data goes to a
// hidden temporary file in the same directory, renamed to the name on Commit. A file
// never committed is removed, also when the tool is interrupted while writing several.
#pragma once

#include <string>

#include "tools/output/ByteSink.h"
#include "tools/output/OutputTarget.h"

namespace nalodec {

class AtomicOutputFile final : public ByteSink {
public:
    explicit AtomicOutputFile(OutputTarget target);  // throws ToolError
    ~AtomicOutputFile();
    AtomicOutputFile(const AtomicOutputFile&) = delete;
    AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

    const std::string& FinalPath() const { return m_Target.shownPath; }

    void WriteAll(const void* data, std::size_t size) override;  // throws ToolError
    bool CanSeek() const override { return true; }
    void WriteAt(std::uint64_t offset, const void* data, std::size_t size) override;
    const std::string& Name() const override { return FinalPath(); }
    // Exactly size bytes written before, from offset; throws ToolError.
    void ReadAt(std::uint64_t offset, void* data, std::size_t size) const;
    // Closes and renames; throws ToolError. Without mayReplace it never replaces a file,
    // also not one that appeared while the output was being written.
    void Commit();

private:
    OutputTarget m_Target;
    std::string m_TemporaryPath;
    int m_Descriptor = -1;
    int m_PendingSlot = -1;  // where the interruption cleanup finds the temporary file
    bool m_Committed = false;
};

}  // namespace nalodec
