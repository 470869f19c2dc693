// A file of the test's bytes in the prefix's temporary folder, for a file source to open,
// deleted again when the test is done with it. Windows only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

class TempFile {
public:
    // The name ends in suffix. The default has no file-type entry of its own, so the runtime
    // recognises the file by its leading bytes alone.
    explicit TempFile(const std::vector<std::uint8_t>& bytes, const std::string& suffix = ".nalo");
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::wstring& Path() const { return m_path; }
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }
    bool Written() const { return m_written; }

private:
    std::wstring m_path;
    std::vector<std::uint8_t> m_bytes;
    bool m_written = false;
};

}  // namespace testsupport
