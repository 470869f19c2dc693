// A converted file that plays the stream once keeps its loop point where players and
// engines look for it: a WAV file's "smpl" chunk, and LOOPSTART and LOOPLENGTH comments
// in FLAC and Ogg Vorbis files, in frames. "encode" takes the loop point back from them,
// so a decode and an encode keep the loop. Read back with libsndfile and, natively, with
// metaflac and vorbiscomment (in the cross builds with libFLAC's and libvorbisfile's own
// comment readers, as those programs are not there).
#include <gtest/gtest.h>
#include <sndfile.h>

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <FLAC/metadata.h>
#include <vorbis/vorbisfile.h>
#endif

#include "fixtures/SoundFixtures.h"
#include "tests/tools/ProcessRunner.h"
#include "tests/tools/ScratchDirectory.h"
#include "tests/tools/ToolTestAudio.h"

namespace {

using Comments = std::map<std::string, std::string>;

// "NAME=value" lines into a map; names as written.
Comments ParseCommentLines(const std::string& text) {
    Comments comments;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) comments[line.substr(0, equals)] = line.substr(equals + 1);
        at = end + 1;
    }
    return comments;
}

// The comments of a FLAC or Ogg Vorbis file, by the readers of their own projects.
std::optional<Comments> ReadComments(const std::string& path, bool flac) {
#ifdef _WIN32
    std::string lines;
    if (flac) {
        FLAC__StreamMetadata* tags = nullptr;
        if (!FLAC__metadata_get_tags(path.c_str(), &tags)) return std::nullopt;
        for (FLAC__uint32 i = 0; i < tags->data.vorbis_comment.num_comments; ++i) {
            const auto& entry = tags->data.vorbis_comment.comments[i];
            lines.append(reinterpret_cast<const char*>(entry.entry), entry.length).append("\n");
        }
        FLAC__metadata_object_delete(tags);
    } else {
        OggVorbis_File file;
        if (ov_fopen(path.c_str(), &file) != 0) return std::nullopt;
        const vorbis_comment* comment = ov_comment(&file, -1);
        for (int i = 0; comment != nullptr && i < comment->comments; ++i)
            lines.append(comment->user_comments[i], static_cast<std::size_t>(comment->comment_lengths[i])).append("\n");
        ov_clear(&file);
    }
    return ParseCommentLines(lines);
#else
    const tooltest::ProcessResult run = flac ? tooltest::RunProcess("/usr/bin/metaflac", {"--export-tags-to=-", path})
                                             : tooltest::RunProcess("/usr/bin/vorbiscomment", {"-l", path});
    if (run.timedOut || run.exitCode != 0) return std::nullopt;
    return ParseCommentLines(run.out);
#endif
}

struct SamplerLoop {
    int count = 0;
    int mode = SF_LOOP_NONE;
    unsigned start = 0;
    unsigned end = 0;
};

SamplerLoop ReadSamplerLoop(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return {-1};
    SF_INSTRUMENT instrument{};
    SamplerLoop loop;
    if (sf_command(file, SFC_GET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE) {
        loop.count = instrument.loop_count;
        loop.mode = instrument.loops[0].mode;
        loop.start = instrument.loops[0].start;
        loop.end = instrument.loops[0].end;
    }
    sf_close(file);
    return loop;
}

// 500 blocks of 28 frames at 22050 Hz: 14000 frames, the loop from block 123 (frame 3444).
const fixtures::HeaderParams LOOPED{.blockCount = 500, .loopStart = 123};
const fixtures::HeaderParams UNLOOPED{.blockCount = 500};
constexpr std::uint64_t FRAMES = 14000;
constexpr std::uint64_t LOOP_FRAME = 3444;

struct TagCase {
    const char* name;
    fixtures::HeaderParams params;
    std::vector<std::string> options;
    const char* output;
    bool tagged;  // the loop from LOOP_FRAME to the end
};

void PrintTo(const TagCase& c, std::ostream* os) { *os << c.name; }

class NalodecLoopTags : public tooltest::ScratchDirectory, public ::testing::WithParamInterface<TagCase> {
protected:
    // The tags the output holds: the loop's first frame and its length, or nothing.
    void ExpectLoop(const std::string& output, std::optional<std::pair<std::uint64_t, std::uint64_t>> loop) {
        const std::string path = PathOf(output);
        const std::string extension = output.substr(output.rfind('.'));
        if (extension == ".wav") {
            const SamplerLoop read = ReadSamplerLoop(path);
            if (!loop) {
                EXPECT_EQ(read.count, 0);
                return;
            }
            EXPECT_EQ(read.count, 1);
            EXPECT_EQ(read.mode, SF_LOOP_FORWARD);
            EXPECT_EQ(read.start, loop->first);
            // The chunk holds the last frame played; libsndfile hands it on one further.
            EXPECT_EQ(read.end, loop->first + loop->second);
            return;
        }
        const std::optional<Comments> comments = ReadComments(path, extension == ".flac");
        ASSERT_TRUE(comments.has_value()) << "cannot read the comments of " << output;
        if (!loop) {
            EXPECT_EQ(comments->count("LOOPSTART"), 0u);
            EXPECT_EQ(comments->count("LOOPLENGTH"), 0u);
            return;
        }
        EXPECT_EQ(comments->at("LOOPSTART"), std::to_string(loop->first));
        EXPECT_EQ(comments->at("LOOPLENGTH"), std::to_string(loop->second));
    }
};

TEST_P(NalodecLoopTags, KeepsTheLoopPointOnlyWhereTheFilePlaysOnce) {
    const TagCase& c = GetParam();
    WriteFile("in.snd", fixtures::MakeRandomFile(c.params, 5));
    std::vector<std::string> arguments{"decode", PathOf("in.snd"), "-o", PathOf(c.output)};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const tooltest::ProcessResult run = tooltest::RunNalodec(arguments);
    ASSERT_FALSE(run.timedOut);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ExpectLoop(c.output, c.tagged ? std::optional(std::pair{LOOP_FRAME, FRAMES - LOOP_FRAME}) : std::nullopt);
    // Beside the tags, the file is the stream played once.
    const nalodec::AudioClip written = tooltest::ReadAudio(PathOf(c.output));
    EXPECT_EQ(written.channels, 2u);
    if (c.tagged) {
        EXPECT_EQ(written.Frames(), FRAMES);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, NalodecLoopTags,
    ::testing::Values(TagCase{"WavPlayedOnce", LOOPED, {}, "out.wav", true},
                      TagCase{"FlacPlayedOnce", LOOPED, {}, "out.flac", true},
                      TagCase{"OggPlayedOnce", LOOPED, {}, "out.ogg", true},
                      TagCase{"OggAtTheLowestQuality", LOOPED, {"--quality=-1"}, "out.ogg", true},
                      TagCase{"OneLoopWithoutFadeIsOnce", LOOPED, {"--loops", "1", "--fade", "0"}, "out.flac", true},
                      TagCase{"NoLoopTags", LOOPED, {"--no-loop-tags"}, "out.wav", false},
                      TagCase{"NoLoopTagsInFlac", LOOPED, {"--no-loop-tags"}, "out.flac", false},
                      TagCase{"NoLoopTagsInOgg", LOOPED, {"--no-loop-tags"}, "out.ogg", false},
                      TagCase{"WithoutLoopPoint", UNLOOPED, {}, "out.wav", false},
                      TagCase{"WithoutLoopPointInOgg", UNLOOPED, {}, "out.ogg", false},
                      TagCase{"IgnoredLoop", LOOPED, {"--ignore-loop"}, "out.flac", false},
                      TagCase{"MorePasses", LOOPED, {"--loop-count", "1"}, "out.wav", false},
                      TagCase{"LoopsWithTheirFade", LOOPED, {"--loops", "2"}, "out.flac", false},
                      TagCase{"AFadeOverOnePass", LOOPED, {"--fade", "0.1"}, "out.ogg", false},
                      TagCase{"CutByDuration", LOOPED, {"--duration", "0.3"}, "out.wav", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Where the written sound file's loop starts, as "info --json" reads it; -1 for none.
std::int64_t LoopStartBlockOf(const std::string& path) {
    const tooltest::ProcessResult run = tooltest::RunNalodec({"info", "--json", path});
    if (run.exitCode != 0) return -2;
    const nlohmann::json info = nlohmann::json::parse(run.out);
    return info["loop_start_block"].is_null() ? -1 : info["loop_start_block"].get<std::int64_t>();
}

class NalodecLoopRoundTrip : public tooltest::ScratchDirectory, public ::testing::WithParamInterface<const char*> {};

// decode and then encode give the loop point back, on the same block.
TEST_P(NalodecLoopRoundTrip, EncodeTakesTheLoopPointBack) {
    const std::string converted = std::string("converted.") + GetParam();
    WriteFile("in.snd", fixtures::MakeRandomFile(LOOPED, 5));
    ASSERT_EQ(tooltest::RunNalodec({"decode", PathOf("in.snd"), "-o", PathOf(converted)}).exitCode, 0);
    const tooltest::ProcessResult run = tooltest::RunNalodec({"encode", PathOf(converted), "-o", PathOf("again.sew")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("loop from block 123, frame 3444"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("(the input's loop point)"), std::string::npos) << run.out;
    EXPECT_EQ(LoopStartBlockOf(PathOf("again.sew")), 123);

    // --loop-start stands over the input's own.
    ASSERT_EQ(
        tooltest::RunNalodec({"encode", PathOf(converted), "-o", PathOf("moved.sew"), "--loop-start", "200"}).exitCode,
        0);
    EXPECT_EQ(LoopStartBlockOf(PathOf("moved.sew")), 200);

    // Standard input is read the same.
    ASSERT_EQ(tooltest::RunNalodec(
                  {"decode", PathOf("in.snd"), "-o", PathOf("plain." + std::string(GetParam())), "--no-loop-tags"})
                  .exitCode,
              0);
    ASSERT_EQ(tooltest::RunNalodec({"encode", PathOf("plain." + std::string(GetParam())), "-o", PathOf("plain.sew")})
                  .exitCode,
              0);
    EXPECT_EQ(LoopStartBlockOf(PathOf("plain.sew")), -1);
}

INSTANTIATE_TEST_SUITE_P(Formats, NalodecLoopRoundTrip, ::testing::Values("wav", "flac", "ogg"));

// A loop in a file of another program's making: a sampler loop off the block grid moves
// to the nearest block boundary, and the tool says where it came from.
class NalodecInputLoop : public tooltest::ScratchDirectory {};

TEST_F(NalodecInputLoop, MovesOffTheBlockGridToTheNearestBlock) {
    const std::vector<double> samples(2 * 5600, 0.25);
    SF_INFO info{};
    info.channels = 2;
    info.samplerate = 22050;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(PathOf("sampler.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    SF_INSTRUMENT instrument{};
    instrument.loop_count = 1;
    instrument.loops[0] = {SF_LOOP_FORWARD, 1000, 5599, 0};
    ASSERT_EQ(sf_command(file, SFC_SET_INSTRUMENT, &instrument, sizeof instrument), SF_TRUE);
    ASSERT_EQ(sf_writef_double(file, samples.data(), 5600), 5600);
    sf_close(file);

    const tooltest::ProcessResult run = tooltest::RunNalodec({"encode", PathOf("sampler.wav"), "-o", PathOf("s.sew")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // 1000 / 28 = 35.7: block 36, frame 1008.
    EXPECT_NE(run.out.find("loop from block 36, frame 1008"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("(the input's loop point, frame 1000, moved to the nearest block boundary)"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(LoopStartBlockOf(PathOf("s.sew")), 36);
}

}  // namespace
