// The acceptance rules, the derived PCM format and the block-count conversions.
#include "sound/SoundDecoder.h"

#include "sound/MediaTime.h"

namespace sound {

// Tests a descriptor against an ordered list of rules and converts block counts into file bytes,
// PCM bytes and media time. Results are computed from the public descriptor at the time of the
// call and nothing is cached, so an edited field counts at once. DeriveWaveFormat checks validity
// first; the size and time conversions do not, and work with whatever the fields hold.
bool SoundDecoder::IsValid() const { return HeaderFault() == DescriptorFault::None; }

DescriptorFault SoundDecoder::HeaderFault() const {
    const StreamDescriptor& d = descriptor;
    if (d.channels < 1 || d.channels > MAX_CHANNELS) return DescriptorFault::ChannelCount;
    if (EffectiveRate() > MAX_EFFECTIVE_RATE) return DescriptorFault::RateAboveLimit;
    if (d.codec != CODEC_ADPCM && d.codec != CODEC_PCM16) return DescriptorFault::UnknownCodec;
    if (d.bitsPerSample != BITS_PER_SAMPLE) return DescriptorFault::BitsPerSample;
    // The sentinel is tested before the cast, because as unsigned it would be the largest value.
    // Other negatives turn huge too: -2 becomes 4294967294, outside any block count up to that
    // number.
    if (d.loopStart != NO_LOOP_POINT && static_cast<std::uint32_t>(d.loopStart) >= d.blockCount)
        return DescriptorFault::LoopPointOutside;
    if (d.dataOffset >= d.dataLimit) return DescriptorFault::DataOffsetNotBelowLimit;
    // Zero is even, so the parity rule below would let it through for ADPCM.
    if (d.samplesPerBlock == 0) return DescriptorFault::NoFramesPerBlock;
    if (d.codec == CODEC_ADPCM && d.samplesPerBlock % 2 != 0) return DescriptorFault::OddAdpcmFrames;
    if (d.codec == CODEC_PCM16 && d.samplesPerBlock != 1) return DescriptorFault::PcmFramesNotOne;
    return DescriptorFault::None;
}

DescriptorFault SoundDecoder::PlaybackFault() const {
    const DescriptorFault fault = HeaderFault();
    if (fault != DescriptorFault::None) return fault;
    if (descriptor.blockCount == 0) return DescriptorFault::NoBlocks;
    if (EffectiveRate() == 0) return DescriptorFault::NoRate;
    return DescriptorFault::None;
}

std::uint32_t SoundDecoder::EffectiveRate() const {
    // The sum wraps at 32 bits, so rateAdjust can lower the rate: 44100 + 0xFFFFFF9C gives 44000.
    // The mask then drops the top bit.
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
    // One byte plus half a byte per frame, rounded up. 28 ADPCM frames give 1 + 239 / 16 = 15; the
    // single PCM16 frame gives 1 + 23 / 16 = 2, exactly one sample.
    const std::uint32_t bytesPerChannel = 1u + (descriptor.samplesPerBlock * 8u + 15u) / 16u;
    return n * descriptor.channels * bytesPerChannel;
}

std::uint32_t SoundDecoder::OutputBytes(std::uint32_t n) const {
    if (descriptor.codec != CODEC_ADPCM) return FileBytes(n);
    // With 16 bits, 28 frames and 2 channels, a block becomes 2 * 28 * 2 = 112 bytes.
    return descriptor.bitsPerSample / 8u * descriptor.samplesPerBlock * descriptor.channels * n;
}

std::int64_t SoundDecoder::BlocksToMediaTime(std::uint32_t n) const {
    // A stream whose rate is 0 has no duration to give; without this it would divide by 0.
    const std::uint32_t byteRate = AverageBytesPerSecond();
    if (byteRate == 0) return 0;
    // Widened before multiplying, since 430 bytes times the unit count would already exceed 32
    // bits. The division rounds down.
    return static_cast<std::int64_t>(std::uint64_t{OutputBytes(n)} * MEDIA_UNITS_PER_SECOND / byteRate);
}

void SoundDecoder::ResetHistory() {
    for (PredictorHistory& channel : history) channel = {};
}

void SoundDecoder::Clear() {
    ResetHistory();
    // Leaves zero channels, so IsValid is false until another descriptor is set.
    descriptor = {};
}

}  // namespace sound
