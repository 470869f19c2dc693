// The acceptance rules, the derived PCM format and the block-count conversions.
#include "sound/SoundDecoder.h"

namespace sound {

namespace {

constexpr std::uint32_t MAX_EFFECTIVE_RATE = 100000;
constexpr std::int32_t NO_LOOP = -1;
constexpr std::uint64_t MEDIA_UNITS_PER_SECOND = 10'000'000;

}  // namespace

bool SoundDecoder::IsValid() const {
    const StreamDescriptor& d = descriptor;
    if (d.channels < 1 || d.channels > MAX_CHANNELS) return false;
    if (EffectiveRate() > MAX_EFFECTIVE_RATE) return false;
    if (d.codec != CODEC_ADPCM && d.codec != CODEC_PCM16) return false;
    if (d.bitsPerSample != 16) return false;
    if (d.loopStart != NO_LOOP && static_cast<std::uint32_t>(d.loopStart) >= d.blockCount) return false;
    if (d.dataOffset >= d.dataLimit) return false;
    if (d.samplesPerBlock == 0) return false;
    if (d.codec == CODEC_ADPCM) return d.samplesPerBlock % 2 == 0;
    return d.samplesPerBlock == 1;
}

std::uint32_t SoundDecoder::EffectiveRate() const {
    return (descriptor.sampleRate + descriptor.rateAdjust) & 0x7FFFFFFFu;
}

std::uint32_t SoundDecoder::AverageBytesPerSecond() const {
    const std::uint32_t blockAlign = descriptor.bitsPerSample * descriptor.channels / 8u;
    return blockAlign * EffectiveRate();
}

bool SoundDecoder::DeriveWaveFormat(WaveFormat& format) const {
    if (!IsValid()) return false;
    format.wFormatTag = 1;  // WAVE_FORMAT_PCM
    format.nChannels = descriptor.channels;
    format.nSamplesPerSec = EffectiveRate();
    format.nBlockAlign = static_cast<std::uint16_t>(descriptor.bitsPerSample * descriptor.channels / 8u);
    format.nAvgBytesPerSec = AverageBytesPerSecond();
    format.wBitsPerSample = descriptor.bitsPerSample;
    format.cbSize = 0;
    return true;
}

std::uint32_t SoundDecoder::FileBytes(std::uint32_t n) const {
    const std::uint32_t bytesPerChannel = 1u + (descriptor.samplesPerBlock * 8u + 15u) / 16u;
    return n * descriptor.channels * bytesPerChannel;
}

std::uint32_t SoundDecoder::OutputBytes(std::uint32_t n) const {
    if (descriptor.codec != CODEC_ADPCM) return FileBytes(n);
    return descriptor.bitsPerSample / 8u * descriptor.samplesPerBlock * descriptor.channels * n;
}

std::int64_t SoundDecoder::BlocksToMediaTime(std::uint32_t n) const {
    // A stream whose rate is 0 has no duration to give; without this it would divide by 0.
    const std::uint32_t byteRate = AverageBytesPerSecond();
    if (byteRate == 0) return 0;
    return static_cast<std::int64_t>(std::uint64_t{OutputBytes(n)} * MEDIA_UNITS_PER_SECOND / byteRate);
}

void SoundDecoder::ResetHistory() {
    for (PredictorHistory& channel : history) channel = {};
}

void SoundDecoder::Clear() {
    ResetHistory();
    descriptor = {};
}

}  // namespace sound
