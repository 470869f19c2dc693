// info --json: one object per file and line, read back by a JSON parser, with the keys the
// README lists; a file that cannot be read still has its object, with "error".
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sstream>

#include "fixtures/SoundFixtures.h"
#include "tests/tools/ProcessRunner.h"
#include "tests/tools/ScratchDirectory.h"

namespace {

using nlohmann::json;

// Runs info --json on three files at once, a looped stream, a text file and a stream without a
// loop point, and reads each line of stdout back as a JSON object. The objects are expected in the
// order of the arguments, so the test picks them by index. The cases differ only in the playback
// options and in the members they compare; the files, the failure in the middle and the list of
// required keys are the same for each. A line that is not a complete JSON value makes the parser
// throw, which fails the test.
std::vector<json> ParseLines(const std::string& text) {
    std::vector<json> objects;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) objects.push_back(json::parse(line));
    return objects;
}

struct JsonCase {
    const char* name;
    std::vector<std::string> options;
    // Has the members "loop" and "plain", one for each readable file. Both must be there, as the
    // test looks them up in a const object, where a missing key is not allowed.
    json expected;  // the members to compare; the rest are checked for presence
};

void PrintTo(const JsonCase& c, std::ostream* os) { *os << c.name; }

class NalodecJson : public tooltest::ScratchDirectory, public ::testing::WithParamInterface<JsonCase> {};

// Required for a readable file whatever the options. A null value counts as present, so a stream
// without a loop point still has its loop keys.
const std::vector<std::string> KEYS = {"file",
                                       "kind",
                                       "codec",
                                       "frames_per_block",
                                       "channels",
                                       "sample_rate",
                                       "blocks",
                                       "frames",
                                       "duration_seconds",
                                       "loop_start_block",
                                       "loop_start_frame",
                                       "loop_start_seconds",
                                       "loop_length_blocks",
                                       "loop_length_frames",
                                       "loop_length_seconds",
                                       "data_offset",
                                       "data_bytes",
                                       "present_bytes",
                                       "truncated",
                                       "present_blocks",
                                       "file_bytes",
                                       "bitrate",
                                       "passes",
                                       "played_frames",
                                       "played_seconds",
                                       "fade_seconds",
                                       "note"};

// 400 blocks of 28 frames at 22050 Hz from block 100: intro 2800 frames, loop 8400.
TEST_P(NalodecJson, DescribesEachFileAsOneObject) {
    const JsonCase& c = GetParam();
    WriteFile("loop.sew", fixtures::MakeRandomFile({.blockCount = 400, .loopStart = 100}, 1));
    // One channel of 8000 one-frame blocks at 8000 Hz: exactly one second, at 8000 * 16 = 128000
    // bit/s.
    WriteFile("plain.bgm", fixtures::MakeRandomFile({.kind = fixtures::HeaderKind::BgmStream,
                                                     .codec = sound::CODEC_PCM16,
                                                     .channels = 1,
                                                     .samplesPerBlock = 1,
                                                     .sampleRate = 8000,
                                                     .blockCount = 8000},
                                                    2));
    WriteText("text.sew", "not a sound file\n");
    // The unreadable file stands between the two good ones, so the third object shows that a
    // failure does not stop the files after it.
    std::vector<std::string> arguments{"info", "--json", PathOf("loop.sew"), PathOf("text.sew"), PathOf("plain.bgm")};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const tooltest::ProcessResult run = tooltest::RunNalodec(arguments);
    ASSERT_FALSE(run.timedOut);
    // One failed file is enough for the failure code, even though the other two are described.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("nalodec: 2 of 3 files described, 1 failed\n"), std::string::npos) << run.err;

    const std::vector<json> objects = ParseLines(run.out);
    // Has to stop the test on a mismatch, because the checks below index the objects.
    ASSERT_EQ(objects.size(), 3u) << run.out;
    for (const std::size_t i : {0u, 2u})
        for (const std::string& key : KEYS) EXPECT_TRUE(objects[i].contains(key)) << key;
    // Compares the whole object, so a failed file may have no members beyond these two.
    EXPECT_EQ(objects[1],
              json({{"file", PathOf("text.sew")}, {"error", PathOf("text.sew") + ": not a SeWave or BGMStream file"}}));

    // Numbers are compared exactly, without a tolerance: loop_start_seconds must be printed with
    // enough digits to read back as the same double as 2800 / 22050.0.
    for (const auto& [key, value] : c.expected["loop"].items()) EXPECT_EQ(objects[0][key], value) << key;
    for (const auto& [key, value] : c.expected["plain"].items()) EXPECT_EQ(objects[2][key], value) << key;
}

// A looped block takes 12000 / 400 = 30 bytes, and 48 bytes of header make the file 12048. With
// --loops 2.5 and a fade of 3 s, the looped file plays 2800 + 21000 + 66150 = 89950 frames, while
// the plain one stays at 8000: without a loop point it gets neither more passes nor the fade's
// frames, and its note says so. Under --force-loop the looped file has no end, so its played
// length is null rather than a number.
INSTANTIATE_TEST_SUITE_P(
    Options, NalodecJson,
    ::testing::Values(
        JsonCase{"OnePass",
                 {},
                 {{"loop",
                   {{"kind", "SeWave"},
                    {"codec", "ADPCM"},
                    {"frames_per_block", 28},
                    {"channels", 2},
                    {"sample_rate", 22050},
                    {"blocks", 400},
                    {"frames", 11200},
                    {"loop_start_block", 100},
                    {"loop_start_frame", 2800},
                    {"loop_start_seconds", 2800 / 22050.0},
                    {"loop_length_blocks", 300},
                    {"loop_length_frames", 8400},
                    {"data_bytes", 12000},
                    {"file_bytes", 12048},
                    {"truncated", false},
                    {"bitrate", 189000.0},
                    {"passes", 1.0},
                    {"played_frames", 11200},
                    {"fade_seconds", 0.0},
                    {"note", nullptr}}},
                  {"plain",
                   {{"kind", "BGMStream"},
                    {"codec", "PCM16"},
                    {"frames_per_block", 1},
                    {"loop_start_block", nullptr},
                    {"loop_length_seconds", nullptr},
                    {"duration_seconds", 1.0},
                    {"bitrate", 128000.0},
                    {"played_seconds", 1.0}}}}},
        // 2800 + 2.5 * 8400 + 3 s of fade at 22050 Hz.
        JsonCase{"FractionalLoopsWithAFade",
                 {"--loops", "2.5", "--fade", "0:03"},
                 {{"loop", {{"passes", 2.5}, {"played_frames", 2800 + 21000 + 66150}, {"fade_seconds", 3.0}}},
                  {"plain",
                   {{"passes", 1.0},
                    {"played_frames", 8000},
                    {"note", "no loop point; --loops 2.5 plays the stream once"}}}}},
        JsonCase{
            "ForcedLoopHasNoEnd",
            {"--force-loop"},
            {{"loop", {{"played_frames", nullptr}, {"played_seconds", nullptr}}},
             {"plain", {{"played_frames", 8000}, {"note", "no loop point; --force-loop plays the stream once"}}}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
