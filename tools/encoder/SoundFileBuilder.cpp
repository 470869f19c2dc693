/*
 * Puts a header in front of encoded data to make a complete sound file. BuildSoundFile checks the
 * size, has DescribeStream derive the descriptor from the layout and the data length, then has
 * HeaderBytes write it in the form the file kind needs.
 */
#include "tools/encoder/SoundFileBuilder.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace nalodec {

sound::StreamDescriptor DescribeStream(const StreamLayout& layout, std::uint32_t dataBytes) {
    sound::StreamDescriptor d{};
    // Other kinds keep the zeroed magic from the initialiser.
    if (layout.kind == sound::SoundFileKind::SeWave) std::memcpy(d.magic, "SeWave\0\0", 8);
    d.dataOffset = sound::STREAM_DESCRIPTOR_BYTES;
    // One past the last data byte, counted from the start of the file. The sum wraps unless
    // dataBytes leaves room for the header, which BuildSoundFile checks beforehand.
    d.dataLimit = sound::STREAM_DESCRIPTOR_BYTES + dataBytes;
    d.codec = layout.codec;
    d.blockCount = layout.blockCount;
    d.loopStart = layout.loopStart;
    d.sampleRate = layout.sampleRate;
    d.channels = static_cast<std::uint8_t>(layout.channels);
    d.bitsPerSample = sound::BITS_PER_SAMPLE;
    d.samplesPerBlock = static_cast<std::uint8_t>(layout.samplesPerBlock);
    return d;
}

std::array<std::uint8_t, sound::STREAM_DESCRIPTOR_BYTES> HeaderBytes(sound::SoundFileKind kind,
                                                                     const sound::StreamDescriptor& d) {
    std::array<std::uint8_t, sound::STREAM_DESCRIPTOR_BYTES> bytes{};
    if (kind == sound::SoundFileKind::BgmStream) {
        sound::WriteBgmStreamHeader(d, bytes.data());
    } else {
        sound::WriteSeWaveHeader(d, bytes.data());
    }
    return bytes;
}

std::vector<std::uint8_t> BuildSoundFile(const StreamLayout& layout, const std::vector<std::uint8_t>& data) {
    // Subtracting from the limit keeps the test itself from overflowing, and passing it makes the
    // cast below lossless.
    if (data.size() > std::numeric_limits<std::uint32_t>::max() - sound::STREAM_DESCRIPTOR_BYTES)
        throw std::length_error("sound data beyond 4 GiB");
    const auto header = HeaderBytes(layout.kind, DescribeStream(layout, static_cast<std::uint32_t>(data.size())));
    std::vector<std::uint8_t> file(header.size() + data.size());
    std::copy(header.begin(), header.end(), file.begin());
    std::copy(data.begin(), data.end(), file.begin() + static_cast<std::ptrdiff_t>(header.size()));
    return file;
}

}  // namespace nalodec
