// Bytes of a file header built field by field: four-character tags and little-endian
// integers, as RIFF chunks hold them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace nalodec {

class LittleEndianBytes {
public:
    void Tag(const char* fourCharacters) { m_Bytes.insert(m_Bytes.end(), fourCharacters, fourCharacters + 4); }
    void Byte(std::uint8_t value) { m_Bytes.push_back(value); }
    void Bytes(std::span<const std::uint8_t> bytes) { m_Bytes.insert(m_Bytes.end(), bytes.begin(), bytes.end()); }
    void U16(std::uint32_t value) { Put(value, 2); }
    void U32(std::uint64_t value) { Put(value, 4); }
    void U64(std::uint64_t value) { Put(value, 8); }
    std::vector<std::uint8_t> Take() { return std::move(m_Bytes); }

private:
    void Put(std::uint64_t value, int count) {
        for (int i = 0; i < count; ++i) m_Bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    std::vector<std::uint8_t> m_Bytes;
};

}  // namespace nalodec
