// A stream descriptor together with the per-channel predictor history.
#pragma once

#include <cstdint>

#include "StreamDescriptor.h"

namespace sound {

struct PredictorHistory {
    std::int32_t prev1;  // most recent decoded value, all 32 bits
    std::int32_t prev2;  // the value before it

    bool operator==(const PredictorHistory&) const = default;
};

enum class SoundFileKind { None, SeWave, BgmStream };

// Kind of a file from its first 4 bytes.
SoundFileKind RecogniseSoundFile(const std::uint8_t* first4);

class SoundDecoder {
public:
    StreamDescriptor descriptor{};
    PredictorHistory history[MAX_CHANNELS]{};

    bool IsValid() const;
    std::uint32_t EffectiveRate() const;
    bool DeriveWaveFormat(WaveFormat& format) const;
    std::uint32_t AverageBytesPerSecond() const;  // nAvgBytesPerSec of the derived format
    std::uint32_t FileBytes(std::uint32_t n) const;
    std::uint32_t OutputBytes(std::uint32_t n) const;
    std::int64_t BlocksToMediaTime(std::uint32_t n) const;  // 0 when the byte rate is 0
    void ResetHistory();
    void Clear();

    // Each takes 48 header bytes; true when loaded and valid.
    bool LoadSeWaveHeader(const std::uint8_t* header);
    bool LoadBgmStreamHeader(const std::uint8_t* header);

    // n whole blocks from source (FileBytes(n) bytes) into destination
    // (OutputBytes(n) bytes of little-endian 16-bit PCM). n <= 0 does nothing.
    // ADPCM whose blocks would not fit those sizes decodes nothing: a channel count outside
    // 1..6 (no history entry), an odd samplesPerBlock (the last code has no frame) or a
    // bitsPerSample other than 16.
    void DecodeBlocks(std::int32_t n, const std::uint8_t* source, std::uint8_t* destination);
};

}  // namespace sound
