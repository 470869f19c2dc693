// Every failure is one "nalodec: ..." line on stderr with a non-zero exit, and leaves the
// directory as it was: no output, no temporary file.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <thread>

#include "fixtures/SoundFixtures.h"
#include "tests/tools/ProcessRunner.h"
#include "tests/tools/ScratchDirectory.h"
#include "tests/tools/ToolTestAudio.h"

namespace {

// Runs the nalodec tool with arguments or inputs it has to refuse, and checks its exit code, its
// message and the directory it leaves. The fixture first fills a scratch directory with good and
// damaged inputs, a row's "@" names are turned into paths there, and the directory's entries are
// listed before and after the run. A separate test starts a very long decode, waits until its
// temporary file shows up, interrupts it and expects only the input to remain.
constexpr int FAILED = 1;
// Stands for a request that cannot be met as asked, which may come out only after the input is
// read: a loop start beyond the stream's blocks ends with this code too.
constexpr int USAGE = 2;

// One row is one run of the tool and the refusal it must give.
struct ErrorCase {
    const char* name;
    std::vector<std::string> arguments;  // "@name" is that file in the scratch directory
    // FAILED or USAGE; scripts can tell the two apart, so a row fixes which one applies.
    int exitCode;
    // Matched as a substring, so rows can leave out what differs between machines, such as the
    // scratch path or the free space on the disk.
    const char* message;  // part of the line after "nalodec: "
};

// Lets GoogleTest show a failing row by its name instead of its bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class NalodecError : public tooltest::ScratchDirectory, public ::testing::WithParamInterface<ErrorCase> {
protected:
    // Runs before every row, so each one starts with the full set of inputs, whichever it uses.
    // Several expected messages depend on the sizes chosen here.
    void SetUp() override {
        // The base class goes first, because everything below writes into its directory.
        ScratchDirectory::SetUp();
        // The loop section is blocks 10 to 39, 30 blocks of 28 frames. Repeated 2000000000 times,
        // that is 1.68e12 frames, or 3.36 TB at 2 bytes each, the size the "longer than the disk
        // holds" row expects. Other counts here would change that message.
        const fixtures::HeaderParams good{.channels = 1, .blockCount = 40, .loopStart = 10};
        WriteFile("good.sew", fixtures::MakeRandomFile(good, 1));
        // Long enough to pass the limit of 1e+09 s: 400 blocks are 11200 frames, 0.508 s at 22050
        // Hz, and 2147483647 passes of that last about 1.09e+09 s. With 40 blocks the play would
        // stay below the limit and the rows would see another error.
        WriteFile("noloop.sew", fixtures::MakeRandomFile({.channels = 1, .blockCount = 400}, 1));
        // Serves as an input that is no sound file, and also as a file standing where --output-dir
        // wants a directory.
        WriteText("text.txt", "plain text, not a sound file\n");
        // At three bytes the tool reports only the length; cut.sew, with 20 bytes, gets the
        // message about a header cut off.
        WriteText("short3.sew", "SeW");
        WriteFile("cut.sew", [] {
            // Starts from a valid header and shortens it, so the length is the only thing wrong.
            fixtures::Bytes header = fixtures::MakeHeader({.blockCount = 4});
            header.resize(20);
            return header;
        }());
        // Bytes 45 and 46 swapped: 2 bits per sample, 16 channels.
        WriteFile("refused.bgm", [] {
            // No sound data follows the header, though it announces 4 blocks: the expected message
            // is about the header, so that check has to come before any look at the data.
            fixtures::Bytes header = fixtures::MakeHeader({.kind = fixtures::HeaderKind::BgmStream, .blockCount = 4});
            std::swap(header[45], header[46]);
            return header;
        }());
        // With zero blocks the header alone is the whole stream, so nothing is cut off and the
        // refusal is about the count itself.
        WriteFile("noblocks.sew", fixtures::MakeHeader({.blockCount = 0}));
        // Unlike the header-only inputs, this one has its blocks, which leaves the rate of 0 as
        // the reason to refuse it.
        WriteFile("zerorate.sew", fixtures::MakeRandomFile({.sampleRate = 0, .blockCount = 4}, 2));
        // 800 frames at 8000 Hz last 0.1 s and fill 28.57 blocks, so 29 with padding. The valid
        // loop starts are therefore 0 to 28: the rows asking for block 29 and for 0.2 s both lie
        // beyond the end.
        ASSERT_TRUE(tooltest::WriteAudio(PathOf("mono.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000,
                                         std::vector<double>(800, 0.25)));
        // Interleaved, so 700 values are 100 frames of 7 channels, one channel above the limit of
        // 6.
        ASSERT_TRUE(tooltest::WriteAudio(PathOf("seven.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 7, 8000,
                                         std::vector<double>(7 * 100, 0.1)));
        // The rate is above the encoder's limit of 100000 Hz, while the single channel is within
        // its bounds.
        ASSERT_TRUE(tooltest::WriteAudio(PathOf("fast.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 192000,
                                         std::vector<double>(1000, 0.1)));
        // A directory whose name ends in .wav passes as an output format, so decoding onto it
        // reaches the check for directories.
        std::filesystem::create_directory(PathOf("taken.wav"));
    }

    // The table is built before any scratch directory exists, so paths are filled in here:
    // "@good.sew" becomes that file's full path, and "@nowhere/out.wav" a path in a directory that
    // nothing creates. Arguments without the mark, such as "-" or "{stem}.wav", pass unchanged.
    std::vector<std::string> Expand(const std::vector<std::string>& arguments) const {
        std::vector<std::string> expanded;
        for (const std::string& argument : arguments)
            expanded.push_back(!argument.empty() && argument[0] == '@' ? PathOf(argument.substr(1)) : argument);
        return expanded;
    }
};

// Applies the same checks to every row; only the exit code and the message differ.
TEST_P(NalodecError, ReportsOneLineAndLeavesNothingBehind) {
    const ErrorCase& c = GetParam();
    // Taken after SetUp, so the inputs are in the list and only what the tool adds or removes can
    // make a difference.
    const std::set<std::string> before = Entries();

    const tooltest::ProcessResult run = tooltest::RunNalodec(Expand(c.arguments));
    // Fatal, since the output of a run that was cut short says nothing about the refusal.
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, c.exitCode);
    // With position 0, rfind can match only at the very start, so this is a prefix test that does
    // not search the rest of the text.
    EXPECT_EQ(run.err.rfind("nalodec: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // Exactly one newline, which the next check finds at the end, means one complete line: neither
    // a second message nor a usage text may follow.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.err.back(), '\n');
    // Catches a leftover output or temporary file, and an input that has disappeared. Names are
    // compared, not contents.
    EXPECT_EQ(Entries(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, NalodecError,
    ::testing::Values(
        ErrorCase{"InfoOfMissingFile",
                  {"info", "@missing.sew"},
                  FAILED,
                  "missing.sew: cannot open (No such file or directory)"},
        ErrorCase{"InfoOfADirectory", {"info", "@taken.wav"}, FAILED, "taken.wav: cannot read (Is a directory)"},
        ErrorCase{"InfoOfTextFile", {"info", "@text.txt"}, FAILED, "text.txt: not a SeWave or BGMStream file"},
        ErrorCase{
            "InfoOfThreeBytes", {"info", "@short3.sew"}, FAILED, "short3.sew: too short for a sound file (3 bytes)"},
        ErrorCase{"InfoOfCutHeader",
                  {"info", "@cut.sew"},
                  FAILED,
                  "cut.sew: too short: the 48-byte header is cut off after 20 bytes"},
        ErrorCase{"InfoOfRefusedHeader",
                  {"info", "@refused.bgm"},
                  FAILED,
                  "refused.bgm: BGMStream header refused: 16 channels, not 1 to 6"},
        ErrorCase{"DecodeOfRefusedHeader",
                  {"decode", "@refused.bgm", "-o", "@out.wav"},
                  FAILED,
                  "BGMStream header refused: 16 channels"},
        ErrorCase{"DecodeOfStreamWithoutBlocks",
                  {"decode", "@noblocks.sew", "-o", "@out.wav"},
                  FAILED,
                  "SeWave header refused: no blocks"},
        ErrorCase{"DecodeOfStreamWithoutRate",
                  {"decode", "@zerorate.sew", "-o", "@out.wav"},
                  FAILED,
                  "SeWave header refused: sample rate 0 Hz"},
        ErrorCase{"DecodeOfNotASoundFile",
                  {"decode", "@mono.wav", "-o", "@out.wav"},
                  FAILED,
                  "not a SeWave or BGMStream file"},
        ErrorCase{"DecodeIntoMissingDirectory",
                  {"decode", "@good.sew", "-o", "@nowhere/out.wav"},
                  FAILED,
                  "out.wav: cannot create (No such file or directory)"},
        ErrorCase{
            "DecodeOntoADirectory", {"decode", "@good.sew", "-o", "@taken.wav"}, FAILED, "taken.wav: is a directory"},
        ErrorCase{"DecodeToUnknownFormat",
                  {"decode", "@good.sew", "-o", "@out.mp3"},
                  FAILED,
                  "out.mp3: unknown output format; name it .wav, .flac or .ogg"},
        ErrorCase{"DecodeForceLoopWithoutBound",
                  {"decode", "@good.sew", "-o", "@out.wav", "--force-loop"},
                  USAGE,
                  "decode: --force-loop repeats without end and needs --duration SECONDS"},
        ErrorCase{"DecodeWithBadLoopCount",
                  {"decode", "@good.sew", "-o", "@out.wav", "--loop-count", "2x"},
                  USAGE,
                  "--loop-count needs a whole number, not '2x'"},
        ErrorCase{"DecodeWithCompressionLevelBeyondEight",
                  {"decode", "@good.sew", "-o", "@out.flac", "--compression-level", "9"},
                  USAGE,
                  "--compression-level needs a whole number from 0 to 8, not '9'"},
        ErrorCase{"DecodeWithZeroDuration",
                  {"decode", "@good.sew", "-o", "@out.wav", "--duration", "0"},
                  USAGE,
                  "--duration needs a positive number of seconds"},
        ErrorCase{"DecodeOfStandardInputWithoutOutput",
                  {"decode", "-"},
                  USAGE,
                  "decode: standard input has no name to make the output's from; give -o OUT, or -o -"},
        ErrorCase{"DecodeWithoutFile", {"decode", "-o", "@out.wav"}, USAGE, "decode: give the FILE to decode"},
        ErrorCase{"DecodeManyFilesIntoOneName",
                  {"decode", "@good.sew", "@text.txt", "-o", "@out.wav"},
                  USAGE,
                  "-o names one file; for many give a template"},
        ErrorCase{"DecodeManyFilesToStandardOutput",
                  {"decode", "@good.sew", "@text.txt", "-o", "-"},
                  USAGE,
                  "-o - takes one FILE"},
        ErrorCase{"DecodeWithUnknownTemplateField",
                  {"decode", "@good.sew", "-o", "{stem}.wav"},
                  USAGE,
                  "-o '{stem}.wav' has a field other than {dir}, {name} and {ext}"},
        ErrorCase{"DecodeWithLoopsAndLoopCount",
                  {"decode", "@good.sew", "--loops", "2", "--loop-count", "1"},
                  USAGE,
                  "--loops counts every pass and --loop-count the extra ones; give one of them"},
        ErrorCase{"DecodeIgnoringTheLoopItLoops",
                  {"decode", "@good.sew", "--ignore-loop", "--loops", "2"},
                  USAGE,
                  "--ignore-loop plays the stream once"},
        ErrorCase{"DecodeWithZeroLoops",
                  {"decode", "@good.sew", "--loops", "0"},
                  USAGE,
                  "--loops needs a positive number of passes, not '0'"},
        ErrorCase{"DecodeWithSeventyFiveSeconds",
                  {"decode", "@good.sew", "--fade", "1:75"},
                  USAGE,
                  "--fade needs a non-negative number of seconds or m:ss.fff, not '1:75'"},
        // Counts and times that would overflow, or ask for more than any disk holds.
        ErrorCase{"DecodeWithTheLargestLoopCountWithoutALoopPoint",
                  {"decode", "@noloop.sew", "-o", "@out.wav", "--loop-count", "2147483647"},
                  USAGE,
                  "the loop options ask for a play of more than 1e+09 s"},
        ErrorCase{"InfoWithTheLargestLoopCountWithoutALoopPoint",
                  {"info", "@noloop.sew", "--loop-count", "2147483647"},
                  USAGE,
                  "the loop options ask for a play of more than 1e+09 s"},
        ErrorCase{"DecodeWithAFadeLongerThanTheDiskHolds",
                  {"decode", "@good.sew", "-o", "@out.wav", "--fade", "999999999"},
                  FAILED,
                  "out.wav: needs 44.1 TB and its file system has"},
        ErrorCase{"DecodeWithAFadeDelayLongerThanTheDiskHolds",
                  {"decode", "@good.sew", "-o", "@out.wav", "--fade-delay", "999999999", "--loop-count", "1"},
                  FAILED,
                  "out.wav: needs 44.1 TB and its file system has"},
        ErrorCase{"DecodeLongerThanTheDiskHolds",
                  {"decode", "@good.sew", "-o", "@out.wav", "--loop-count", "2000000000"},
                  FAILED,
                  "out.wav: needs 3.36 TB and its file system has"},
        ErrorCase{"DecodeOfAForcedLoopLongerThanTheDiskHolds",
                  {"decode", "@good.sew", "-o", "@out.flac", "--force-loop", "--duration", "999999999"},
                  FAILED,
                  "out.flac: needs 44.1 TB and its file system has"},
        // A minus sign makes no time, whatever follows it.
        ErrorCase{"DecodeWithANegativeDuration",
                  {"decode", "@good.sew", "-o", "@out.wav", "--duration", "-0:30"},
                  USAGE,
                  "--duration needs a positive number of seconds or m:ss.fff, not '-0:30'"},
        ErrorCase{"DecodeWithANegativeDurationInHours",
                  {"decode", "@good.sew", "-o", "@out.wav", "--duration", "-0:00:05"},
                  USAGE,
                  "--duration needs a positive number of seconds or m:ss.fff, not '-0:00:05'"},
        ErrorCase{"DecodeWithANegativeFade",
                  {"decode", "@good.sew", "-o", "@out.wav", "--fade", "-0:05"},
                  USAGE,
                  "--fade needs a non-negative number of seconds or m:ss.fff, not '-0:05'"},
        ErrorCase{"DecodeWithANegativeFadeDelay",
                  {"decode", "@good.sew", "-o", "@out.wav", "--fade-delay", "-0:05"},
                  USAGE,
                  "--fade-delay needs a non-negative number of seconds or m:ss.fff, not '-0:05'"},
        ErrorCase{"DecodeWithANegativeMinuteField",
                  {"decode", "@good.sew", "-o", "@out.wav", "--duration", "1:-0:05"},
                  USAGE,
                  "--duration needs a positive number of seconds or m:ss.fff, not '1:-0:05'"},
        ErrorCase{"DecodeIntoAnOutputDirectoryBelowAFile",
                  {"decode", "@good.sew", "--output-dir", "@text.txt/sub"},
                  FAILED,
                  "text.txt/sub: cannot make the directory (Not a directory)"},
        ErrorCase{
            "DecodeWithNoJobs", {"decode", "@good.sew", "-j", "0"}, USAGE, "-j needs a number of files from 1 to 256"},
        // Beyond what the interrupt cleanup tracks, Ctrl-C would leave temporary files behind.
        ErrorCase{"DecodeWithMoreJobsThanTheCleanupTracks",
                  {"decode", "@good.sew", "-j", "257"},
                  USAGE,
                  "-j needs a number of files from 1 to 256"},
        ErrorCase{"InfoOfTwoStandardInputs", {"info", "-", "-"}, USAGE, "'-' reads standard input and stands alone"},
        ErrorCase{"EncodeOfMissingFile",
                  {"encode", "@missing.wav", "-o", "@out.sew"},
                  FAILED,
                  "missing.wav: cannot open (No such file or directory)"},
        ErrorCase{"EncodeOfTextFile",
                  {"encode", "@text.txt", "-o", "@out.sew"},
                  FAILED,
                  "text.txt: not a readable audio file"},
        ErrorCase{"EncodeOfSevenChannels",
                  {"encode", "@seven.wav", "-o", "@out.sew"},
                  FAILED,
                  "seven.wav: has 7 channels; 1 to 6 can be encoded"},
        ErrorCase{"EncodeAboveTheRateLimit",
                  {"encode", "@fast.wav", "-o", "@out.sew"},
                  FAILED,
                  "fast.wav: has a sample rate of 192000 Hz; 1 to 100000 Hz can be encoded"},
        ErrorCase{"EncodeWithLoopStartPastTheEnd",
                  {"encode", "@mono.wav", "-o", "@out.sew", "--loop-start", "29"},
                  USAGE,
                  "--loop-start 29 lies beyond the stream's 29 blocks"},
        ErrorCase{"EncodeWithLoopTimePastTheEnd",
                  {"encode", "@mono.wav", "-o", "@out.sew", "--loop-start", "0.2s"},
                  USAGE,
                  "--loop-start 0.2s lies beyond"},
        ErrorCase{"EncodeWithOddBlock",
                  {"encode", "@mono.wav", "-o", "@out.sew", "--frames-per-block", "27"},
                  USAGE,
                  "--frames-per-block needs an even number from 2 to 254, not '27'"},
        ErrorCase{"EncodeWithUnknownKind",
                  {"encode", "@mono.wav", "-o", "@out.sew", "--kind", "wave"},
                  USAGE,
                  "--kind is sewave or bgmstream, not 'wave'"},
        ErrorCase{"EncodeIntoMissingDirectory",
                  {"encode", "@mono.wav", "-o", "@nowhere/out.sew"},
                  FAILED,
                  "out.sew: cannot create (No such file or directory)"},
        ErrorCase{"NoCommand", {}, USAGE, "no command given (see 'nalodec --help')"},
        ErrorCase{"UnknownCommand", {"play", "@good.sew"}, USAGE, "unknown command 'play'"},
        ErrorCase{"UnknownOption",
                  {"info", "--verbose", "@good.sew"},
                  USAGE,
                  "info: unknown option '--verbose' (see 'nalodec info --help')"},
        ErrorCase{"OptionWithoutValue", {"decode", "@good.sew", "-o"}, USAGE, "option --output needs a value"}),
    [](const auto& info) { return std::string(info.param.name); });

// Interrupted while writing, the tool removes its temporary file.
class NalodecInterrupted : public tooltest::ScratchDirectory {};

// The signal has to arrive in the middle of writing, so the test watches the directory for the
// temporary file instead of sleeping for a fixed time.
TEST_F(NalodecInterrupted, RemovesItsTemporaryFile) {
    // With loopStart 0 the whole stream repeats, which lets a small input feed any length of
    // output.
    WriteFile("good.sew", fixtures::MakeRandomFile({.sampleRate = 44100, .blockCount = 400, .loopStart = 0}, 4));
    // Hours of output: the run is still writing when the signal comes. The tool refuses at
    // once an output its file system has no room for, so the test needs that room.
    constexpr std::uintmax_t OUTPUT_BYTES = std::uintmax_t{36000} * 44100 * 4;
    // Passing an error_code makes space() report a failure here instead of throwing; the test then
    // goes on without knowing the room.
    std::error_code error;
    const std::filesystem::space_info room = std::filesystem::space(PathOf("good.sew"), error);
    // The need is 36000 s * 44100 frames * 4 bytes = 6350400000 bytes, shown as 6350 MB. With less
    // room the tool would refuse at once and there would be no writing to interrupt, so the test
    // is skipped, not failed.
    if (!error && room.available < OUTPUT_BYTES)
        GTEST_SKIP() << "the scratch directory's file system has " << room.available / 1000000
                     << " MB free; the ten hours of output need " << OUTPUT_BYTES / 1000000 << " MB";
    // Unlike RunNalodec, this leaves the tool running while the test goes on. --force-loop has no
    // end of its own, so --duration is required with it.
    tooltest::RunningProcess run(tooltest::NalodecPath(), {"decode", PathOf("good.sew"), "-o", PathOf("out.wav"),
                                                           "--force-loop", "--duration", "36000"});
    // A steady clock is not moved by changes to the system time, so the limit is a true 30 s.
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // good.sew is the first entry and the temporary file the second. The short pause keeps the
    // wait from using a whole processor core.
    while (Entries().size() < 2 && std::chrono::steady_clock::now() < giveUpAt)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Fails both when the time ran out with the input alone and when more than one extra file
    // turned up.
    ASSERT_EQ(Entries().size(), 2u) << "no temporary file appeared";
    // The second entry must bear another name than the output's, so that an unfinished out.wav is
    // not taken for a complete one.
    EXPECT_EQ(Entries().count("out.wav"), 0u);

    // A system that cannot deliver the signal gives no answer about the cleanup, so that counts as
    // skipped.
    if (!run.Interrupt()) GTEST_SKIP() << "this system could not send the tool an interruption";
    // An empty result means the tool was still running after 30 s; it has to be ruled out before
    // the value is read below.
    const std::optional<int> exitCode = run.Wait(std::chrono::seconds(30));
    ASSERT_TRUE(exitCode.has_value()) << "the tool did not stop";
    EXPECT_EQ(*exitCode, tooltest::INTERRUPTED_EXIT_CODE);
    // Only the input may be left: the temporary file is gone, and no partial out.wav has taken its
    // place.
    EXPECT_EQ(Entries(), (std::set<std::string>{"good.sew"}));
}

}  // namespace
