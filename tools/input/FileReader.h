// A sound file read in place, at the positions the playback engine asks for.
#pragma once

#include <cstdint>
#include <string>

#include "tools/input/ByteSource.h"

namespace nalodec {

class FileReader final : public ByteSource {
public:
    explicit FileReader(const std::string& path);  // throws ToolError
    // A file already open, of size bytes, which the reader now owns.
    FileReader(int descriptor, std::uint64_t size) : m_Descriptor(descriptor), m_Size(size) {}
    ~FileReader() override;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    std::uint64_t Size() const override { return m_Size; }
    engine::Result SyncRead(std::int64_t position, std::int32_t length, std::uint8_t* buffer) override;
    int LastError() const override { return m_LastError; }
    bool Changed() const override { return m_Changed; }

private:
    int m_Descriptor = -1;
    std::uint64_t m_Size = 0;
    int m_LastError = 0;
    bool m_Changed = false;
};

}  // namespace nalodec
