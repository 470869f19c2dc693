// A media sample whose memory is room an output reserved, so that the playback engine's
// decoder writes the output's bytes in place. The four calls the engine makes on a sample.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/EngineResult.h"

namespace nalodec {

class ReservedSample {
public:
    ReservedSample(std::uint8_t* memory, std::size_t capacity) : m_Memory(memory), m_Capacity(capacity) {}

    engine::Result SetDiscontinuity(int) { return engine::RESULT_OK; }
    engine::Result SetActualDataLength(std::int32_t length) {
        if (length < 0 || static_cast<std::size_t>(length) > m_Capacity) return engine::RESULT_FAIL;
        m_Length = static_cast<std::size_t>(length);
        return engine::RESULT_OK;
    }
    engine::Result GetPointer(std::uint8_t** memory) {
        if (memory == nullptr) return engine::RESULT_POINTER;
        *memory = m_Memory;
        return engine::RESULT_OK;
    }
    engine::Result SetTime(std::int64_t*, std::int64_t*) { return engine::RESULT_OK; }

    std::uint8_t* Data() const { return m_Memory; }
    std::size_t Length() const { return m_Length; }

private:
    std::uint8_t* m_Memory;
    std::size_t m_Capacity;
    std::size_t m_Length = 0;
};

}  // namespace nalodec
