// A positioned reader over a file, with the one call the playback engine reads through.
#pragma once

#include <cstdint>
#include <string>

#include "engine/EngineResult.h"

namespace nalodec {

class FileReader {
public:
    explicit FileReader(const std::string& path);  // throws ToolError
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    std::uint64_t Size() const { return m_Size; }

    // RESULT_OK when all length bytes were read, RESULT_FALSE when the file ended first
    // (the rest of buffer is zeroed), RESULT_FAIL on a read error or a bad request.
    engine::Result SyncRead(std::int64_t position, std::int32_t length, std::uint8_t* buffer);

    // The error number of the last failed read, 0 if none.
    int LastError() const { return m_LastError; }

private:
    int m_Descriptor = -1;
    std::uint64_t m_Size = 0;
    int m_LastError = 0;
};

}  // namespace nalodec
