#include "tools/input/LoopComments.h"

#include <cctype>
#include <charconv>
#include <string>
#include <string_view>

namespace nalodec {
namespace {

std::uint32_t U32At(const std::uint8_t* at) {
    return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 | std::uint32_t{at[3]} << 24;
}

// LOOPSTART's value among the comments of a Vorbis comment block (without its packet
// type): vendor, count, then each comment as a length and "NAME=value".
std::optional<std::uint64_t> LoopStartIn(std::string_view block) {
    std::size_t at = 0;
    const auto take32 = [&](std::uint32_t& value) {
        if (block.size() - at < 4) return false;
        value = U32At(reinterpret_cast<const std::uint8_t*>(block.data() + at));
        at += 4;
        return true;
    };
    std::uint32_t length = 0;
    if (!take32(length) || block.size() - at < length) return std::nullopt;
    at += length;
    std::uint32_t count = 0;
    if (!take32(count)) return std::nullopt;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!take32(length) || block.size() - at < length) return std::nullopt;
        const std::string_view comment = block.substr(at, length);
        at += length;
        constexpr std::string_view NAME = "LOOPSTART=";
        if (comment.size() <= NAME.size()) continue;
        bool matches = true;
        for (std::size_t c = 0; c < NAME.size(); ++c)
            matches = matches && std::toupper(static_cast<unsigned char>(comment[c])) == NAME[c];
        if (!matches) continue;
        std::uint64_t value = 0;
        const char* first = comment.data() + NAME.size();
        const char* last = comment.data() + comment.size();
        const auto [end, fault] = std::from_chars(first, last, value);
        if (fault == std::errc{} && end == last) return value;
    }
    return std::nullopt;
}

// FLAC: "fLaC", then metadata blocks (a byte of last-flag and type, a 24-bit size); type
// 4 is the comment block.
std::optional<std::uint64_t> FromFlac(std::string_view file) {
    constexpr std::uint8_t COMMENT_BLOCK = 4;
    std::size_t at = 4;
    for (bool last = false; !last && file.size() - at >= 4;) {
        const auto* head = reinterpret_cast<const std::uint8_t*>(file.data() + at);
        last = (head[0] & 0x80) != 0;
        const std::size_t size = std::size_t{head[1]} << 16 | std::size_t{head[2]} << 8 | head[3];
        at += 4;
        if (file.size() - at < size) return std::nullopt;
        if ((head[0] & 0x7F) == COMMENT_BLOCK) return LoopStartIn(file.substr(at, size));
        at += size;
    }
    return std::nullopt;
}

// Ogg Vorbis: the second packet of the first stream is the comment header ("\x03vorbis"
// and the block). Pages are "OggS", 22 bytes of fields, the segment count and the lacing
// table; a packet ends at a lacing value below 255.
std::optional<std::uint64_t> FromOgg(std::string_view file) {
    std::string packet;
    unsigned packetIndex = 0;
    std::size_t at = 0;
    std::uint32_t serial = 0;
    while (file.size() - at >= 27 && file.substr(at, 4) == "OggS") {
        const auto* page = reinterpret_cast<const std::uint8_t*>(file.data() + at);
        const std::uint32_t pageSerial = U32At(page + 14);
        if (at == 0) serial = pageSerial;
        const std::size_t segments = page[26];
        if (file.size() - at < 27 + segments) return std::nullopt;
        std::size_t body = at + 27 + segments;
        for (std::size_t s = 0; s < segments; ++s) {
            const std::size_t lace = page[27 + s];
            if (file.size() - body < lace) return std::nullopt;
            if (pageSerial == serial) packet.append(file.substr(body, lace));
            body += lace;
            if (lace < 255 && pageSerial == serial) {
                if (packetIndex == 1) {
                    constexpr std::string_view COMMENT_HEADER("\x03vorbis", 7);
                    if (packet.compare(0, COMMENT_HEADER.size(), COMMENT_HEADER) != 0) return std::nullopt;
                    return LoopStartIn(std::string_view(packet).substr(COMMENT_HEADER.size()));
                }
                ++packetIndex;
                packet.clear();
            }
        }
        at = body;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> ReadLoopStartComment(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view file(reinterpret_cast<const char*>(bytes), size);
    if (file.substr(0, 4) == "fLaC") return FromFlac(file);
    if (file.substr(0, 4) == "OggS") return FromOgg(file);
    return std::nullopt;
}

}  // namespace nalodec
