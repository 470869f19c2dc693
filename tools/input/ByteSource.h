// Where a sound file's bytes come from: a file read in place, or standard input held in
// memory. The one call the playback engine reads through, and the size the checks need.
#pragma once

#include <cstdint>

#include "engine/EngineResult.h"

namespace nalodec {

class ByteSource {
public:
    virtual ~ByteSource() = default;

    virtual std::uint64_t Size() const = 0;

    // RESULT_OK when all length bytes were read, RESULT_FALSE when the bytes ended first
    // (the rest of buffer is zeroed), RESULT_FAIL on a read error or a bad request.
    virtual engine::Result SyncRead(std::int64_t position, std::int32_t length, std::uint8_t* buffer) = 0;

    // The error number of the last failed read, 0 if none.
    virtual int LastError() const = 0;

    // A read failed because bytes within Size() were no longer there: the file was cut
    // short by someone else while it was read.
    virtual bool Changed() const { return false; }
};

}  // namespace nalodec
