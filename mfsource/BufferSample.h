// The engine's sample over memory of the source's own: the engine writes PCM into it and
// stamps it; the source then makes the IMFSample from what was recorded.
#pragma once

#include <cstdint>

#include "engine/EngineResult.h"

namespace mfsource {

class BufferSample {
public:
    BufferSample(std::uint8_t* memory, std::uint32_t capacity) : m_memory(memory), m_capacity(capacity) {}

    void SetDiscontinuity(int discontinuity) { m_discontinuity = discontinuity != 0; }
    engine::Result SetActualDataLength(std::int32_t length) {
        if (length < 0 || static_cast<std::uint32_t>(length) > m_capacity) return engine::RESULT_FAIL;
        m_length = static_cast<std::uint32_t>(length);
        return engine::RESULT_OK;
    }
    engine::Result GetPointer(std::uint8_t** pointer) {
        if (!pointer) return engine::RESULT_POINTER;
        *pointer = m_memory;
        return engine::RESULT_OK;
    }
    void SetTime(std::int64_t* start, std::int64_t* end) {
        if (!start) return;
        m_timed = true;
        m_start = *start;
        m_end = end ? *end : *start;
    }

    std::uint32_t Length() const { return m_length; }
    bool Discontinuity() const { return m_discontinuity; }
    bool Timed() const { return m_timed; }
    std::int64_t Start() const { return m_start; }
    std::int64_t End() const { return m_end; }

private:
    std::uint8_t* m_memory;
    std::uint32_t m_capacity;
    std::uint32_t m_length = 0;
    bool m_discontinuity = false;
    bool m_timed = false;
    std::int64_t m_start = 0;
    std::int64_t m_end = 0;
};

}  // namespace mfsource
