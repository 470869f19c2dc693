/*
 * Turns a stream's first bytes into a refusal text, testing length, then kind, then the header
 * fields through a temporary decoder.
 */
#include "gstreamer/HeaderFaultText.h"

#include "sound/HeaderFaultText.h"

namespace nalogst {
namespace {

std::string Number(std::uint64_t value) { return std::to_string(value); }

}  // namespace

std::string DescribeHeader(const std::uint8_t* header, std::uint32_t present) {
    // The recogniser gets no length, so the count is checked first.
    if (present < 4) return "too short for a sound file (" + Number(present) + " bytes)";
    const sound::SoundFileKind kind = sound::RecogniseSoundFile(header);
    if (kind == sound::SoundFileKind::None) return "not a SeWave or BGMStream file";
    const std::string name = sound::SoundFileKindName(kind);
    // The loaders below also take only a pointer; with 47 bytes the function returns here, with 48
    // it goes on.
    if (present < sound::STREAM_DESCRIPTOR_BYTES)
        return "too short: the 48-byte " + name + " header is cut off after " + Number(present) + " bytes";
    sound::SoundDecoder decoder;
    if (kind == sound::SoundFileKind::SeWave) {
        decoder.LoadSeWaveHeader(header);
    } else {
        decoder.LoadBgmStreamHeader(header);
    }
    return sound::DescribeRefusedHeader(kind, decoder, decoder.PlaybackFault());
}

}  // namespace nalogst
