// Many files in one run: outputs named after their inputs, beside them, in --output-dir
// (keeping the folders below a directory walked with -r) or from an -o template; a file
// that fails does not stop the others, and the exit status and the summary say so.
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>

#include "fixtures/SoundFixtures.h"
#include "tests/tools/ProcessRunner.h"
#include "tests/tools/ScratchDirectory.h"
#include "tests/tools/ToolTestAudio.h"

namespace {

namespace fs = std::filesystem;

const fixtures::HeaderParams LOOPED{.channels = 1, .blockCount = 300, .loopStart = 100};
const fixtures::HeaderParams UNLOOPED{.kind = fixtures::HeaderKind::BgmStream, .blockCount = 200};
constexpr std::size_t FRAMES_PER_BLOCK = 28;

struct BatchCase {
    const char* name;
    std::vector<std::string> arguments;  // after "decode"; "@x" is x in the scratch directory
    int exitCode;
    std::vector<std::pair<const char*, std::size_t>> outputs;  // each file written, with its frames
    std::vector<std::string> resultLines;                      // stdout, in order; "@x" as above
    std::vector<const char*> messages;                         // parts of stderr
};

void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.name; }

class NalodecBatch : public tooltest::ScratchDirectory, public ::testing::WithParamInterface<BatchCase> {
protected:
    void SetUp() override {
        ScratchDirectory::SetUp();
        fs::create_directories(PathOf("music/stage"));
        WriteFile("music/a.sew", fixtures::MakeRandomFile(LOOPED, 1));
        WriteFile("music/b.BGM", fixtures::MakeRandomFile(UNLOOPED, 2));
        WriteFile("music/stage/c.sew", fixtures::MakeRandomFile(LOOPED, 3));
        WriteText("music/broken.sew", "not a sound file\n");
        WriteText("music/notes.txt", "skipped by -r\n");
    }

    // A path as the tool prints one it joined: with the system's own separators.
    static std::string ShownPath(std::string path) {
#ifdef _WIN32
        std::replace(path.begin(), path.end(), '/', '\\');
#endif
        return path;
    }

    std::string Expand(const std::string& argument) const {
        return !argument.empty() && argument[0] == '@' ? PathOf(argument.substr(1)) : argument;
    }
};

TEST_P(NalodecBatch, DecodesEachFileOnItsOwn) {
    const BatchCase& c = GetParam();
    std::vector<std::string> arguments{"decode"};
    for (const std::string& argument : c.arguments) arguments.push_back(Expand(argument));
    std::set<std::string> expected = Entries();
    const tooltest::ProcessResult run = tooltest::RunNalodec(arguments);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;

    std::string lines;
    // A template keeps the separators it was given; names the tool joins get the system's.
    const bool templated = std::find(c.arguments.begin(), c.arguments.end(), "-o") != c.arguments.end();
    for (const std::string& line : c.resultLines) lines += (templated ? Expand(line) : ShownPath(Expand(line))) + "\n";
    EXPECT_EQ(run.out, lines);
    for (const char* message : c.messages)
        EXPECT_NE(run.err.find(message), std::string::npos) << message << "\n" << run.err;

    for (const auto& [output, frames] : c.outputs) {
        ASSERT_TRUE(fs::exists(PathOf(output))) << output;
        EXPECT_EQ(tooltest::ReadAudio(PathOf(output)).Frames(), frames) << output;
        expected.insert(fs::path(output).begin()->string());
    }
    EXPECT_EQ(Entries(), expected) << "only the outputs are new";
}

constexpr std::size_t A_FRAMES = 300 * FRAMES_PER_BLOCK;
constexpr std::size_t B_FRAMES = 200 * FRAMES_PER_BLOCK;
// --loops 2 --fade 0: the stream and its loop section once more.
constexpr std::size_t A_TWICE = A_FRAMES + 200 * FRAMES_PER_BLOCK;

INSTANTIATE_TEST_SUITE_P(
    Runs, NalodecBatch,
    ::testing::Values(
        BatchCase{"BesideTheInputsWithOneFailing",
                  {"@music/a.sew", "@music/broken.sew", "@music/b.BGM", "-j", "3"},
                  1,
                  {{"music/a.wav", A_FRAMES}, {"music/b.wav", B_FRAMES}},
                  {"@music/a.wav: 8400 frames (0:00:00.380), 1 channel, 22050 Hz",
                   "@music/b.wav: 5600 frames (0:00:00.253), 2 channels, 22050 Hz"},
                  {"broken.sew: not a SeWave or BGMStream file\n", "nalodec: 2 of 3 files decoded, 1 failed\n"}},
        BatchCase{
            "IntoAnOutputDirectoryAsFlac",
            {"@music/a.sew", "@music/b.BGM", "--output-dir", "@out", "--format", "flac", "--loops", "2", "--fade", "0"},
            0,
            {{"out/a.flac", A_TWICE}, {"out/b.flac", B_FRAMES}},
            {"@out/a.flac: 14000 frames (0:00:00.634), 1 channel, 22050 Hz",
             "@out/b.flac: 5600 frames (0:00:00.253), 2 channels, 22050 Hz"},
            {"b.BGM: no loop point; --loops 2 plays the stream once\n", "nalodec: 2 of 2 files decoded\n"}},
        // Only the sound files below the directory, in name order, their folders kept.
        BatchCase{"RecursiveKeepsTheFolders",
                  {"-r", "@music", "--output-dir", "@out", "-j", "1"},
                  1,
                  {{"out/a.wav", A_FRAMES}, {"out/b.wav", B_FRAMES}, {"out/stage/c.wav", A_FRAMES}},
                  {"@out/a.wav: 8400 frames (0:00:00.380), 1 channel, 22050 Hz",
                   "@out/b.wav: 5600 frames (0:00:00.253), 2 channels, 22050 Hz",
                   "@out/stage/c.wav: 8400 frames (0:00:00.380), 1 channel, 22050 Hz"},
                  {"broken.sew: not a SeWave or BGMStream file\n", "nalodec: 3 of 4 files decoded, 1 failed\n"}},
        BatchCase{"FromATemplate",
                  {"@music/a.sew", "@music/b.BGM", "-o", "@{name}-{ext}.wav"},
                  0,
                  {{"a-sew.wav", A_FRAMES}, {"b-BGM.wav", B_FRAMES}},
                  {"@a-sew.wav: 8400 frames (0:00:00.380), 1 channel, 22050 Hz",
                   "@b-BGM.wav: 5600 frames (0:00:00.253), 2 channels, 22050 Hz"},
                  {}},
        BatchCase{"TemplateInsideTheInputsDirectory",
                  {"@music/a.sew", "@music/stage/c.sew", "-o", "{dir}/{name}.flac"},
                  0,
                  {{"music/a.flac", A_FRAMES}, {"music/stage/c.flac", A_FRAMES}},
                  {"@music/a.flac: 8400 frames (0:00:00.380), 1 channel, 22050 Hz",
                   "@music/stage/c.flac: 8400 frames (0:00:00.380), 1 channel, 22050 Hz"},
                  {}},
        // Two inputs that would write the same file: the later one fails, nothing is lost.
        BatchCase{"SameNameFromTwoFolders",
                  {"@music/a.sew", "@music/stage/c.sew", "@music/stage/../a.sew", "--output-dir", "@out"},
                  1,
                  {{"out/a.wav", A_FRAMES}, {"out/c.wav", A_FRAMES}},
                  {"@out/a.wav: 8400 frames (0:00:00.380), 1 channel, 22050 Hz",
                   "@out/c.wav: 8400 frames (0:00:00.380), 1 channel, 22050 Hz"},
                  {"a.wav: is also the output of ", "nalodec: 2 of 3 files decoded, 1 failed\n"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
