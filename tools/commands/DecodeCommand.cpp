/*
 * Decodes one or many sound files into audio files, or one to standard output. RunDecode parses
 * the options, and ReadRequest turns them into a checked DecodeRequest, throwing UsageError before
 * any decoding starts. Output paths are then worked out for all inputs and compared, so that two
 * inputs cannot write the same file. Last, RunFileBatch is given decodeOne, which handles a single
 * input by its index. The inputs, outputs and repeated lists run parallel, with one entry per
 * input, and the jobs only read them.
 */
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>

#include "sound/MediaTime.h"
#include "tools/commands/Commands.h"
#include "tools/commands/FileBatch.h"
#include "tools/input/SoundStream.h"
#include "tools/input/InputFiles.h"
#include "tools/options/JobOptions.h"
#include "tools/output/OutputNames.h"
#include "engine/ParallelBlockDecoder.h"
#include "tools/decode/SoundFileDecode.h"
#include "tools/input/StandardInput.h"
#include "tools/output/StandardOutput.h"
#include "tools/options/TimeText.h"
#include "tools/base/UsageError.h"
#include "tools/output/AudioFormat.h"
#include "tools/platform/Files.h"
#include "tools/platform/Utf8Paths.h"

namespace nalodec {
namespace {

// The checked form of the command line. RunDecode keeps it const, as jobs running side by side
// share it by reference.
struct DecodeRequest {
    std::vector<InputFile> inputs;
    std::vector<std::string> skipped;  // left out of a walk, each with its reason
    OutputNaming naming;
    bool toStandardOutput = false;
    LoopRequest loops;
    bool overwrite = false;
    bool allowTruncated = false;
    unsigned jobs = 1;
    unsigned flacLevel = DEFAULT_FLAC_LEVEL;
    double oggQuality = DEFAULT_OGG_QUALITY;
    bool loopTags = true;
};

// Options that contradict each other are refused here, so a bad command line fails before a
// directory is made or an output is opened.
DecodeRequest ReadRequest(const ParsedOptions& options) {
    const char* name = DECODE_COMMAND.name;
    DecodeRequest request;
    if (options.positional.empty()) throw UsageError(name, "give the FILE to decode");
    request.inputs = ListInputFiles(options.positional, options.Has("recursive"), request.skipped);
    request.naming = {options.Value("output"), options.Value("output-dir"), ".wav"};
    if (const auto format = options.Value("format")) {
        if (*format != "wav" && *format != "flac" && *format != "ogg")
            throw UsageError(name, "--format is wav, flac or ogg, not '" + *format + "'");
        // The format acts through the extension of outputs named after their input. The writer is
        // later chosen from the output path, so an explicit -o name decides for itself.
        request.naming.extension = "." + *format;
    }
    // Looks at the arguments as typed, not at the expanded inputs, so "-" beside any other FILE is
    // refused even if that one is an empty directory.
    const bool readsStandardInput = options.positional.size() == 1 && options.positional[0] == "-";
    for (const std::string& input : options.positional)
        if (input == "-" && !readsStandardInput) throw UsageError(name, "'-' reads standard input and stands alone");

    // A reference into request.naming, which therefore has to be filled in before this point.
    const std::optional<std::string>& output = request.naming.output;
    // An absent option compares unequal to "-", so this is false without -o.
    request.toStandardOutput = output == "-";
    // Counts the inputs after directories are expanded: a directory with two sound files is
    // refused here although one FILE was typed.
    if (request.toStandardOutput && request.inputs.size() != 1) throw UsageError(name, "-o - takes one FILE");
    if (request.toStandardOutput && options.Has("format") && *options.Value("format") != "wav")
        throw UsageError(name, "-o - writes WAV");
    if (output && !request.toStandardOutput) {
        // A template is checked even for one input. A plain name is accepted for one input alone,
        // since several would all go to that file.
        if (IsOutputTemplate(*output)) {
            CheckOutputTemplate(*output, name);
        } else if (request.inputs.size() > 1) {
            throw UsageError(name, "-o names one file; for many give a template such as '{name}.wav' or --output-dir");
        }
    }
    if (readsStandardInput && !output)
        throw UsageError(name, "standard input has no name to make the output's from; give -o OUT, or -o -");

    request.loops = ReadLoopRequest(options, name);
    // An endless loop would fill the disk if written to a file. On a pipe the reader can end it.
    if (request.loops.forceLoop && !request.loops.durationSeconds && !request.toStandardOutput)
        throw UsageError(name, "--force-loop repeats without end and needs --duration SECONDS, or -o - for a pipe");
    request.overwrite = options.Has("overwrite");
    request.allowTruncated = options.Has("allow-truncated");
    request.jobs = ReadJobCount(options, name);
    if (const auto text = options.Value("compression-level")) {
        const auto level = ParseInteger(*text, 0, MAX_FLAC_LEVEL);
        if (!level) throw UsageError(name, "--compression-level needs a whole number from 0 to 8, not '" + *text + "'");
        request.flacLevel = static_cast<unsigned>(*level);
    }
    if (const auto text = options.Value("quality")) {
        // Negative qualities go down to -1: "--quality=-1".
        const bool negative = !text->empty() && text->front() == '-';
        // The sign is taken off before parsing and put back afterwards: "-0.5" is parsed as 0.5,
        // becomes -0.5 and lies within the range.
        auto quality = ParseDecimal(negative ? text->substr(1) : *text);
        if (quality && negative) quality = -*quality;
        if (!quality || *quality < MIN_OGG_QUALITY || *quality > MAX_OGG_QUALITY)
            throw UsageError(name, "--quality needs a number from -1 to 10, not '" + *text + "'");
        request.oggQuality = *quality;
    }
    request.loopTags = !options.Has("no-loop-tags");
    return request;
}

std::vector<OptionSpec> DecodeOptions() {
    std::vector<OptionSpec> options{
        {"output", 'o', "OUT",
         "the file to write, its extension picking the format (.wav, .flac or .ogg); '-' for WAV on standard "
         "output; "
         "a template for many files: {dir}, {name}, {ext} stand for the input's"},
        {"output-dir", 0, "DIR", "write the outputs into DIR (made if missing) instead of beside the inputs"},
        {"format", 0, "FORMAT", "wav (default), flac or ogg (Ogg Vorbis), for outputs named after their input"},
        {"recursive", 'r', nullptr, "decode every .sew and .bgm file below a directory FILE"},
    };
    const std::vector<OptionSpec> loops = LoopOptionSpecs();
    options.insert(options.end(), loops.begin(), loops.end());
    options.push_back({"overwrite", 'y', nullptr, "replace OUT if it exists"});
    options.push_back(
        {"allow-truncated", 0, nullptr, "decode the whole blocks of a file cut off before the end its header claims"});
    options.push_back({"compression-level", 0, "N", "FLAC output: 0 (fastest) to 8 (smallest); default 5"});
    options.push_back({"quality", 0, "Q", "Ogg Vorbis output: -1 (smallest) to 10 (best), fractions too; default 5"});
    options.push_back({"no-loop-tags", 0, nullptr,
                       "leave the loop point out of a file that plays the stream once (WAV smpl chunk, FLAC and "
                       "Ogg LOOPSTART and LOOPLENGTH comments)"});
    options.push_back(JOBS_OPTION);
    return options;
}

// Which file a path will be: its name in its directory, the directory known by its
// identity where it exists (so through any link to it), else by its path as written.
std::string OutputFileKey(const std::string& output) {
    // Normalising removes "." and ".." steps by text alone, so "out/./a.wav" and "out/a.wav" agree
    // even when out does not exist yet.
    const std::filesystem::path path = platform::PathFromUtf8(output).lexically_normal();
    std::filesystem::path directory = path.parent_path();
    // A bare file name has no parent path. Using "." gives it the identity of the current
    // directory, so "a.wav" matches the same file written with its full path.
    if (directory.empty()) directory = ".";
    const std::string name = platform::Utf8FromPath(path.filename());
    // The directory is looked up and not the file, because the output usually does not exist yet.
    // The name itself is compared as spelled.
    if (const auto status = platform::StatusOf(platform::Utf8FromPath(directory)))
        return std::to_string(status->identity.volume) + ":" + std::to_string(status->identity.index) + "/" + name;
    return platform::Utf8FromPath(path);
}

// Outputs named twice in one run would overwrite each other: the later input fails.
std::vector<std::string> RepeatedOutputs(const std::vector<InputFile>& inputs,
                                         const std::vector<std::string>& outputs) {
    // One entry per input, where an empty string means no clash.
    std::vector<std::string> faults(inputs.size());
    std::map<std::string, std::size_t> first;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const std::string key = OutputFileKey(outputs[i]);
        // emplace leaves an existing entry alone and returns it, so the first input keeps the
        // name. With outputs a.wav, b.wav and a.wav, the third gets a fault that names the first
        // input's path.
        const auto [at, fresh] = first.emplace(key, i);
        if (!fresh)
            faults[i] = DescribeFileFault(outputs[i], "is also the output of " + inputs[at->second].path +
                                                          "; give -o a template that tells them apart");
    }
    return faults;
}

}  // namespace

const CommandSpec DECODE_COMMAND{"decode", "FILE... [-o OUT] [options]",
                                 "Play SeWave and BGMStream files through the decoder's playback engine, a quarter\n"
                                 "second at a time, looping as the filter would, into 16-bit audio files named after\n"
                                 "them (.wav, .flac or .ogg) or into OUT. A file that plays the stream once keeps its\n"
                                 "loop point as tags. FILE '-' reads standard input.",
                                 DecodeOptions()};

int RunDecode(std::span<const std::string> arguments, std::ostream& out, std::ostream& err) {
    const ParsedOptions options = ParseOptions(DECODE_COMMAND, arguments);
    // Answered before ReadRequest, which would refuse a command line without a FILE.
    if (options.Has("help")) {
        out << HelpText(DECODE_COMMAND);
        return 0;
    }
    const DecodeRequest request = ReadRequest(options);
    for (const std::string& line : request.skipped) err << "nalodec: " << line << "\n";
    std::vector<std::string> inputPaths;
    std::vector<std::string> outputs;
    for (const InputFile& input : request.inputs) {
        inputPaths.push_back(input.path);
        outputs.push_back(request.toStandardOutput ? STANDARD_OUTPUT_NAME : OutputPathFor(input, request.naming));
    }
    // Done before the batch starts, so which input loses a clash depends on their order and not on
    // which thread is faster.
    const std::vector<std::string> repeated = RepeatedOutputs(request.inputs, outputs);

    // -j bounds the threads of the whole run: the workers that fewer files leave idle
    // decode beside the others, and -j 1 decodes on one thread.
    const auto filesAtOnce = static_cast<unsigned>(std::clamp<std::size_t>(request.inputs.size(), 1, request.jobs));
    // With -j 8 and 3 files, 3 run at once with 8 / 3 = 2 decode threads each; a single file may
    // use up to 8, within the engine's default. filesAtOnce is at least 1, so the division is
    // sound, and jobs is at least 1, as the clamp above needs.
    const unsigned decodeThreads = std::clamp(request.jobs / filesAtOnce, 1u, engine::DefaultDecodeThreads());

    // Handles one input and may run on several threads at once, so its changing state is local. A
    // failure leaves it as an exception, before the result line is written.
    const auto decodeOne = [&](std::size_t index, std::ostream& results, std::ostream& messages) {
        // Thrown before the output is touched, so the file of the earlier input with the same name
        // is left alone.
        if (!repeated[index].empty()) throw ToolError(repeated[index]);
        const InputFile& input = request.inputs[index];
        DecodeDestination destination;
        destination.decodeThreads = decodeThreads;
        // Standard output needs no directory, format or target, so the destination keeps its
        // defaults apart from the thread count.
        if (!request.toStandardOutput) {
            if (request.naming.directory) {
                // The parent of this very output is made, not just DIR, so a path that lies deeper
                // gets its directories too.
                const std::filesystem::path directory = platform::PathFromUtf8(outputs[index]).parent_path();
                std::error_code error;
                // A directory that already exists is no error here, which matters when several
                // jobs write into the same one.
                std::filesystem::create_directories(directory, error);
                if (error)
                    throw ToolError(DescribeFileFault(platform::Utf8FromPath(directory),
                                                      "cannot make the directory (" + error.message() + ")"));
            }
            destination.format = AudioFormatForPath(outputs[index]);
            destination.flac.level = request.flacLevel;
            destination.oggQuality = request.oggQuality;
            destination.loopTags = request.loopTags;
            // The encoder's threads are what FLAC waits for: a decode of its own on several
            // would only add their watching between buffers and the guessed histories' work.
            if (destination.format == AudioFormat::Flac) destination.decodeThreads = 1;
            // Files decoded side by side keep the cores busy already: one encoder thread each.
            if (request.jobs > 1 && request.inputs.size() > 1) destination.flac.threads = 1;
            // Takes the paths of all inputs, not just this one, since one file's output could be
            // another file's input.
            destination.file = ChooseOutputTarget(outputs[index], inputPaths, request.overwrite);
        }
        const std::string name = input.path == "-" ? STANDARD_INPUT_NAME : input.path;
        const std::unique_ptr<ByteSource> source = OpenSoundInput(input.path);
        const DecodeSummary done =
            DecodeSoundFile(*source, name, request.loops, request.allowTruncated, destination, messages);
        results << outputs[index] << ": " << done.frames << " frames ("
                << FormatMediaTime(sound::FramesToMediaTime(done.frames, done.sampleRate)) << "), " << done.channels
                << (done.channels == 1 ? " channel, " : " channels, ") << done.sampleRate << " Hz\n";
    };
    // With the audio on standard output, the results go with the messages.
    const FileBatchStreams streams{request.toStandardOutput ? err : out, err};
    // Failures of single files show up in the exit code of the batch, after the skipped files were
    // already listed on err.
    return RunFileBatch(request.inputs.size(), request.jobs, "decoded", streams, decodeOne).ExitCode();
}

}  // namespace nalodec
