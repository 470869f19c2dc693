/*
 * Opens a sound file's header, decides which of two kinds it is and loads it into a decoder, or
 * throws a ToolError that says why not. ProbeSoundFile works from the general to the particular:
 * readable, long enough to recognise, known kind, whole header, accepted header, playable stream.
 * DescribeHeaderFault words a refusal from the descriptor. The result also holds the data size the
 * header claims and the part the file really has, which callers compare to detect truncation.
 */
#include "tools/SoundFileProbe.h"

#include <algorithm>

#include "tools/ToolError.h"

namespace nalodec {
namespace {

inline constexpr std::uint32_t RECOGNITION_BYTES = 4;

std::string Number(std::uint64_t value) { return std::to_string(value); }

}  // namespace

// Length of the given blocks in 100-ns units, or 0 at a rate of 0, which could not be divided by.
std::int64_t BlocksDuration(const sound::SoundDecoder& decoder, std::uint64_t blocks) {
    const std::uint64_t rate = decoder.EffectiveRate();
    if (rate == 0) return 0;
    const std::uint64_t framesPerBlock = decoder.descriptor.codec == sound::CODEC_ADPCM ? decoder.descriptor.samplesPerBlock : 1;
    const std::uint64_t frames = blocks * framesPerBlock;
    constexpr std::uint64_t UNITS_PER_SECOND = 10000000;
    // Whole seconds and the remainder are converted apart, so a long stream's frame count is not
    // multiplied by ten million before the division. 66150 frames at 44100 Hz give 10000000 for
    // the one whole second plus 22050 * 10000000 / 44100 = 5000000, so 1.5 seconds.
    return static_cast<std::int64_t>(frames / rate * UNITS_PER_SECOND + frames % rate * UNITS_PER_SECOND / rate);
}

const char* KindName(sound::SoundFileKind kind) {
    switch (kind) {
        case sound::SoundFileKind::SeWave: return "SeWave";
        case sound::SoundFileKind::BgmStream: return "BGMStream";
        case sound::SoundFileKind::None: break;
    }
    return "none";
}

const char* CodecName(std::uint32_t codec) {
    return codec == sound::CODEC_ADPCM ? "ADPCM" : codec == sound::CODEC_PCM16 ? "PCM16" : "unknown";
}

// Returns the first fault found, in the order of the checks, and "not accepted" when none of them
// matches.
std::string DescribeHeaderFault(const sound::StreamDescriptor& d, std::uint32_t effectiveRate) {
    if (d.channels < 1 || d.channels > sound::MAX_CHANNELS)
        return Number(d.channels) + " channels, not 1 to 6";
    if (effectiveRate > 100000) return "sample rate " + Number(effectiveRate) + " Hz, above 100000";
    if (d.codec != sound::CODEC_ADPCM && d.codec != sound::CODEC_PCM16) return "unknown codec " + Number(d.codec);
    if (d.bitsPerSample != 16) return Number(d.bitsPerSample) + " bits per sample, not 16";
    // The cast turns a negative value other than -1 into a huge block number: -2 is compared as
    // 4294967294. The message still shows the signed value.
    if (d.loopStart != -1 && static_cast<std::uint32_t>(d.loopStart) >= d.blockCount)
        return "loop point " + std::to_string(d.loopStart) + " outside the " + Number(d.blockCount) + " blocks";
    if (d.dataOffset >= d.dataLimit)
        return "data offset " + Number(d.dataOffset) + " not below the data limit " + Number(d.dataLimit);
    if (d.samplesPerBlock == 0) return "0 frames per block";
    if (d.codec == sound::CODEC_ADPCM && d.samplesPerBlock % 2 != 0)
        return Number(d.samplesPerBlock) + " frames per block, ADPCM needs an even number";
    if (d.codec == sound::CODEC_PCM16 && d.samplesPerBlock != 1)
        return Number(d.samplesPerBlock) + " frames per block, PCM16 needs 1";
    return "not accepted";
}

ProbedStream ProbeSoundFile(FileReader& reader, const std::string& path) {
    std::uint8_t header[sound::STREAM_DESCRIPTOR_BYTES] = {};
    const engine::Result read = reader.SyncRead(0, sound::STREAM_DESCRIPTOR_BYTES, header);
    if (engine::Failed(read)) throw ToolError(DescribeFileFault(path, "cannot read", reader.LastError()));

    // Length is judged twice. Under 4 bytes the kind cannot be told, but from 4 to 47 bytes the
    // kind is checked first, so a short file of another sort is reported as such and not as a
    // cut-off header.
    if (reader.Size() < RECOGNITION_BYTES)
        throw ToolError(DescribeFileFault(path, "too short for a sound file (" + Number(reader.Size()) + " bytes)"));
    ProbedStream probed;
    probed.kind = sound::RecogniseSoundFile(header);
    if (probed.kind == sound::SoundFileKind::None)
        throw ToolError(DescribeFileFault(path, "not a SeWave or BGMStream file"));
    if (reader.Size() < sound::STREAM_DESCRIPTOR_BYTES)
        throw ToolError(DescribeFileFault(path, "too short: the 48-byte header is cut off after " +
                                                    Number(reader.Size()) + " bytes"));

    sound::SoundDecoder& decoder = probed.decoder;
    const bool loaded = probed.kind == sound::SoundFileKind::SeWave ? decoder.LoadSeWaveHeader(header)
                                                                    : decoder.LoadBgmStreamHeader(header);
    if (!loaded)
        throw ToolError(DescribeFileFault(path, std::string(KindName(probed.kind)) + " header refused: " +
                                                    DescribeHeaderFault(decoder.descriptor, decoder.EffectiveRate())));
    // Streams the decoder refuses to play although their headers pass.
    if (decoder.descriptor.blockCount == 0)
        throw ToolError(DescribeFileFault(path, std::string(KindName(probed.kind)) + " header refused: no blocks"));
    if (decoder.EffectiveRate() == 0)
        throw ToolError(DescribeFileFault(path, std::string(KindName(probed.kind)) + " header refused: sample rate 0 Hz"));

    // Widened before multiplying, so a large block count does not overflow 32 bits.
    probed.dataBytes = static_cast<std::uint64_t>(decoder.FileBytes(1)) * decoder.descriptor.blockCount;
    const std::uint64_t offset = decoder.descriptor.dataOffset;
    // The size comparison guards the unsigned subtraction, and min leaves out bytes after the
    // sound data. A 1000-byte file with offset 48 and 2000 claimed bytes has 952 present.
    probed.presentBytes = reader.Size() > offset ? std::min(reader.Size() - offset, probed.dataBytes) : 0;
    return probed;
}

}  // namespace nalodec
