// Lays a stream out as a SeWave or BGMStream file: the 48-byte header, then the sound data.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sound/SoundDecoder.h"

namespace nalodec {

struct StreamLayout {
    sound::SoundFileKind kind = sound::SoundFileKind::SeWave;
    std::uint32_t codec = sound::CODEC_ADPCM;
    unsigned channels = 2;
    std::uint32_t sampleRate = 22050;
    unsigned samplesPerBlock = 28;  // 1 for PCM16
    std::uint32_t blockCount = 0;
    std::int32_t loopStart = sound::NO_LOOP_POINT;
};

// The descriptor of a file with its sound data right behind the header and dataLimit
// at the end of the file.
sound::StreamDescriptor DescribeStream(const StreamLayout& layout, std::uint32_t dataBytes);

// The 48 header bytes of descriptor in the layout of kind (BgmStream, or else SeWave).
std::array<std::uint8_t, sound::STREAM_DESCRIPTOR_BYTES> HeaderBytes(sound::SoundFileKind kind,
                                                                     const sound::StreamDescriptor& descriptor);

// Header and sound data; throws std::length_error past 32-bit file offsets.
std::vector<std::uint8_t> BuildSoundFile(const StreamLayout& layout, const std::vector<std::uint8_t>& data);

}  // namespace nalodec
