/*
 * Builds a complete sound file in memory, a 48-byte header followed by the data unchanged. The
 * layout first becomes a stream descriptor, whichever kind of file is wanted, and the descriptor
 * is then written out in that kind's own field order. The size check has to come first, because
 * the descriptor holds sizes in 32 bits.
 */
#include "tools/SoundFileBuilder.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace nalodec {
namespace {

// Stores the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void PutU32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

sound::StreamDescriptor DescribeStream(const StreamLayout& layout, std::uint32_t dataBytes) {
    sound::StreamDescriptor d{};
    // For the other kinds the magic stays zero here; HeaderBytes writes the BGMStream one itself.
    if (layout.kind == sound::SoundFileKind::SeWave) std::memcpy(d.magic, "SeWave\0\0", 8);
    d.dataOffset = sound::STREAM_DESCRIPTOR_BYTES;
    d.dataLimit = sound::STREAM_DESCRIPTOR_BYTES + dataBytes;
    d.codec = layout.codec;
    d.blockCount = layout.blockCount;
    d.loopStart = layout.loopStart;
    d.sampleRate = layout.sampleRate;
    d.channels = static_cast<std::uint8_t>(layout.channels);
    d.bitsPerSample = 16;
    d.samplesPerBlock = static_cast<std::uint8_t>(layout.samplesPerBlock);
    return d;
}

std::array<std::uint8_t, sound::STREAM_DESCRIPTOR_BYTES> HeaderBytes(sound::SoundFileKind kind,
                                                                     const sound::StreamDescriptor& d) {
    std::array<std::uint8_t, sound::STREAM_DESCRIPTOR_BYTES> bytes{};
    if (kind != sound::SoundFileKind::BgmStream) {
        d.ToBytes(bytes.data());
        return bytes;
    }
    // Nine letters and three zeros fill bytes 0 to 11, so the 32-bit fields start at 12 and the
    // four single bytes at 44.
    std::memcpy(bytes.data(), "BGMStream\0\0\0", 12);
    PutU32(&bytes[12], d.codec);
    PutU32(&bytes[16], d.dataLimit);
    PutU32(&bytes[20], d.reserved1);
    PutU32(&bytes[24], d.blockCount);
    PutU32(&bytes[28], static_cast<std::uint32_t>(d.loopStart));
    PutU32(&bytes[32], d.sampleRate);
    PutU32(&bytes[36], d.rateAdjust);
    PutU32(&bytes[40], d.dataOffset);
    bytes[44] = d.reserved2;
    bytes[45] = d.bitsPerSample;
    bytes[46] = d.channels;
    bytes[47] = d.samplesPerBlock;
    return bytes;
}

std::vector<std::uint8_t> BuildSoundFile(const StreamLayout& layout, const std::vector<std::uint8_t>& data) {
    // Subtracting from the limit cannot wrap, as adding to the size could. It also keeps
    // dataLimit, header plus data, within 32 bits.
    if (data.size() > std::numeric_limits<std::uint32_t>::max() - sound::STREAM_DESCRIPTOR_BYTES)
        throw std::length_error("sound data beyond 4 GiB");
    const auto header = HeaderBytes(layout.kind, DescribeStream(layout, static_cast<std::uint32_t>(data.size())));
    std::vector<std::uint8_t> file(header.size() + data.size());
    std::copy(header.begin(), header.end(), file.begin());
    std::copy(data.begin(), data.end(), file.begin() + static_cast<std::ptrdiff_t>(header.size()));
    return file;
}

}  // namespace nalodec
