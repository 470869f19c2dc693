// Little-endian reads and writes of file fields, independent of the host's byte order.
#pragma once

#include <cstdint>

namespace sound {

// Shifts assemble single bytes, so the pointer needs no alignment; each byte is widened to
// unsigned first, keeping the top one out of a signed int's sign bit.
inline std::uint32_t ReadU32LE(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

inline std::uint16_t ReadU16LE(const std::uint8_t* bytes) {
    // Both bytes promote to int, so nothing is lost before the cast: 34 12 gives 0x1234.
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

inline void WriteU32LE(std::uint8_t* bytes, std::uint32_t value) {
    bytes[0] = static_cast<std::uint8_t>(value);
    bytes[1] = static_cast<std::uint8_t>(value >> 8);
    bytes[2] = static_cast<std::uint8_t>(value >> 16);
    bytes[3] = static_cast<std::uint8_t>(value >> 24);
}

// Drops the upper 16 bits without clamping, so a wrapped negative sample keeps its two's
// complement form: 0xFFFFFFFE (-2) is stored as FE FF.
inline void WriteU16LE(std::uint8_t* bytes, std::uint32_t value) {
    bytes[0] = static_cast<std::uint8_t>(value);
    bytes[1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace sound
