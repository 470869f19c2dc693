/*
 * Turns the first 48 bytes of a source into a loaded decoder and two byte counts, or throws a
 * ToolError that names the path. The checks run from coarse to fine: the read, the length needed
 * to tell the kind, the kind, the whole header, then the decoder's own rules. The message
 * therefore fits the first thing found wrong.
 */
#include "tools/input/SoundFileProbe.h"

#include <algorithm>

#include "sound/HeaderFaultText.h"
#include "sound/MediaTime.h"
#include "tools/base/ToolError.h"

namespace nalodec {
namespace {

// Decides between two messages: a 3-byte file is too short, one of 4 wrong bytes is not a sound
// file.
inline constexpr std::uint32_t RECOGNITION_BYTES = 4;

std::string Number(std::uint64_t value) { return std::to_string(value); }

}  // namespace

// Blocks outside ADPCM count as one frame each; 100 ADPCM blocks of 128 samples are 12,800 frames.
std::int64_t BlocksDuration(const sound::SoundDecoder& decoder, std::uint64_t blocks) {
    const std::uint64_t framesPerBlock =
        decoder.descriptor.codec == sound::CODEC_ADPCM ? decoder.descriptor.samplesPerBlock : 1;
    return sound::FramesToMediaTime(blocks * framesPerBlock, decoder.EffectiveRate());
}

const char* CodecName(std::uint32_t codec) {
    return codec == sound::CODEC_ADPCM ? "ADPCM" : codec == sound::CODEC_PCM16 ? "PCM16" : "unknown";
}

ProbedStream ProbeSoundFile(ByteSource& reader, const std::string& path) {
    std::uint8_t header[sound::STREAM_DESCRIPTOR_BYTES] = {};
    const engine::Result read = reader.SyncRead(0, sound::STREAM_DESCRIPTOR_BYTES, header);
    if (engine::Failed(read)) throw ToolError(DescribeFileFault(path, "cannot read", reader.LastError()));

    if (reader.Size() < RECOGNITION_BYTES)
        throw ToolError(DescribeFileFault(path, "too short for a sound file (" + Number(reader.Size()) + " bytes)"));
    ProbedStream probed;
    probed.kind = sound::RecogniseSoundFile(header);
    if (probed.kind == sound::SoundFileKind::None)
        throw ToolError(DescribeFileFault(path, "not a SeWave or BGMStream file"));
    // A 20-byte file can pass recognition; the rest of header is then only the zeros it was set
    // to, so loading it would judge fields the file does not have.
    if (reader.Size() < sound::STREAM_DESCRIPTOR_BYTES)
        throw ToolError(DescribeFileFault(
            path, "too short: the 48-byte header is cut off after " + Number(reader.Size()) + " bytes"));

    sound::SoundDecoder& decoder = probed.decoder;
    const bool loaded = probed.kind == sound::SoundFileKind::SeWave ? decoder.LoadSeWaveHeader(header)
                                                                    : decoder.LoadBgmStreamHeader(header);
    // The playback rules, as the decoder applies them: a bad header, or one with nothing to play.
    const sound::DescriptorFault fault = decoder.PlaybackFault();
    if (!loaded || fault != sound::DescriptorFault::None)
        throw ToolError(DescribeFileFault(path, sound::DescribeRefusedHeader(probed.kind, decoder, fault)));

    // Bytes after the declared sound data do not count as present, and a file that ends at or
    // before the data offset has 0.
    probed.dataBytes = static_cast<std::uint64_t>(decoder.FileBytes(1)) * decoder.descriptor.blockCount;
    const std::uint64_t offset = decoder.descriptor.dataOffset;
    probed.presentBytes = reader.Size() > offset ? std::min(reader.Size() - offset, probed.dataBytes) : 0;
    return probed;
}

}  // namespace nalodec
