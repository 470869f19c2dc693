// A generated sound file written to the prefix's temporary folder for the file source
// to open, and deleted again when the test is done with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace graphtest {

class TempSoundFile {
public:
    // The extension has no file-type entry of its own, so the runtime recognises the
    // file by its leading bytes alone.
    explicit TempSoundFile(const std::vector<std::uint8_t>& bytes, const wchar_t* extension = L".nalo");
    ~TempSoundFile();
    TempSoundFile(const TempSoundFile&) = delete;
    TempSoundFile& operator=(const TempSoundFile&) = delete;

    const std::wstring& Path() const { return m_path; }
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }
    bool Written() const { return m_written; }

private:
    std::wstring m_path;
    std::vector<std::uint8_t> m_bytes;
    bool m_written = false;
};

}  // namespace graphtest
