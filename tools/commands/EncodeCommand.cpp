/*
 * Encodes one audio input into a sound file and reports on the result. RunEncode turns the options
 * into an EncodeRequest, then fills in its layout from the opened input. When a loop start may
 * apply, the input is first read through once to count its frames, since the loop block must be
 * settled before the encoder and the check are made. The encoding pass then moves chunks from the
 * reader through the encoder and the decoding check to the output. Zeros hold the header's place
 * until the block count is known, and the finished output is read back to compare loop passes.
 */
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "sound/HeaderFaultText.h"
#include "tools/input/AudioFiles.h"
#include "tools/commands/Commands.h"
#include "tools/input/SoundFileProbe.h"
#include "tools/output/StandardOutput.h"
#include "tools/options/TimeText.h"
#include "tools/base/UsageError.h"
#include "tools/encoder/AdpcmEncoder.h"
#include "tools/encoder/AdpcmStreamEncoder.h"
#include "tools/encoder/EncodedStreamCheck.h"
#include "tools/encoder/LoopPasses.h"
#include "tools/encoder/LoopPoint.h"
#include "tools/encoder/SoundFileBuilder.h"
#include "tools/output/RewritableOutput.h"
#include "tools/output/OutputTarget.h"
#include "tools/platform/Utf8Paths.h"

namespace nalodec {
namespace {

// The help text of --frames-per-block names this default too, so the two change together.
inline constexpr unsigned DEFAULT_FRAMES_PER_BLOCK = 28;
// How far --loop-snap looks either side of the asked loop start: the "5 ms" of the help
// and of the report.
inline constexpr double LOOP_SNAP_SECONDS = 0.005;

// ReadRequest fills in what the options alone can tell. Channels, sample rate, block count and
// loop start in layout, adpcm.loopStart and inputLoopFrame wait until RunEncode has opened the
// input.
struct EncodeRequest {
    std::string input;
    std::string output;
    StreamLayout layout;
    std::optional<std::string> loopStart;         // a block, or seconds with an "s" suffix
    // Set only when that loop point is taken over; DescribeLoopStart reads it without a test
    // whenever loopStart is empty.
    std::optional<std::uint64_t> inputLoopFrame;  // the input's own loop point, without --loop-start
    bool loopSnap = false;
    AdpcmOptions adpcm;
    bool overwrite = false;
};

// std::tolower is undefined for negative values other than EOF, and a plain char may be negative
// for bytes of UTF-8 text, so each char passes through unsigned char first.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A loop start given as a block: a whole number without a unit.
bool IsBlockNumber(const std::string& text) {
    // "90" is a block, while "90s", "2.5" and "1:30" go to the time parser. So do "-1" and an
    // empty text.
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Checks what can be judged before the input is opened and throws UsageError for the rest. The
// loop start stays as text, because turning it into a block needs the sample rate and the stream's
// length.
EncodeRequest ReadRequest(const ParsedOptions& options) {
    const char* name = ENCODE_COMMAND.name;
    EncodeRequest request;
    if (options.positional.size() != 1) throw UsageError(name, "give one input file IN");
    request.input = options.positional[0];
    if (!options.Has("output")) throw UsageError(name, "give the output file with -o OUT");
    request.output = *options.Value("output");

    // The kind follows the output's extension unless named.
    const std::string kind =
        options.Value("kind") ? Lower(*options.Value("kind"))
        : Lower(platform::Utf8FromPath(platform::PathFromUtf8(request.output).extension())) == ".bgm" ? "bgmstream"
                                                                                                      : "sewave";
    // Without --kind, "Theme.BGM" gives bgmstream, and an OUT of "-" has no extension and gives
    // sewave.
    if (kind == "sewave") {
        request.layout.kind = sound::SoundFileKind::SeWave;
    } else if (kind == "bgmstream") {
        request.layout.kind = sound::SoundFileKind::BgmStream;
    } else {
        // Reached only with --kind given, since the default is one of the two names above; the
        // dereference relies on that.
        throw UsageError(name, "--kind is sewave or bgmstream, not '" + *options.Value("kind") + "'");
    }

    const std::string codec = Lower(options.Value("codec").value_or("adpcm"));
    if (codec == "adpcm") {
        request.layout.codec = sound::CODEC_ADPCM;
        request.layout.samplesPerBlock = DEFAULT_FRAMES_PER_BLOCK;
    } else if (codec == "pcm16") {
        request.layout.codec = sound::CODEC_PCM16;
        // One frame per block makes block numbers and frame numbers the same for PCM16.
        request.layout.samplesPerBlock = 1;
    } else {
        throw UsageError(name, "--codec is adpcm or pcm16, not '" + *options.Value("codec") + "'");
    }

    if (const auto text = options.Value("frames-per-block")) {
        const auto frames = ParseInteger(*text, 1, 254);
        if (request.layout.codec == sound::CODEC_PCM16) {
            // An empty optional compares unequal to 1, so text that is no number is refused here
            // as well.
            if (frames != 1) throw UsageError(name, "PCM16 has 1 frame per block");
        } else if (!frames || *frames < 2 || *frames % 2 != 0) {
            throw UsageError(name, "--frames-per-block needs an even number from 2 to 254, not '" + *text + "'");
        }
        // Both branches above throw when the text gave no number, so frames holds a value here.
        request.layout.samplesPerBlock = static_cast<unsigned>(*frames);
    }
    request.overwrite = options.Has("overwrite");
    request.loopStart = options.Value("loop-start");
    request.loopSnap = options.Has("loop-snap");
    // Snapping moves only a start that was asked for; the input's own loop point is just rounded
    // to a block.
    if (request.loopSnap && !request.loopStart) throw UsageError(name, "--loop-snap needs --loop-start");
    // Exact loops are the default and the option turns them off. With pcm16 no ADPCM encoder is
    // made, so this and the effort change nothing.
    request.adpcm.exactLoop = !options.Has("no-exact-loop");
    // "default" matches no assignment below and leaves the effort that AdpcmOptions starts with.
    const std::string effort = Lower(options.Value("effort").value_or("default"));
    if (effort == "fast") {
        request.adpcm.effort = Effort::Fast;
    } else if (effort == "best") {
        request.adpcm.effort = Effort::Best;
    } else if (effort != "default") {
        throw UsageError(name, "--effort is fast, default or best, not '" + *options.Value("effort") + "'");
    }
    return request;
}

// The block where the loop section starts: a block index (a whole number), or a time
// ("2.5s", "2.5", "1:02.5") moved to the nearest block boundary.
std::int32_t LoopStartBlock(const std::string& text, const StreamShape& shape) {
    const char* name = ENCODE_COMMAND.name;
    const std::string wanted = "--loop-start needs a block, or a time such as 2.5s or 1:02.5, not '" + text + "'";
    std::int64_t block = 0;
    if (IsBlockNumber(text)) {
        // A whole number above 2147483647 is refused here already; a smaller one past the stream's
        // end is refused by the range check below.
        const auto parsed = ParseInteger(text, 0, std::numeric_limits<std::int32_t>::max());
        if (!parsed) throw UsageError(name, wanted);
        block = *parsed;
    } else {
        const auto seconds = ParseTime(text);
        if (!seconds) throw UsageError(name, wanted);
        // A negative result is turned into the block count, which the range check below then
        // refuses like any other start past the end.
        block = NearestBlockBoundary(*seconds, shape);
        if (block < 0) block = shape.blockCount;
    }
    // Blocks count from 0, so a start equal to the block count is already too far. The second test
    // keeps the cast below in range for a stream with more blocks than std::int32_t can number.
    if (block >= shape.blockCount || block > std::numeric_limits<std::int32_t>::max())
        throw UsageError(
            name, "--loop-start " + text + " lies beyond the stream's " + std::to_string(shape.blockCount) + " blocks");
    return static_cast<std::int32_t>(block);
}

// Where the loop start went and why, with its frame and time exactly.
std::string DescribeLoopStart(const EncodeRequest& request, const StreamShape& shape, std::int32_t asked,
                              std::int32_t chosen) {
    const auto block = static_cast<std::uint32_t>(chosen);
    char time[48];
    std::snprintf(time, sizeof time, "%.6f s", BlockStartSeconds(block, shape));
    // Widened before multiplying: at 254 frames per block, a 32-bit product would wrap from about
    // 16.9 million blocks on. Block 10 at 28 frames per block is frame 280.
    const std::uint64_t frame = std::uint64_t{block} * shape.samplesPerBlock;
    std::string text = "loop from block " + std::to_string(block) + ", frame " + std::to_string(frame) + " at " + time;
    if (!request.loopStart) {
        // Without --loop-start, a loop start can only have come from the input, and RunEncode then
        // set inputLoopFrame along with it.
        const std::uint64_t tagged = *request.inputLoopFrame;
        return text + (tagged == frame ? " (the input's loop point)"
                                       : " (the input's loop point, frame " + std::to_string(tagged) +
                                             ", moved to the nearest block boundary)");
    }
    // A plain block number that was not snapped needs no further words, as the text already names
    // that block.
    const bool asTime = !IsBlockNumber(*request.loopStart);
    if (request.loopSnap) {
        // asked is the block before snapping, so an equal chosen block means the search kept it.
        text += " (asked " + *request.loopStart + ", block " + std::to_string(asked) +
                (chosen == asked ? "; no smoother join within 5 ms)" : "; snapped to the smoothest join within 5 ms)");
    } else if (asTime) {
        text += " (asked " + *request.loopStart + ", moved to the nearest block boundary)";
    }
    return text;
}

// Frames read from the input at a time: what the tool holds of it, whatever its length.
inline constexpr std::size_t CHUNK_FRAMES = std::size_t{1} << 16;

// Reads the input through to count its frames, keeping the last two, which a loop's join
// is judged by; then back to its start. Throws ToolError for an input without frames.
std::uint64_t CountFrames(AudioReader& input, FrameExcerpt& lastFrames) {
    const unsigned channels = input.Channels();
    std::vector<std::int16_t> chunk(CHUNK_FRAMES * channels);
    std::vector<std::int16_t> lastTwo;
    std::uint64_t frames = 0;
    while (const std::size_t got = input.Read(chunk.data(), CHUNK_FRAMES)) {
        frames += got;
        // One read may bring a single frame, so the tail is gathered across reads. After reads of
        // 65536 frames and then 1, the vector holds three frames and is trimmed to frames 65535
        // and 65536, counted from 0.
        const std::size_t kept = std::min<std::size_t>(got, 2);
        const auto end = chunk.begin() + static_cast<std::ptrdiff_t>(got * channels);
        lastTwo.insert(lastTwo.end(), end - static_cast<std::ptrdiff_t>(kept * channels), end);
        const std::size_t wanted = std::size_t{2} * channels;
        if (lastTwo.size() > wanted)
            lastTwo.erase(lastTwo.begin(), lastTwo.end() - static_cast<std::ptrdiff_t>(wanted));
    }
    if (frames == 0) throw ToolError(DescribeFileFault(input.Name(), "holds no audio frames"));
    // The excerpt starts at the first frame kept: 98 for 100 frames, 0 for an input of a single
    // frame. Braced values are evaluated from left to right, so the size is read before the vector
    // is moved away.
    lastFrames = {frames - lastTwo.size() / channels, std::move(lastTwo)};
    input.Rewind();
    return frames;
}

// The frames of range, read from the input, which then starts again at its first frame.
FrameExcerpt ReadExcerpt(AudioReader& input, const FrameRange& range) {
    FrameExcerpt excerpt{range.first, std::vector<std::int16_t>(range.count * input.Channels())};
    input.SkipTo(range.first);
    const std::size_t got = input.Read(excerpt.samples.data(), range.count);
    // A range that reaches past the input's end gives fewer frames; cutting the buffer keeps its
    // zero filling from passing for audio.
    excerpt.samples.resize(got * input.Channels());
    input.Rewind();
    return excerpt;
}

// Positive infinity stands for a round trip without any noise and prints as a word; other values
// print with one decimal.
std::string FormatSnr(double snr) {
    if (std::isinf(snr) && snr > 0) return "exact";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f dB", snr);
    return text;
}

}  // namespace

// ReadRequest and RunEncode look these options up by their names as strings, so a renamed option
// must change there too. Those with a null value name are read only through Has.
const CommandSpec ENCODE_COMMAND{
    "encode",
    "IN -o OUT [options]",
    "Encode any audio file libsndfile reads (1 to 6 channels, up to 100000 Hz, rate kept)\n"
    "into a SeWave or BGMStream file, and print the round trip's signal-to-noise ratio.\n"
    "IN '-' reads standard input.",
    {
        {"output", 'o', "OUT", "the sound file to write; '-' for standard output"},
        {"kind", 0, "KIND", "SeWave or BGMStream, any case (default: BGMStream for OUT ending in .bgm, else SeWave)"},
        {"codec", 0, "CODEC", "adpcm (default) or pcm16"},
        {"frames-per-block", 0, "N", "ADPCM frames per block, even, 2 to 254 (default 28)"},
        {"loop-start", 0, "BLOCK|TIME",
         "first block of the loop section, or a time such as 2.5s, 2.5 or 1:02.5, moved to the nearest block "
         "(default: the input's own loop point, from a WAV smpl chunk or a FLAC or Ogg LOOPSTART comment, else "
         "none); the loop section always runs to the stream's end"},
        {"loop-snap", 0, nullptr, "move the loop start within 5 ms to where the stream's end joins it most smoothly"},
        {"no-exact-loop", 0, nullptr,
         "let passes after the first through the loop differ from it (ADPCM; a little better SNR)"},
        {"effort", 0, "EFFORT", "ADPCM search: fast, default or best"},
        {"overwrite", 'y', nullptr, "replace OUT if it exists"},
    }};

// Returns 0 for help and for a finished file; the failures found here leave as UsageError or
// ToolError instead of a return code.
int RunEncode(std::span<const std::string> arguments, std::ostream& standardOut, std::ostream& err) {
    const ParsedOptions options = ParseOptions(ENCODE_COMMAND, arguments);
    if (options.Has("help")) {
        standardOut << HelpText(ENCODE_COMMAND);
        return 0;
    }
    EncodeRequest request = ReadRequest(options);
    const bool toStandardOutput = request.output == "-";
    // With the stream on standard output, the report goes with the messages.
    std::ostream& out = toStandardOutput ? err : standardOut;
    // Refused before the encoding's work, which can take long.
    std::optional<OutputTarget> target;
    // The target stays empty for standard output, and RewritableOutput below is given it in either
    // case.
    if (!toStandardOutput) target = ChooseOutputTarget(request.output, {&request.input, 1}, request.overwrite);
    AudioReader input(request.input);

    // A reference into the request, so the values filled in below are also seen through request.
    StreamLayout& layout = request.layout;
    layout.channels = input.Channels();
    layout.sampleRate = input.SampleRate();
    // A loop point is checked against the stream's length, and a snapped one needs the
    // stream's end, before the loop block is coded: those read the input twice.
    std::optional<std::uint64_t> countedFrames;
    FrameExcerpt lastFrames;
    if (request.loopStart || input.LoopStartFrame()) {
        countedFrames = CountFrames(input, lastFrames);
        // Rounded up, so that a last, partly filled block counts: 100 frames at 28 per block give
        // 127 / 28 = 4 blocks, the fourth with 16 input frames.
        const std::uint64_t blocks = (*countedFrames + layout.samplesPerBlock - 1) / layout.samplesPerBlock;
        if (blocks > std::numeric_limits<std::uint32_t>::max())
            throw ToolError(DescribeFileFault(input.Name(), "too long: more blocks than a stream can count"));
        layout.blockCount = static_cast<std::uint32_t>(blocks);
    }
    // A copy taken now, so the block count set after encoding does not reach it. It is used only
    // where a loop start is set, and in that case the frames were counted above.
    const StreamShape shape{layout.channels, layout.sampleRate, layout.samplesPerBlock, layout.blockCount};
    // Keeps the block from before snapping, which the report names beside the chosen one.
    std::int32_t askedLoopStart = sound::NO_LOOP_POINT;
    // A loop start on the command line goes before the input's own, which is then not looked at.
    if (request.loopStart) {
        askedLoopStart = LoopStartBlock(*request.loopStart, shape);
        layout.loopStart = askedLoopStart;
        if (request.loopSnap) {
            // The window is in whole frames, rounded down: 0.005 s at 44100 Hz is 220.5, so 220.
            const auto window = static_cast<std::uint32_t>(LOOP_SNAP_SECONDS * layout.sampleRate);
            const auto asked = static_cast<std::uint32_t>(askedLoopStart);
            // ReadExcerpt rewinds the input, which the encoding pass below needs in order to start
            // at frame 0.
            const FrameExcerpt candidates = ReadExcerpt(input, LoopCandidateFrames(shape, asked, window));
            layout.loopStart =
                static_cast<std::int32_t>(SmoothestLoopBlock(candidates, lastFrames, shape, asked, window));
        }
    } else if (const auto tagged = input.LoopStartFrame()) {
        // The loop point a converted file kept, on the nearest block boundary.
        const std::uint64_t block = (*tagged + layout.samplesPerBlock / 2) / layout.samplesPerBlock;
        // Adding half a block before dividing rounds to the nearest boundary: a tagged frame 1000
        // at 28 per block gives 1014 / 28 = block 36, which is frame 1008.
        if (block < layout.blockCount) {
            request.inputLoopFrame = tagged;
            askedLoopStart = static_cast<std::int32_t>(block);
            layout.loopStart = askedLoopStart;
        } else {
            // Only a warning: the loop start keeps its initial value and the encoding goes on.
            err << "nalodec: warning: "
                << DescribeFileFault(request.input, "names a loop point past its end; encoded without one") << "\n";
        }
    }
    // Copied after snapping or rounding, so that the encoder and the check below work with the
    // same loop block.
    request.adpcm.loopStart = layout.loopStart;

    // The header goes in last, once the blocks are counted.
    RewritableOutput output(target);
    // Holds the header's place, so sound data starts right behind it. The real header is written
    // over these bytes at offset 0 and must have the same size, or it would leave a gap or
    // overwrite the first block.
    const std::array<std::uint8_t, sound::STREAM_DESCRIPTOR_BYTES> unwrittenHeader{};
    output.Append(unwrittenHeader.data(), unwrittenHeader.size());

    const bool adpcm = layout.codec == sound::CODEC_ADPCM;
    // Stays empty for PCM16; every use is behind the adpcm test.
    std::optional<AdpcmStreamEncoder> encoder;
    if (adpcm) encoder.emplace(layout.channels, layout.samplesPerBlock, request.adpcm);
    EncodedStreamCheck check(layout.codec, layout.channels, layout.samplesPerBlock, layout.loopStart);
    // Takes each batch of blocks to the output, but decodes it in check first, so that a block the
    // decoder reads differently stops the run before it is written.
    const auto store = [&](const EncodedBlocks& blocks) {
        // The encoder may have no settled blocks to give yet.
        if (blocks.blockCount == 0) return;
        if (const auto sample = check.Check(blocks))
            throw ToolError("internal error: the decoder disagrees with the encoder at sample " +
                            std::to_string(*sample));
        // Size counts the header too, which keeps the later cast of the data size to 32 bits in
        // range.
        if (output.Size() + blocks.data.size() > std::numeric_limits<std::uint32_t>::max())
            throw ToolError(DescribeFileFault(request.input, "too long: the sound data would pass 4 GiB"));
        output.Append(blocks.data.data(), blocks.data.size());
    };

    std::vector<std::int16_t> chunk(CHUNK_FRAMES * layout.channels);
    std::uint64_t frames = 0;
    while (const std::size_t got = input.Read(chunk.data(), CHUNK_FRAMES)) {
        frames += got;
        const auto part = std::span<const std::int16_t>(chunk).first(got * layout.channels);
        // The originals go in before the blocks made from them are checked, so the check has them
        // for the signal-to-noise ratio.
        check.AddOriginal(part);
        if (adpcm) {
            encoder->Push(part);
            // Takes only the blocks the encoder is done with; what it still holds follows in a
            // later chunk or after Finish.
            store(encoder->TakeSettled());
        } else {
            // PCM16 keeps no state between chunks, so each chunk is stored at once.
            store(EncodePcm16Blocks(part, layout.channels));
        }
    }
    // CountFrames makes the same test, but it runs only when a loop start may apply.
    if (frames == 0) throw ToolError(DescribeFileFault(input.Name(), "holds no audio frames"));
    // The loop start was checked against the first count, so it cannot be relied on if the second
    // reading has another length.
    if (countedFrames && frames != *countedFrames)
        throw ToolError(DescribeFileFault(input.Name(), "changed while it was read"));
    if (adpcm) {
        // Finish comes before the last TakeSettled, which collects the blocks held back until the
        // input's end.
        encoder->Finish();
        store(encoder->TakeSettled());
    }
    if (check.BlocksChecked() > std::numeric_limits<std::uint32_t>::max())
        throw ToolError(DescribeFileFault(request.input, "too long: more blocks than a stream can count"));
    // The count of blocks really written replaces the one worked out beforehand, and is the first
    // one for a stream read only once.
    layout.blockCount = static_cast<std::uint32_t>(check.BlocksChecked());

    const auto header = HeaderBytes(
        layout.kind, DescribeStream(layout, static_cast<std::uint32_t>(output.Size() - unwrittenHeader.size())));
    // Loads the new header through the decoder itself before it is written, and later gives the
    // size of a block for reading back.
    sound::SoundDecoder loaded;
    if (!(layout.kind == sound::SoundFileKind::BgmStream ? loaded.LoadBgmStreamHeader(header.data())
                                                         : loaded.LoadSeWaveHeader(header.data())))
        throw ToolError("internal error: the written header is refused");
    output.WriteAt(0, header.data(), header.size());

    // A later pass through the loop, read back from the output.
    LoopPassComparison passes;
    if (adpcm && layout.loopStart != sound::NO_LOOP_POINT) {
        // PCM16 and streams without a loop point skip this and leave passes at its default value.
        const auto loopStart = static_cast<std::uint32_t>(layout.loopStart);
        // Turns block numbers into places in the output: the sound data starts after the header,
        // and block n lies n block sizes further on. The product is 64 bits wide.
        const SoundDataReader read = [&](std::uint32_t first, std::uint32_t count, std::uint8_t* destination) {
            output.ReadAt(header.size() + std::uint64_t{loaded.FileBytes(1)} * first, destination,
                          std::size_t{loaded.FileBytes(1)} * count);
        };
        // The history at the loop's entry is dereferenced without a test, so this relies on the
        // loop block having gone through check in the pass above.
        passes = CompareLoopPasses(read, layout.channels, layout.samplesPerBlock, layout.blockCount, loopStart,
                                   *check.LoopEntryHistory(), check.History(), 2);
    }
    // Comes after the header and the reading back, so a failure in either leaves the output
    // without this step.
    output.Complete();

    out << (toStandardOutput ? STANDARD_OUTPUT_NAME : request.output) << ": " << sound::SoundFileKindName(layout.kind)
        << ", " << CodecName(layout.codec);
    if (layout.codec == sound::CODEC_ADPCM) out << " " << layout.samplesPerBlock << " frames per block";
    out << ", " << layout.channels << (layout.channels == 1 ? " channel, " : " channels, ") << layout.sampleRate
        << " Hz, " << layout.blockCount << " blocks, ";
    if (layout.loopStart == sound::NO_LOOP_POINT) {
        out << "no loop point\n";
    } else {
        out << DescribeLoopStart(request, shape, askedLoopStart, layout.loopStart) << "\n";
        if (passes.Exact()) {
            out << "loop passes: every pass decodes as the first\n";
        } else {
            char text[96];
            // Adding 1 turns the index of the last differing frame into a length: index 440 gives
            // 441 frames, or 10.0 ms at 44100 Hz.
            std::snprintf(text, sizeof text, "later passes differ from the first by up to %u over %.1f ms",
                          passes.largestDifference,
                          1000.0 * static_cast<double>(passes.lastDifferingFrame + 1) / layout.sampleRate);
            out << "loop passes: " << text << "\n";
        }
    }
    out << "round-trip SNR: " << FormatSnr(check.SignalToNoiseDb()) << "\n";
    return 0;
}

}  // namespace nalodec
