/*
 * Computes the MD5 digest of a byte stream that arrives in pieces of any size. Update cuts the
 * input into 64-byte blocks, hands them to Compress and keeps an unfinished tail in the pending
 * buffer for the next call. Compress folds a block into the four state words, which carry the
 * effect of all earlier blocks, so pieces must come in stream order. Digest pads the stream
 * through Update itself and so changes the state it reads.
 */
#include "tools/output/Md5.h"

#include <bit>
#include <cstring>

namespace nalodec {
namespace {

constexpr std::uint32_t SINE_TABLE[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr unsigned SHIFTS[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

}  // namespace

Md5::Md5() : m_State{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476}, m_Pending{} {}

void Md5::Compress(const std::uint8_t* block) {
    std::uint32_t words[16];
    for (unsigned i = 0; i < 16; ++i) {
        // Built byte by byte, least significant first, so the host's byte order and the block's
        // alignment do not matter: 01 02 03 04 gives 0x04030201.
        words[i] = std::uint32_t{block[4 * i]} | std::uint32_t{block[4 * i + 1]} << 8 |
                   std::uint32_t{block[4 * i + 2]} << 16 | std::uint32_t{block[4 * i + 3]} << 24;
    }
    std::uint32_t a = m_State[0], b = m_State[1], c = m_State[2], d = m_State[3];
    // Each round's sixteen steps unrolled, so that its word and shift are constants. What
    // does not depend on b, the step's newest value, is added first, off the chain of steps.
    const auto step = [&](std::uint32_t early, std::uint32_t late, unsigned i, unsigned word) {
        // A round is sixteen steps and its four shifts repeat in turn: step 17 takes row 1, column
        // 1, a shift of 9.
        const std::uint32_t rotated =
            std::rotl((a + SINE_TABLE[i] + words[word] + early) + late, static_cast<int>(SHIFTS[i / 16][i % 4]));
        a = d;
        d = c;
        c = b;
        b += rotated;
    };
#pragma GCC unroll 16
    for (unsigned i = 0; i < 16; ++i) step(0, d ^ (b & (c ^ d)), i, i);
        // G as a sum: its two halves never share a bit.
#pragma GCC unroll 16
    for (unsigned i = 16; i < 32; ++i) step(c & ~d, b & d, i, (5 * i + 1) % 16);
#pragma GCC unroll 16
    for (unsigned i = 32; i < 48; ++i) step(0, b ^ (c ^ d), i, (3 * i + 5) % 16);
#pragma GCC unroll 16
    for (unsigned i = 48; i < 64; ++i) step(0, c ^ (b | ~d), i, (7 * i) % 16);
    m_State[0] += a;
    m_State[1] += b;
    m_State[2] += c;
    m_State[3] += d;
}

void Md5::Update(std::span<const std::uint8_t> bytes) {
    m_Length += bytes.size();
    const std::uint8_t* next = bytes.data();
    std::size_t left = bytes.size();
    // An unfinished block must be completed first, or its bytes would be hashed out of order.
    if (m_PendingLength > 0) {
        const std::size_t taken = std::min(left, sizeof m_Pending - m_PendingLength);
        std::memcpy(m_Pending + m_PendingLength, next, taken);
        m_PendingLength += taken;
        next += taken;
        left -= taken;
        if (m_PendingLength < sizeof m_Pending) return;
        Compress(m_Pending);
        m_PendingLength = 0;
    }
    for (; left >= 64; next += 64, left -= 64) Compress(next);
    std::memcpy(m_Pending, next, left);
    m_PendingLength = left;
}

std::array<std::uint8_t, 16> Md5::Digest() {
    // Taken before padding, because Update counts the padding in m_Length too.
    const std::uint64_t bits = m_Length * 8;
    std::uint8_t padding[72] = {0x80};
    // Pads to 56 bytes modulo 64, leaving eight for the length. With 10 pending it adds 46; with
    // 60 there is no room left in this block, so it adds 60 and ends in the next. At least the
    // 0x80 byte always goes in, and never more than 64 bytes.
    const std::size_t padBytes = (m_PendingLength < 56 ? 56 : 120) - m_PendingLength;
    Update({padding, padBytes});
    std::uint8_t lengthBytes[8];
    for (unsigned i = 0; i < 8; ++i) lengthBytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    // These eight bytes fill the block exactly, so Update compresses it and the state is final.
    Update(lengthBytes);
    std::array<std::uint8_t, 16> digest;
    for (unsigned i = 0; i < 16; ++i) digest[i] = static_cast<std::uint8_t>(m_State[i / 4] >> (8 * (i % 4)));
    return digest;
}

}  // namespace nalodec
