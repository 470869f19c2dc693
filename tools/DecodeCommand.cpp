/*
 * Decodes one sound file into a WAV or FLAC file. RunDecode checks the options, probes the input
 * and connects the playback engine to it, then pulls one buffer after another until the engine has
 * no more or the frame limit is used up. Each buffer is turned into 16-bit samples, cut to the
 * limit and handed to the writer. The output is committed only after the writer has closed, so a
 * failure on the way throws before the file gets its final name.
 */
#include <cmath>
#include <limits>
#include <vector>

#include "engine/PlaybackEngine.h"
#include "sound/ByteOrder.h"
#include "sound/MediaTime.h"
#include "tools/AtomicOutputFile.h"
#include "tools/AudioFiles.h"
#include "tools/Commands.h"
#include "tools/MemorySample.h"
#include "tools/OutputTarget.h"
#include "tools/SoundFileProbe.h"
#include "tools/TimeText.h"
#include "tools/TruncatedStream.h"
#include "tools/UsageError.h"

namespace nalodec {
namespace {

// Nothing seeks: the tool pulls buffers itself, holds the duration and sets no stop.
class ToolEngineHost final : public engine::EngineHost {
public:
    void SetStreamDuration(engine::MediaTime duration) override { m_Duration = duration; }
    engine::MediaTime GetStreamDuration() override { return m_Duration; }
    engine::MediaTime GetStopPosition() override { return engine::PlaybackEngine::NO_STOP; }

private:
    engine::MediaTime m_Duration = 0;
};

// Keeps the later conversion to frames in range: even at the highest 32-bit sample rate, 1e9
// seconds is about 4.3e18 frames, below the 9.2e18 that llround can return.
inline constexpr double MAX_DURATION_SECONDS = 1e9;

// The options after checking. When forceLoop is set, durationSeconds is set too; ReadRequest
// refuses the one without the other.
struct DecodeRequest {
    std::string input;
    std::string output;
    std::int32_t loopCount = 0;
    bool forceLoop = false;
    std::optional<double> durationSeconds;
    bool overwrite = false;
    bool allowTruncated = false;
};

DecodeRequest ReadRequest(const ParsedOptions& options) {
    const char* name = DECODE_COMMAND.name;
    DecodeRequest request;
    if (options.positional.size() != 1) throw UsageError(name, "give one FILE");
    request.input = options.positional[0];
    if (!options.Has("output")) throw UsageError(name, "give the output file with -o OUT");
    request.output = *options.Value("output");

    if (const auto text = options.Value("loop-count")) {
        // The bounds are those of the 32-bit field, so the cast below cannot change the number.
        // Negative counts are accepted and passed on to the engine.
        const auto count = ParseInteger(*text, std::numeric_limits<std::int32_t>::min(),
                                        std::numeric_limits<std::int32_t>::max());
        if (!count) throw UsageError(name, "--loop-count needs a whole number, not '" + *text + "'");
        request.loopCount = static_cast<std::int32_t>(*count);
    }
    request.forceLoop = options.Has("force-loop");
    if (const auto text = options.Value("duration")) {
        const auto seconds = ParseSeconds(*text);
        if (!seconds || *seconds <= 0 || *seconds > MAX_DURATION_SECONDS)
            throw UsageError(name, "--duration needs a positive number of seconds, not '" + *text + "'");
        request.durationSeconds = seconds;
    }
    // Without a duration the frame limit is the largest 64-bit number, so a forced loop would have
    // nothing to stop it.
    if (request.forceLoop && !request.durationSeconds)
        throw UsageError(name, "--force-loop repeats without end and needs --duration SECONDS");
    request.overwrite = options.Has("overwrite");
    request.allowTruncated = options.Has("allow-truncated");
    return request;
}

// count is in samples, so 2 * count bytes are read. The caller passes the same vector each time,
// which lets resize reuse its storage.
void ToSamples(const std::uint8_t* bytes, std::size_t count, std::vector<std::int16_t>& samples) {
    samples.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = static_cast<std::int16_t>(sound::ReadU16LE(bytes + 2 * i));
}

// The most frames the playback can give: every pass the loop settings ask for, or the
// frame limit when that comes first or the loop has no end (forced, with a loop point).
std::uint64_t PlannedFrames(const engine::PlaybackEngine& playback, bool forceLoop, std::uint64_t frameLimit) {
    const sound::StreamDescriptor& stream = playback.m_Decoder.descriptor;
    // The unsigned comparison turns a negative loopStart into a huge number, so it counts as no
    // loop point, just like one at or past blockCount. The playback is then finite even when
    // forced, and is counted in blocks below.
    if (forceLoop && static_cast<std::uint32_t>(stream.loopStart) < stream.blockCount) return frameLimit;
    // A frame is 2 bytes for each channel: a stereo block that decodes to 1024 bytes holds 1024 /
    // 4 = 256 frames.
    const std::uint64_t framesPerBlock = playback.m_Decoder.OutputBytes(1) / (2u * playback.m_wfxOutput.nChannels);
    return std::min(frameLimit, playback.TotalBlocks() * framesPerBlock);
}

}  // namespace

const CommandSpec DECODE_COMMAND{
    "decode",
    "FILE -o OUT [options]",
    "Play a SeWave or BGMStream file through the decoder's playback engine, a quarter\n"
    "second at a time, looping as the filter would, into OUT (.wav or .flac, 16-bit).",
    {
        {"output", 'o', "OUT", "the audio file to write; its extension picks the format"},
        {"loop-count", 0, "N", "extra passes through the loop section (default 0)"},
        {"force-loop", 0, nullptr, "repeat the loop section without end (needs --duration)"},
        {"duration", 0, "SECONDS", "stop after this much audio"},
        {"overwrite", 'y', nullptr, "replace OUT if it exists"},
        {"allow-truncated", 0, nullptr, "decode the whole blocks of a file cut off before the end its header claims"},
    }};

int RunDecode(std::span<const std::string> arguments, std::ostream& out, std::ostream& warnings) {
    const ParsedOptions options = ParseOptions(DECODE_COMMAND, arguments);
    // Help has to be answered before ReadRequest, which would complain about the missing FILE. An
    // unknown or repeated option has already thrown by now, even beside --help.
    if (options.Has("help")) {
        out << HelpText(DECODE_COMMAND);
        return 0;
    }
    const DecodeRequest request = ReadRequest(options);
    // The output's format and target are settled before the input is opened, so a bad output name
    // is reported without any decoding.
    const AudioFormat format = AudioFormatForPath(request.output);
    const OutputTarget target = ChooseOutputTarget(request.output, {&request.input, 1}, request.overwrite);

    FileReader reader(request.input);
    const ProbedStream probed = ProbeSoundFile(reader, request.input);
    PresentBlocksHeaderReader header(reader, probed, request.input, request.allowTruncated, warnings);

    // The options stand where the filter reads the stored settings.
    const settings::LoopSettings loop{request.loopCount, request.forceLoop};
    // The host, the header and the loop settings are declared before playback, which is given
    // access to them; being destroyed in reverse order, they outlive it.
    ToolEngineHost host;
    engine::PlaybackEngine playback(host);
    if (engine::Failed(playback.ConnectStream(&header, [&loop] { return loop; })))
        throw ToolError(DescribeFileFault(request.input, "the decoder refused the stream"));

    const unsigned channels = playback.m_wfxOutput.nChannels;
    const std::uint32_t rate = playback.m_wfxOutput.nSamplesPerSec;
    // Without --duration the limit is practically endless, and the engine alone decides when to
    // stop. With it, 1.5 seconds at 48000 Hz gives 72000 frames.
    std::uint64_t framesLeft = std::numeric_limits<std::uint64_t>::max();
    if (request.durationSeconds) framesLeft = static_cast<std::uint64_t>(std::llround(*request.durationSeconds * rate));

    // The output is created only once the engine has accepted the stream, so a refused input never
    // gets this far. The writer refers to output and must be declared after it, so that it is
    // destroyed first.
    AtomicOutputFile output(target);
    AudioFileWriter writer(output, format, channels, rate, PlannedFrames(playback, request.forceLoop, framesLeft));
    // The buffer has room for at least one block, even when m_BlocksPerBuffer is 0.
    MemorySample sample(playback.m_Decoder.OutputBytes(std::max<std::uint32_t>(playback.m_BlocksPerBuffer, 1)));
    std::vector<std::int16_t> samples;
    std::uint64_t framesWritten = 0;
    // FillSample updates more, so the buffer that comes with more turned false is still written
    // before the loop ends.
    for (bool more = true; more && framesLeft > 0;) {
        sample.Recycle();
        const engine::Result filled = playback.FillSample(&reader, &sample, more);
        if (engine::Failed(filled)) {
            // The engine is told of the failure before the exception leaves; the message takes its
            // system error from the reader, which remembers the last failed read.
            playback.OnReaderError(filled);
            throw ToolError(DescribeFileFault(request.input, "cannot read the sound data", reader.LastError()));
        }
        ToSamples(sample.Data(), sample.Length() / 2, samples);
        // The last buffer is cut to the limit: with 100 frames left and 12000 decoded, 100 are
        // written and framesLeft reaches 0, which ends the loop even if more is still true.
        const std::uint64_t frames = std::min<std::uint64_t>(samples.size() / channels, framesLeft);
        writer.WriteFrames(samples.data(), static_cast<std::size_t>(frames));
        framesWritten += frames;
        framesLeft -= frames;
    }
    // The writer has to finish the file before Commit gives it its final name.
    writer.Close();
    output.Commit();

    out << request.output << ": " << framesWritten << " frames ("
        << FormatMediaTime(sound::FramesToMediaTime(framesWritten, rate)) << "), " << channels
        << " channels, " << rate << " Hz\n";
    return 0;
}

}  // namespace nalodec
