// MD5 of a byte stream, fed in pieces: what a FLAC file's stream information holds for
// its samples (as little-endian bytes).
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace nalodec {

class Md5 {
public:
    Md5();
    void Update(std::span<const std::uint8_t> bytes);
    std::array<std::uint8_t, 16> Digest();  // once, after the last Update

private:
    void Compress(const std::uint8_t* block);

    std::uint32_t m_State[4];
    std::uint64_t m_Length = 0;  // bytes so far
    std::uint8_t m_Pending[64];
    std::size_t m_PendingLength = 0;
};

}  // namespace nalodec
