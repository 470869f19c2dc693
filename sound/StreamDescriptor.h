// The 48-byte description of one sound stream, laid out like the SeWave header.
#pragma once

#include <cstdint>

namespace sound {

inline constexpr std::uint32_t CODEC_ADPCM = 0;
inline constexpr std::uint32_t CODEC_PCM16 = 1;
inline constexpr std::uint32_t STREAM_DESCRIPTOR_BYTES = 48;
inline constexpr std::uint32_t MAX_CHANNELS = 6;
inline constexpr std::uint32_t MAX_EFFECTIVE_RATE = 100000;  // Hz
inline constexpr std::uint8_t BITS_PER_SAMPLE = 16;          // both codecs
inline constexpr std::int32_t NO_LOOP_POINT = -1;            // loopStart of a stream without one

// Fields in file order. The record is read from and written to its 48 file bytes
// explicitly (little-endian), so the host's byte order never matters.
struct StreamDescriptor {
    std::uint8_t magic[8];
    std::uint32_t dataLimit;
    std::uint32_t codec;
    std::uint32_t reserved1;
    std::uint32_t blockCount;
    std::int32_t loopStart;
    std::uint32_t sampleRate;
    std::uint32_t rateAdjust;
    std::uint32_t dataOffset;
    std::uint8_t reserved2;
    std::uint8_t reserved3;
    std::uint8_t channels;
    std::uint8_t bitsPerSample;
    std::uint8_t samplesPerBlock;
    std::uint8_t reserved4[3];

    static StreamDescriptor FromBytes(const std::uint8_t* bytes);  // 48 bytes, SeWave layout
    void ToBytes(std::uint8_t* bytes) const;                       // 48 bytes, SeWave layout

    bool operator==(const StreamDescriptor&) const = default;
};
static_assert(sizeof(StreamDescriptor) == STREAM_DESCRIPTOR_BYTES, "the descriptor is the 48-byte header");

// The 18-byte PCM format record (WAVEFORMATEX's layout and field names).
#pragma pack(push, 2)
struct WaveFormat {
    std::uint16_t wFormatTag;
    std::uint16_t nChannels;
    std::uint32_t nSamplesPerSec;
    std::uint32_t nAvgBytesPerSec;
    std::uint16_t nBlockAlign;
    std::uint16_t wBitsPerSample;
    std::uint16_t cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WaveFormat) == 18, "WAVEFORMATEX is 18 bytes");

}  // namespace sound
