// Where the element's bytes come from: pulled from upstream, or gathered from what
// upstream pushed. The engine reads through it with the IAsyncReader-like SyncRead.
#pragma once

#include <cstdint>

#include "engine/EngineResult.h"

namespace nalogst {

class ByteReader {
public:
    // length bytes at position into buffer: RESULT_OK when all were read, RESULT_FALSE when
    // the stream ended first (delivered tells how many came; the rest of buffer is left as
    // it was), negative on failure.
    virtual engine::Result Read(std::int64_t position, std::int32_t length, std::uint8_t* buffer,
                                std::int32_t& delivered) = 0;

    engine::Result SyncRead(std::int64_t position, std::int32_t length, std::uint8_t* buffer) {
        std::int32_t delivered = 0;
        return Read(position, length, buffer, delivered);
    }

protected:
    ~ByteReader() = default;
};

}  // namespace nalogst
