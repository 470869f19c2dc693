// The bytes upstream has pushed so far, from the first one still needed to the last one
// received, read by file offset as if pulled. Portable, so it is fuzzed without GStreamer.
#pragma once

#include <cstdint>
#include <vector>

#include "gstreamer/ByteReader.h"

namespace nalogst {

class PushedBytes final : public ByteReader {
public:
    void Append(const std::uint8_t* data, std::size_t size);
    // Drops what lies before offset, also bytes still to come; the offsets of the rest
    // stay as they were.
    void DiscardBefore(std::uint64_t offset);
    void Clear();
    // Holds nothing; the next bytes appended are those at offset (upstream was sought there).
    void RestartAt(std::uint64_t offset);

    std::uint64_t Begin() const { return m_Begin; }  // file offset of the first byte held
    std::uint64_t End() const { return m_Begin + (m_Bytes.size() - m_Head); }
    bool Holds(std::uint64_t offset, std::uint64_t length) const;

    // Reads what is held; RESULT_FALSE when the bytes end first, RESULT_FAIL for a position
    // before Begin (bytes already dropped) or a negative one.
    engine::Result Read(std::int64_t position, std::int32_t length, std::uint8_t* buffer,
                        std::int32_t& delivered) override;

private:
    std::vector<std::uint8_t> m_Bytes;
    std::size_t m_Head = 0;  // index in m_Bytes of the byte at m_Begin
    std::uint64_t m_Begin = 0;
    std::uint64_t m_Skip = 0;  // bytes still to come that were dropped already
};

}  // namespace nalogst
