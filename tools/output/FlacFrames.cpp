#include "tools/output/FlacFrames.h"

#include <algorithm>
#include <cstring>

namespace nalodec {
namespace {

// Checksums of each single byte, for the polynomials 0x07 and 0x8005 with the highest bit first.
// Byte 1 shifts up seven times without a carry and on the eighth leaves the polynomial itself:
// crc8[1] is 0x07 and crc16[1] is 0x8005. Bits that move out at the top stay in the wider
// variables until the casts drop them.
struct CrcTables {
    std::uint8_t crc8[256];
    std::uint16_t crc16[256];

    constexpr CrcTables() : crc8{}, crc16{} {
        for (unsigned byte = 0; byte < 256; ++byte) {
            unsigned c8 = byte;
            unsigned c16 = byte << 8;
            for (int bit = 0; bit < 8; ++bit) {
                c8 = (c8 & 0x80) ? (c8 << 1) ^ 0x07 : c8 << 1;
                c16 = (c16 & 0x8000) ? (c16 << 1) ^ 0x8005 : c16 << 1;
            }
            crc8[byte] = static_cast<std::uint8_t>(c8);
            crc16[byte] = static_cast<std::uint16_t>(c16);
        }
    }
};
constexpr CrcTables CRC;

std::uint8_t Crc8(const std::uint8_t* bytes, std::size_t size) {
    std::uint8_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) crc = CRC.crc8[crc ^ bytes[i]];
    return crc;
}

std::uint16_t Crc16(const std::uint8_t* bytes, std::size_t size) {
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < size; ++i)
        crc = static_cast<std::uint16_t>((crc << 8) ^ CRC.crc16[(crc >> 8) ^ bytes[i]]);
    return crc;
}

// The CRC-16 is linear: the checksum of a frame whose head changed is the old one plus the
// checksum of the change, carried past the bytes that follow it, so the frame's body is
// never read again. Polynomials over GF(2) below degree 16, modulo the CRC's.
constexpr std::uint16_t MultiplyModulo(std::uint16_t a, std::uint16_t b) {
    std::uint16_t product = 0;
    for (int bit = 15; bit >= 0; --bit) {
        const bool carry = (product & 0x8000) != 0;
        product = static_cast<std::uint16_t>(product << 1);
        if (carry) product ^= 0x8005;
        if ((b >> bit) & 1u) product ^= a;
    }
    return product;
}

struct ByteShiftPowers {
    std::uint16_t power[64];  // x to the 8 * 2^k

    constexpr ByteShiftPowers() : power{} {
        power[0] = 0x0100;
        for (unsigned k = 1; k < 64; ++k) power[k] = MultiplyModulo(power[k - 1], power[k - 1]);
    }
};
constexpr ByteShiftPowers BYTE_SHIFTS;

// The checksum of a message with bytes zero bytes after it, from the message's checksum.
std::uint16_t Crc16WithZerosAfter(std::uint16_t crc, std::uint64_t bytes) {
    for (unsigned k = 0; bytes != 0; ++k, bytes >>= 1)
        if (bytes & 1u) crc = MultiplyModulo(crc, BYTE_SHIFTS.power[k]);
    return crc;
}

// The frame number's length as the header codes it (an extended UTF-8), from its first byte.
unsigned CodedNumberBytes(std::uint8_t first) {
    if (first < 0x80) return 1;
    // For 0xC4, length 2 masks with 0xE0 and finds 0xC0, two ones and a zero, so the number takes
    // 2 bytes.
    for (unsigned length = 2; length <= 7; ++length) {
        const unsigned ones = length + 1;  // leading ones, then a zero (for 7: eight ones minus one)
        const std::uint8_t mask = static_cast<std::uint8_t>(0xFF << (8 - (ones > 8 ? 8 : ones)));
        const std::uint8_t pattern = static_cast<std::uint8_t>(0xFF << (8 - length)) & mask;
        if ((first & mask) == pattern) return length;
    }
    // Bytes 0x80 to 0xBF only continue a number, and 0xFF begins none.
    return 0;
}

void AppendCodedNumber(std::uint64_t value, std::vector<std::uint8_t>& out) {
    if (value < 0x80) {
        out.push_back(static_cast<std::uint8_t>(value));
        return;
    }
    unsigned length = 2;
    while (length < 7 && value >= (std::uint64_t{1} << (5 * length + 1))) ++length;
    out.push_back(static_cast<std::uint8_t>((0xFF00u >> length) | (value >> (6 * (length - 1)))));
    for (unsigned i = length - 1; i-- > 0;)
        out.push_back(static_cast<std::uint8_t>(0x80 | ((value >> (6 * i)) & 0x3F)));
}

// Bits of value above the given number of bytes are dropped.
void PutBigEndian(std::uint8_t* at, std::uint64_t value, unsigned bytes) {
    for (unsigned i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * (bytes - 1 - i)));
}

}  // namespace

std::vector<std::uint8_t> FlacStreamInfoBytes(const FlacStreamInfo& info) {
    std::vector<std::uint8_t> bytes(34);
    // The smallest and largest block size are the same, as the stream has a fixed one.
    PutBigEndian(&bytes[0], info.blockSize, 2);
    PutBigEndian(&bytes[2], info.blockSize, 2);
    PutBigEndian(&bytes[4], info.minFrameBytes, 3);
    PutBigEndian(&bytes[7], info.maxFrameBytes, 3);
    // 20 bits of rate, 3 of channels - 1, 5 of bits per sample - 1, 36 of frames.
    const std::uint64_t packed = std::uint64_t{info.sampleRate} << 44 | std::uint64_t{info.channels - 1} << 41 |
                                 std::uint64_t{15} << 36 | (info.frames & 0xFFFFFFFFFull);
    // The four fields fill exactly 64 bits. The 15 stands for 16 bits per sample, and stereo is
    // stored as 1.
    PutBigEndian(&bytes[10], packed, 8);
    std::memcpy(&bytes[18], info.md5.data(), 16);
    return bytes;
}

std::vector<std::uint8_t> FlacStreamHead(const FlacStreamInfo& info, const char* vendor,
                                         std::span<const std::string> comments) {
    std::vector<std::uint8_t> head{'f', 'L', 'a', 'C', 0x00, 0, 0, 34};
    const auto streamInfo = FlacStreamInfoBytes(info);
    head.insert(head.end(), streamInfo.begin(), streamInfo.end());
    const auto putLittleEndian32 = [&](std::size_t value) {
        for (unsigned i = 0; i < 4; ++i) head.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    const std::size_t vendorBytes = std::strlen(vendor);
    std::size_t commentBytes = 4 + vendorBytes + 4;
    for (const std::string& comment : comments) commentBytes += 4 + comment.size();
    head.push_back(0x80 | 4);  // the last block: comments, whose lengths are little-endian
    for (unsigned i = 0; i < 3; ++i) head.push_back(static_cast<std::uint8_t>(commentBytes >> (8 * (2 - i))));
    putLittleEndian32(vendorBytes);
    head.insert(head.end(), vendor, vendor + vendorBytes);
    putLittleEndian32(comments.size());
    for (const std::string& comment : comments) {
        putLittleEndian32(comment.size());
        head.insert(head.end(), comment.begin(), comment.end());
    }
    return head;
}

bool AppendRenumberedFrame(std::span<const std::uint8_t> frame, std::uint64_t frameNumber,
                           std::vector<std::uint8_t>& out) {
    // Sync code with a fixed block size, then block size, rate, channels and sample size.
    if (frame.size() < 4 + 1 + 1 + 2 || frame[0] != 0xFF || frame[1] != 0xF8) return false;
    const unsigned numberBytes = CodedNumberBytes(frame[4]);
    if (numberBytes == 0) return false;
    const unsigned sizeCode = frame[2] >> 4;
    const unsigned rateCode = frame[2] & 15u;
    const std::size_t extraBytes = (sizeCode == 6   ? 1
                                    : sizeCode == 7 ? 2
                                                    : 0) +
                                   (rateCode == 12                     ? 1
                                    : rateCode >= 13 && rateCode <= 14 ? 2
                                                                       : 0);
    const std::size_t oldHeaderBytes = 4 + numberBytes + extraBytes;  // before its checksum
    if (frame.size() < oldHeaderBytes + 1 + 2) return false;

    const std::size_t start = out.size();
    out.insert(out.end(), frame.begin(), frame.begin() + 4);
    AppendCodedNumber(frameNumber, out);
    out.insert(out.end(), frame.begin() + 4 + numberBytes, frame.begin() + static_cast<std::ptrdiff_t>(oldHeaderBytes));
    out.push_back(Crc8(out.data() + start, out.size() - start));

    // The two heads with their CRC-8, aligned at their ends (leading zeros add nothing).
    const std::size_t oldHeadBytes = oldHeaderBytes + 1;
    const std::size_t newHeadBytes = out.size() - start;
    std::uint8_t change[32] = {};
    const std::size_t changeBytes = std::max(oldHeadBytes, newHeadBytes);
    for (std::size_t i = 0; i < oldHeadBytes; ++i) change[changeBytes - oldHeadBytes + i] = frame[i];
    for (std::size_t i = 0; i < newHeadBytes; ++i) change[changeBytes - newHeadBytes + i] ^= out[start + i];
    const std::size_t bodyBytes = frame.size() - oldHeadBytes - 2;
    const auto oldCrc = static_cast<std::uint16_t>(frame[frame.size() - 2] << 8 | frame[frame.size() - 1]);
    const auto crc = static_cast<std::uint16_t>(oldCrc ^ Crc16WithZerosAfter(Crc16(change, changeBytes), bodyBytes));

    out.insert(out.end(), frame.begin() + static_cast<std::ptrdiff_t>(oldHeadBytes), frame.end() - 2);
    out.push_back(static_cast<std::uint8_t>(crc >> 8));
    out.push_back(static_cast<std::uint8_t>(crc));
    return true;
}

}  // namespace nalodec
