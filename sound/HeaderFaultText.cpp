/*
 * Turns a descriptor fault into a short English message, in most cases quoting the offending
 * values. The text is built from the decoder's current descriptor, so the fault must come from
 * that same descriptor, before it is cleared or reloaded, or the numbers will not match the
 * reason. DescribeRefusedHeader puts the kind's name in front of DescribeDescriptorFault's text.
 */
#include "sound/HeaderFaultText.h"

namespace sound {
namespace {

std::string Number(std::uint64_t value) { return std::to_string(value); }

}  // namespace

const char* SoundFileKindName(SoundFileKind kind) {
    switch (kind) {
        case SoundFileKind::SeWave: return "SeWave";
        case SoundFileKind::BgmStream: return "BGMStream";
        // None and values outside the enum both leave the switch and end in "none".
        case SoundFileKind::None: break;
    }
    return "none";
}

std::string DescribeDescriptorFault(const SoundDecoder& decoder, DescriptorFault fault) {
    const StreamDescriptor& d = decoder.descriptor;
    switch (fault) {
        case DescriptorFault::ChannelCount: return Number(d.channels) + " channels, not 1 to " + Number(MAX_CHANNELS);
        case DescriptorFault::RateAboveLimit:
            return "sample rate " + Number(decoder.EffectiveRate()) + " Hz, above " + Number(MAX_EFFECTIVE_RATE);
        case DescriptorFault::UnknownCodec: return "unknown codec " + Number(d.codec);
        case DescriptorFault::BitsPerSample:
            return Number(d.bitsPerSample) + " bits per sample, not " + Number(BITS_PER_SAMPLE);
        case DescriptorFault::LoopPointOutside:
            // std::to_string keeps a minus sign that Number would lose in its unsigned parameter:
            // -2 would come out as 18446744073709551614.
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

std::string DescribeRefusedHeader(SoundFileKind kind, const SoundDecoder& decoder, DescriptorFault fault) {
    // The std::string comes first because two C strings cannot be joined with +.
    return std::string(SoundFileKindName(kind)) + " header refused: " + DescribeDescriptorFault(decoder, fault);
}

}  // namespace sound
