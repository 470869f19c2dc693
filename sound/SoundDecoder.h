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

// The 48 header bytes of descriptor in each layout, its magic word first; the readers
// below give the descriptor back (a BGMStream header carries no magic, reserved3 or
// reserved4).
void WriteSeWaveHeader(const StreamDescriptor& descriptor, std::uint8_t* header);
void WriteBgmStreamHeader(const StreamDescriptor& descriptor, std::uint8_t* header);

// Why a descriptor is refused: the first rule it breaks, in the order they are tested.
enum class DescriptorFault {
    None,
    ChannelCount,      // channels outside 1 to MAX_CHANNELS
    RateAboveLimit,    // effective rate above MAX_EFFECTIVE_RATE
    UnknownCodec,      // neither CODEC_ADPCM nor CODEC_PCM16
    BitsPerSample,     // not BITS_PER_SAMPLE
    LoopPointOutside,  // loopStart neither NO_LOOP_POINT nor below blockCount
    DataOffsetNotBelowLimit,
    NoFramesPerBlock,  // samplesPerBlock 0
    OddAdpcmFrames,    // ADPCM needs an even samplesPerBlock
    PcmFramesNotOne,   // PCM16 needs samplesPerBlock 1
    // A valid descriptor that still cannot be played: nothing to time or position.
    NoBlocks,
    NoRate,  // effective rate 0
};

class SoundDecoder {
public:
    StreamDescriptor descriptor{};
    PredictorHistory history[MAX_CHANNELS]{};

    bool IsValid() const;                 // HeaderFault() is None
    DescriptorFault HeaderFault() const;  // the acceptance rules only
    // HeaderFault, then what playing needs beyond it: at least one block and a rate.
    DescriptorFault PlaybackFault() const;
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
