/*
 * Describes sound files as text or as one JSON line each. RunInfo lists the inputs and reads the
 * loop options once, then RunFileBatch calls its lambda for each file. There, Describe probes the
 * opened source and gathers a StreamReport, which PrintText or PrintJson writes out. Both printers
 * take their figures from the same report, so the two forms agree.
 */
#include <cstdio>
#include <iomanip>
#include <memory>

#include "sound/HeaderFaultText.h"
#include "sound/MediaTime.h"
#include "tools/commands/Commands.h"
#include "tools/commands/FileBatch.h"
#include "tools/input/SoundStream.h"
#include "tools/input/InputFiles.h"
#include "tools/options/JobOptions.h"
#include "tools/commands/JsonText.h"
#include "tools/decode/PlaybackPlan.h"
#include "tools/input/SoundFileProbe.h"
#include "tools/input/StandardInput.h"
#include "tools/options/TimeText.h"
#include "tools/input/TruncatedStream.h"
#include "tools/base/UsageError.h"

namespace nalodec {
namespace {

// Everything info tells of one file, for the text and the JSON alike.
struct StreamReport {
    std::string name;
    // Holds the decoder with the loaded descriptor, and how much of the sound data is really
    // there.
    ProbedStream probed;
    std::uint64_t fileBytes = 0;
    StreamFrames frames{};
    // Worked out from frames and the loop options, so frames must be filled in first.
    PlaybackPlan plan;

    std::uint32_t Rate() const { return frames.sampleRate; }
    double Seconds(std::uint64_t count) const { return static_cast<double>(count) / Rate(); }
    std::string Time(std::uint64_t count) const { return FormatMediaTime(sound::FramesToMediaTime(count, Rate())); }
    // Has a meaning only with a loop point, so callers test HasLoopPoint first. Block 40 at 28
    // frames per block gives frame 1120; the product is 64 bits wide.
    std::uint64_t LoopFrame() const {
        return std::uint64_t{static_cast<std::uint32_t>(frames.loopStart)} * frames.framesPerBlock;
    }
    // The loop runs to the stream's end: 100 blocks with a loop start of 40 leave 60. This too
    // needs a loop point.
    std::uint32_t LoopBlocks() const { return frames.blockCount - static_cast<std::uint32_t>(frames.loopStart); }
    // Bits of sound data per second of audio.
    double Bitrate() const { return 8.0 * probed.decoder.FileBytes(1) * Rate() / frames.framesPerBlock; }
};

StreamReport Describe(ByteSource& source, const std::string& name, const LoopRequest& loops) {
    // The last two members start empty because they are worked out from the decoder, which is
    // probed here. The references below point into report.
    StreamReport report{name, ProbeSoundFile(source, name), source.Size(), {}, {}};
    const sound::SoundDecoder& decoder = report.probed.decoder;
    const sound::StreamDescriptor& d = decoder.descriptor;
    // Outside ADPCM a block counts as one frame, whatever the descriptor's samplesPerBlock holds.
    const std::uint32_t framesPerBlock = d.codec == sound::CODEC_ADPCM ? d.samplesPerBlock : 1;
    report.frames = {decoder.EffectiveRate(), framesPerBlock, d.blockCount, d.loopStart};
    report.plan = PlanPlayback(loops, report.frames);
    return report;
}

// named adds the file's name, wanted when several files are described.
void PrintText(const StreamReport& r, bool named, std::ostream& out) {
    // Pads the label to 13 columns and returns the stream, so the caller goes on with the value on
    // the same line. The longest labels have 12 characters, which leaves at least one space. Right
    // alignment is set again for what follows.
    const auto row = [&out](const char* label) -> std::ostream& {
        return out << std::left << std::setw(13) << label << std::right;
    };
    const sound::StreamDescriptor& d = r.probed.decoder.descriptor;
    if (named) row("file:") << r.name << "\n";
    row("kind:") << sound::SoundFileKindName(r.probed.kind) << "\n";
    row("codec:") << CodecName(d.codec);
    // unsigned{} makes the field print as a number even if its type is a byte, which a stream
    // would write as a character.
    if (d.codec == sound::CODEC_ADPCM) out << ", " << unsigned{d.samplesPerBlock} << " frames per block";
    out << "\n";
    row("channels:") << unsigned{d.channels} << "\n";
    row("rate:") << r.Rate() << " Hz\n";
    row("blocks:") << d.blockCount << "\n";
    row("loop point:");
    // The loop figures are computed only in the other branch, as they mean nothing without a loop
    // point.
    if (!r.frames.HasLoopPoint()) {
        out << "none\n";
    } else {
        out << "block " << static_cast<std::uint32_t>(d.loopStart) << ", frame " << r.LoopFrame() << ", "
            << r.Time(r.LoopFrame()) << "\n";
        row("loop length:") << r.LoopBlocks() << " blocks, "
                            << r.Time(std::uint64_t{r.LoopBlocks()} * r.frames.framesPerBlock) << "\n";
    }
    row("data offset:") << d.dataOffset << "\n";
    row("sound data:") << r.probed.dataBytes << " bytes";
    // The size before this is the one the header calls for; a cut-off file adds what is present.
    if (r.probed.Truncated()) out << " (the file holds only " << r.probed.presentBytes << ")";
    out << "\n";
    if (r.probed.Truncated()) row("cut off:") << DescribeTruncation(r.probed) << "\n";
    row("file size:") << r.fileBytes << " bytes\n";
    char bitrate[32];
    // A kilobit is 1000 bits here: 705600 bits per second print as 705.6 kbit/s.
    std::snprintf(bitrate, sizeof bitrate, "%.1f kbit/s", r.Bitrate() / 1000);
    row("bitrate:") << bitrate << "\n";
    row("duration:") << r.Time(r.frames.Frames()) << "\n";
    row("played:");
    // An empty frame count means that playback never ends, so there is no time to print.
    if (r.plan.frames) out << r.Time(*r.plan.frames) << " (" << r.plan.Describe(r.Rate()) << ")\n";
    else out << "without end\n";
    if (!r.plan.note.empty()) row("note:") << r.plan.note << "\n";
}

// Writes the same keys for every described file, so a reader need not test for missing ones. Loop
// values without a loop point, and the played length of endless playback, are passed as empty
// optionals.
void PrintJson(const StreamReport& r, std::ostream& out) {
    const sound::StreamDescriptor& d = r.probed.decoder.descriptor;
    const bool looped = r.frames.HasLoopPoint();
    // The test keeps LoopBlocks from computing with the marker for no loop point; the 0 is not
    // written out, as the keys below test looped as well.
    const std::uint64_t loopFrames = looped ? std::uint64_t{r.LoopBlocks()} * r.frames.framesPerBlock : 0;
    JsonObject json;
    json.Text("file", r.name)
        .Text("kind", sound::SoundFileKindName(r.probed.kind))
        .Text("codec", CodecName(d.codec))
        .Whole("frames_per_block", r.frames.framesPerBlock)
        .Whole("channels", d.channels)
        .Whole("sample_rate", r.Rate())
        .Whole("blocks", d.blockCount)
        .Whole("frames", r.frames.Frames())
        .Real("duration_seconds", r.Seconds(r.frames.Frames()))
        .Whole("loop_start_block",
               looped ? std::optional<std::uint64_t>(static_cast<std::uint32_t>(d.loopStart)) : std::nullopt)
        .Whole("loop_start_frame", looped ? std::optional<std::uint64_t>(r.LoopFrame()) : std::nullopt)
        .Real("loop_start_seconds", looped ? std::optional<double>(r.Seconds(r.LoopFrame())) : std::nullopt)
        .Whole("loop_length_blocks", looped ? std::optional<std::uint64_t>(r.LoopBlocks()) : std::nullopt)
        .Whole("loop_length_frames", looped ? std::optional<std::uint64_t>(loopFrames) : std::nullopt)
        .Real("loop_length_seconds", looped ? std::optional<double>(r.Seconds(loopFrames)) : std::nullopt)
        .Whole("data_offset", d.dataOffset)
        .Whole("data_bytes", r.probed.dataBytes)
        .Whole("present_bytes", r.probed.presentBytes)
        .Flag("truncated", r.probed.Truncated())
        .Whole("present_blocks", PresentBlocks(r.probed))
        .Whole("file_bytes", r.fileBytes)
        .Real("bitrate", r.Bitrate())
        .Real("passes", r.plan.passes)
        .Whole("played_frames", r.plan.frames)
        .Real("played_seconds", r.plan.frames ? std::optional<double>(r.Seconds(*r.plan.frames)) : std::nullopt)
        .Real("fade_seconds", r.Seconds(r.plan.fadeFrames));
    // The key is written in both cases, as null when the plan has no note.
    if (r.plan.note.empty()) json.Null("note");
    else json.Text("note", r.plan.note);
    out << json.Line();
}

// Joins info's own options with the shared loop and job options, in the order they are added here.
std::vector<OptionSpec> InfoOptions() {
    std::vector<OptionSpec> options{
        {"json", 0, nullptr, "one JSON object per file, on one line each (keys in the README)"},
        {"recursive", 'r', nullptr, "describe every .sew and .bgm file below a directory FILE"},
    };
    // Kept in a local so that begin and end come from one and the same vector.
    const std::vector<OptionSpec> loops = LoopOptionSpecs();
    options.insert(options.end(), loops.begin(), loops.end());
    options.push_back(JOBS_OPTION);
    return options;
}

}  // namespace

const CommandSpec INFO_COMMAND{"info", "FILE... [options]",
                               "Describe SeWave and BGMStream files as the decoder reads them, and how long they\n"
                               "play with the loop options. FILE '-' reads standard input.",
                               InfoOptions()};

int RunInfo(std::span<const std::string> arguments, std::ostream& out, std::ostream& err) {
    const char* command = INFO_COMMAND.name;
    const ParsedOptions options = ParseOptions(INFO_COMMAND, arguments);
    if (options.Has("help")) {
        out << HelpText(INFO_COMMAND);
        return 0;
    }
    if (options.positional.empty()) throw UsageError(command, "give the FILE to describe");
    // Checked before files are listed; "-" is accepted only as the sole argument.
    for (const std::string& input : options.positional)
        if (input == "-" && options.positional.size() > 1)
            throw UsageError(command, "'-' reads standard input and stands alone");
    std::vector<std::string> skipped;
    const std::vector<InputFile> inputs = ListInputFiles(options.positional, options.Has("recursive"), skipped);
    // Skipped inputs are only reported; they do not change the exit code, which comes from the
    // batch alone.
    for (const std::string& line : skipped) err << "nalodec: " << line << "\n";
    const LoopRequest loops = ReadLoopRequest(options, command);
    const bool json = options.Has("json");
    // Counted after directories are expanded, so one directory with several files still gets a
    // name for each.
    const bool named = inputs.size() > 1;

    // May run for several files at once, so it only reads what it captures and writes to its own
    // results stream. Failures leave as exceptions, which is why the messages stream is not named.
    const auto describeOne = [&](std::size_t index, std::ostream& results, std::ostream&) {
        const std::string& path = inputs[index].path;
        const std::string name = path == "-" ? STANDARD_INPUT_NAME : path;
        try {
            const std::unique_ptr<ByteSource> source = OpenSoundInput(path);
            const StreamReport report = Describe(*source, name, loops);
            if (json) {
                PrintJson(report, results);
            } else {
                // The blank line depends on the index and not on which file finishes first, so the
                // layout is the same with any number of jobs.
                if (named && index > 0) results << "\n";
                PrintText(report, named, results);
            }
        } catch (const ToolError& error) {
            // A file that cannot be described still has its line, for a reader of the JSON.
            if (json) results << JsonObject().Text("file", name).Text("error", error.what()).Line();
            // Thrown on so that RunFileBatch also writes the message and counts the failure;
            // otherwise the file would pass as described.
            throw;
        }
    };
    // The job count is read before the batch starts, so an error thrown there comes before any
    // file is described.
    return RunFileBatch(inputs.size(), ReadJobCount(options, command), "described", {out, err}, describeOne).ExitCode();
}

}  // namespace nalodec
