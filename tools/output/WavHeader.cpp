/*
 * Builds the bytes of a WAV file that come before its samples, ending with the data chunk's tag
 * and size. The plain form is RIFF with 32-bit sizes; the other is RF64, whose ds64 chunk holds
 * the sizes in 64 bits. Both need the final frame count and place the caller's extra chunks
 * between the format and the data.
 */
#include "tools/output/WavHeader.h"

#include <initializer_list>

#include "tools/output/LittleEndianBytes.h"

namespace nalodec {
namespace {

constexpr std::uint32_t FORMAT_PCM = 1;
constexpr std::uint32_t FORMAT_EXTENSIBLE = 0xFFFE;
constexpr std::uint32_t PLAIN_FMT_BYTES = 16;
constexpr std::uint32_t EXTENSIBLE_FMT_BYTES = 40;
constexpr std::uint32_t DS64_BYTES = 28;
// Stands in RF64's 32-bit size fields to say that the real size is in ds64.
constexpr std::uint32_t UNKNOWN_32 = 0xFFFFFFFF;
constexpr std::uint32_t BITS = 16;

// The speaker layouts libsndfile names for the usual channel counts; none for the rest.
std::uint32_t ChannelMask(unsigned channels) {
    // Each bit is one speaker: 0x3 is front left and right, 0x33 adds the back pair, and 0x3F is
    // 5.1.
    switch (channels) {
        case 1: return 0x4;
        case 2: return 0x3;
        case 4: return 0x33;
        case 6: return 0x3F;
        default: return 0;
    }
}

void FormatFields(LittleEndianBytes& header, std::uint32_t tag, unsigned channels, std::uint32_t sampleRate) {
    // Bytes in one frame: stereo gives 4, and at 48000 Hz a byte rate of 192000.
    const std::uint32_t blockAlign = 2 * channels;
    header.U16(tag);
    header.U16(channels);
    header.U32(sampleRate);
    header.U32(sampleRate * blockAlign);
    header.U16(blockAlign);
    header.U16(BITS);
}

}  // namespace

// moreChunks goes in unchanged, so it must be whole chunks with their own tags and sizes.
std::vector<std::uint8_t> WavHeaderBytes(WavContainer container, unsigned channels, std::uint32_t sampleRate,
                                         std::uint64_t frames, std::span<const std::uint8_t> moreChunks) {
    // Always even, so the data chunk needs no padding byte.
    const std::uint64_t dataBytes = frames * 2 * channels;
    LittleEndianBytes header;
    if (container == WavContainer::Plain) {
        header.Tag("RIFF");
        // Counts everything after this field: 36 bytes plus the data when there are no extra
        // chunks. The sum must fit in 32 bits, as the cast keeps no more.
        header.U32(static_cast<std::uint32_t>(4 + 8 + PLAIN_FMT_BYTES + moreChunks.size() + 8 + dataBytes));
        header.Tag("WAVE");
        header.Tag("fmt ");
        header.U32(PLAIN_FMT_BYTES);
        FormatFields(header, FORMAT_PCM, channels, sampleRate);
        header.Bytes(moreChunks);
        header.Tag("data");
        header.U32(static_cast<std::uint32_t>(dataBytes));
        return header.Take();
    }
    // Comes to 104 without extra chunks. With 100 stereo frames, 400 bytes of data, the RIFF size
    // below is 496, as it leaves out the first eight bytes.
    const std::uint64_t headerBytes = 12 + 8 + DS64_BYTES + 8 + EXTENSIBLE_FMT_BYTES + moreChunks.size() + 8;
    header.Tag("RF64");
    header.U32(UNKNOWN_32);
    header.Tag("WAVE");
    header.Tag("ds64");
    header.U32(DS64_BYTES);
    header.U64(headerBytes + dataBytes - 8);  // the RIFF size
    header.U64(dataBytes);
    header.U64(frames);
    header.U32(0);  // no table of other chunks' sizes
    header.Tag("fmt ");
    header.U32(EXTENSIBLE_FMT_BYTES);
    FormatFields(header, FORMAT_EXTENSIBLE, channels, sampleRate);
    // Valid bits, channel mask and sub-format take 2, 4 and 16 bytes.
    header.U16(22);    // the extension's size
    header.U16(BITS);  // valid bits
    header.U32(ChannelMask(channels));
    // The sub-format: PCM's GUID.
    header.U32(FORMAT_PCM);
    header.U16(0x0000);
    header.U16(0x0010);
    for (const std::uint8_t byte : {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}) header.Byte(byte);
    header.Bytes(moreChunks);
    header.Tag("data");
    header.U32(UNKNOWN_32);
    return header.Take();
}

}  // namespace nalodec
