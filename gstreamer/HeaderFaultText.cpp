#include "gstreamer/HeaderFaultText.h"

#include "sound/SoundDecoder.h"

namespace nalogst {
namespace {

std::string Number(std::uint64_t value) { return std::to_string(value); }

std::string DescribeFault(const sound::SoundDecoder& decoder, sound::DescriptorFault fault) {
    const sound::StreamDescriptor& d = decoder.descriptor;
    using sound::DescriptorFault;
    switch (fault) {
        case DescriptorFault::ChannelCount:
            return Number(d.channels) + " channels, not 1 to " + Number(sound::MAX_CHANNELS);
        case DescriptorFault::RateAboveLimit:
            return "sample rate " + Number(decoder.EffectiveRate()) + " Hz, above " + Number(sound::MAX_EFFECTIVE_RATE);
        case DescriptorFault::UnknownCodec: return "unknown codec " + Number(d.codec);
        case DescriptorFault::BitsPerSample:
            return Number(d.bitsPerSample) + " bits per sample, not " + Number(sound::BITS_PER_SAMPLE);
        case DescriptorFault::LoopPointOutside:
            return "loop point " + std::to_string(d.loopStart) + " outside the " + Number(d.blockCount) + " blocks";
        case DescriptorFault::DataOffsetNotBelowLimit:
            return "data offset " + Number(d.dataOffset) + " not below the data limit " + Number(d.dataLimit);
        case DescriptorFault::NoFramesPerBlock: return "0 frames per block";
        case DescriptorFault::OddAdpcmFrames:
            return Number(d.samplesPerBlock) + " frames per block, ADPCM needs an even number";
        case DescriptorFault::PcmFramesNotOne: return Number(d.samplesPerBlock) + " frames per block, PCM16 needs 1";
        case DescriptorFault::NoBlocks: return "no blocks";
        case DescriptorFault::NoRate: return "sample rate 0 Hz";
        case DescriptorFault::None: break;
    }
    return "not accepted";
}

}  // namespace

std::string DescribeHeader(const std::uint8_t* header, std::uint32_t present) {
    if (present < 4) return "too short for a sound file (" + Number(present) + " bytes)";
    const sound::SoundFileKind kind = sound::RecogniseSoundFile(header);
    if (kind == sound::SoundFileKind::None) return "not a SeWave or BGMStream file";
    const std::string name = kind == sound::SoundFileKind::SeWave ? "SeWave" : "BGMStream";
    if (present < sound::STREAM_DESCRIPTOR_BYTES)
        return "too short: the 48-byte " + name + " header is cut off after " + Number(present) + " bytes";
    sound::SoundDecoder decoder;
    if (kind == sound::SoundFileKind::SeWave) {
        decoder.LoadSeWaveHeader(header);
    } else {
        decoder.LoadBgmStreamHeader(header);
    }
    return name + " header refused: " + DescribeFault(decoder, decoder.PlaybackFault());
}

}  // namespace nalogst
