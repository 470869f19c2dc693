// An output file that appears under its name only when complete: the data goes to a
// hidden temporary file in the same directory, renamed over the name on Commit. A file
// never committed is removed, also when the tool is interrupted.
#pragma once

#include <string>

namespace nalodec {

class AtomicOutputFile {
public:
    explicit AtomicOutputFile(std::string finalPath);  // throws ToolError
    ~AtomicOutputFile();
    AtomicOutputFile(const AtomicOutputFile&) = delete;
    AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

    int Descriptor() const { return m_Descriptor; }
    const std::string& FinalPath() const { return m_FinalPath; }

    void WriteAll(const void* data, std::size_t size);  // throws ToolError
    // Gives up the descriptor to a writer that closes it itself.
    void ReleaseDescriptor() { m_Descriptor = -1; }
    void Commit();  // closes and renames; throws ToolError

private:
    std::string m_FinalPath;
    std::string m_TemporaryPath;
    int m_Descriptor = -1;
    bool m_Committed = false;
};

}  // namespace nalodec
