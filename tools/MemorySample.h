// A media sample in plain memory, with the four calls the playback engine makes on one.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/EngineResult.h"

namespace nalodec {

class MemorySample {
public:
    explicit MemorySample(std::size_t capacity) : m_Memory(capacity) {}

    engine::Result SetDiscontinuity(int discontinuity) {
        m_Discontinuity = discontinuity != 0;
        return engine::RESULT_OK;
    }
    engine::Result SetActualDataLength(std::int32_t length) {
        if (length < 0 || static_cast<std::size_t>(length) > m_Memory.size()) return engine::RESULT_FAIL;
        m_Length = static_cast<std::size_t>(length);
        return engine::RESULT_OK;
    }
    engine::Result GetPointer(std::uint8_t** memory) {
        if (memory == nullptr) return engine::RESULT_POINTER;
        *memory = m_Memory.data();
        return engine::RESULT_OK;
    }
    engine::Result SetTime(std::int64_t* start, std::int64_t* end) {
        if (start != nullptr) m_Start = *start;
        if (end != nullptr) m_End = *end;
        return engine::RESULT_OK;
    }

    // Ready for the next buffer, as a fresh sample from an allocator would be.
    void Recycle() {
        m_Discontinuity = false;
        m_Length = 0;
    }

    const std::uint8_t* Data() const { return m_Memory.data(); }
    std::size_t Length() const { return m_Length; }
    bool Discontinuity() const { return m_Discontinuity; }
    std::int64_t Start() const { return m_Start; }
    std::int64_t End() const { return m_End; }

private:
    std::vector<std::uint8_t> m_Memory;
    std::size_t m_Length = 0;
    bool m_Discontinuity = false;
    std::int64_t m_Start = 0;
    std::int64_t m_End = 0;
};

}  // namespace nalodec
