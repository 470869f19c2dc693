// "nalodec decode" plays through the playback engine: each pass of the loop section
// follows the last with the predictor history carried on, as the filter plays it.
#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "sound/ByteOrder.h"
#include "fixtures/SoundFixtures.h"
#include "tests/tools/ProcessRunner.h"
#include "tests/tools/ScratchDirectory.h"
#include "tests/tools/ToolTestAudio.h"

namespace {

using BlockRange = std::pair<std::uint32_t, std::uint32_t>;  // [first, end)

// The blocks of ranges decoded one after another from one zeroed history; sound data
// missing from the file counts as zero bytes.
std::vector<std::int16_t> ExpectedPlayback(const fixtures::HeaderParams& params, const fixtures::Bytes& file,
                                           const std::vector<BlockRange>& ranges) {
    sound::SoundDecoder decoder = fixtures::MakeDecoder(params);
    fixtures::Bytes data(file.begin() + params.dataOffset, file.end());
    data.resize(decoder.FileBytes(params.blockCount), 0);

    std::vector<std::uint8_t> pcm;
    std::vector<std::uint8_t> block(decoder.OutputBytes(1));
    for (const auto& [first, end] : ranges) {
        for (std::uint32_t b = first; b < end; ++b) {
            decoder.DecodeBlocks(1, data.data() + decoder.FileBytes(b), block.data());
            pcm.insert(pcm.end(), block.begin(), block.end());
        }
    }
    std::vector<std::int16_t> samples(pcm.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(sound::ReadU16LE(&pcm[2 * i]));
    return samples;
}

// Frame i of the last fadeFrames keeps (fadeFrames - i) / fadeFrames of its level,
// rounded toward zero.
void FadeOut(std::vector<std::int16_t>& samples, unsigned channels, std::size_t fadeFrames) {
    const std::size_t frames = samples.size() / channels;
    for (std::size_t i = 0; i < fadeFrames; ++i)
        for (unsigned c = 0; c < channels; ++c) {
            std::int16_t& sample = samples[(frames - fadeFrames + i) * channels + c];
            sample = static_cast<std::int16_t>(std::int64_t{sample} * static_cast<std::int64_t>(fadeFrames - i) /
                                               static_cast<std::int64_t>(fadeFrames));
        }
}

// The whole stream and then the loop section over and over, more than enough for a cut.
std::vector<BlockRange> Passes(BlockRange whole, BlockRange loop, int passes) {
    std::vector<BlockRange> ranges{whole};
    for (int pass = 1; pass < passes; ++pass) ranges.push_back(loop);
    return ranges;
}

struct PlaybackCase {
    const char* name;
    fixtures::HeaderParams params;
    std::vector<std::string> options;
    const char* output;
    std::vector<BlockRange> blocks;
    std::optional<std::size_t> frameLimit;  // where the options cut the blocks short
    std::size_t fadeFrames = 0;             // the last frames, fading out
    const char* warning = nullptr;          // what is said on stderr after "nalodec: warning: FILE: "
};

void PrintTo(const PlaybackCase& c, std::ostream* os) { *os << c.name; }

class NalodecDecode : public tooltest::ScratchDirectory, public ::testing::WithParamInterface<PlaybackCase> {};

TEST_P(NalodecDecode, WritesTheBlocksThePlaybackRulesGive) {
    const PlaybackCase& c = GetParam();
    const fixtures::Bytes file = fixtures::MakeRandomFile(c.params, 11);
    WriteFile("in.snd", file);

    std::vector<std::string> arguments{"decode", PathOf("in.snd"), "-o", PathOf(c.output)};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const tooltest::ProcessResult run = tooltest::RunNalodec(arguments);
    ASSERT_FALSE(run.timedOut);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, c.warning == nullptr ? "" : "nalodec: warning: " + PathOf("in.snd") + ": " + c.warning + "\n");

    std::vector<std::int16_t> expected = ExpectedPlayback(c.params, file, c.blocks);
    if (c.frameLimit) {
        ASSERT_GE(expected.size(), *c.frameLimit * c.params.channels) << "the case's blocks are too few";
        expected.resize(*c.frameLimit * c.params.channels);
    }
    FadeOut(expected, c.params.channels, c.fadeFrames);
    const nalodec::AudioClip written = tooltest::ReadAudio(PathOf(c.output));
    EXPECT_EQ(written.channels, c.params.channels);
    EXPECT_EQ(written.sampleRate, c.params.sampleRate & 0x7FFFFFFFu);
    ASSERT_EQ(written.samples.size(), expected.size());
    EXPECT_TRUE(written.samples == expected);
    EXPECT_NE(run.out.find(": " + std::to_string(expected.size() / c.params.channels) + " frames"), std::string::npos)
        << run.out;
    EXPECT_EQ(Entries(), (std::set<std::string>{"in.snd", c.output}));
}

// 22050 Hz at 28 frames per block gives 196 blocks per buffer, so each pass of 500
// blocks takes three buffers and the loop section starts inside the first.
const fixtures::HeaderParams ADPCM_LOOPED{.blockCount = 500, .loopStart = 123};
const fixtures::HeaderParams ADPCM_UNLOOPED{.blockCount = 500};
const BlockRange WHOLE{0, 500};
const BlockRange LOOP{123, 500};

INSTANTIATE_TEST_SUITE_P(
    LoopSettings, NalodecDecode,
    ::testing::Values(
        PlaybackCase{"PlaysOnceByDefault", ADPCM_LOOPED, {}, "out.wav", {WHOLE}, {}},
        PlaybackCase{"LoopCountOneAddsOneLoopPass", ADPCM_LOOPED, {"--loop-count", "1"}, "out.wav", {WHOLE, LOOP}, {}},
        PlaybackCase{"LoopCountWithoutLoopPointRepeatsTheWholeStream",
                     ADPCM_UNLOOPED,
                     {"--loop-count=2"},
                     "out.wav",
                     {WHOLE, WHOLE, WHOLE},
                     {},
                     0,
                     "no loop point; --loop-count 2 repeats the whole stream"},
        PlaybackCase{"NegativeLoopCountPlaysOnce", ADPCM_LOOPED, {"--loop-count", "-3"}, "out.wav", {WHOLE}, {}},
        PlaybackCase{"ForceLoopRunsUntilTheDuration",
                     ADPCM_LOOPED,
                     {"--force-loop", "--duration", "1.5"},
                     "out.wav",
                     {WHOLE, LOOP, LOOP},
                     33075},
        PlaybackCase{"ForceLoopWithoutLoopPointPlaysOnce",
                     ADPCM_UNLOOPED,
                     {"--force-loop", "--duration", "5"},
                     "out.wav",
                     {WHOLE},
                     {},
                     0,
                     "no loop point; --force-loop plays the stream once"},
        PlaybackCase{"DurationCutsAPassShort", ADPCM_LOOPED, {"--duration", "0.2"}, "out.wav", {WHOLE}, 4410},
        // 2000 blocks per buffer; the loop section is the stream's last fifth.
        PlaybackCase{"Pcm16BgmStreamToFlac",
                     {.kind = fixtures::HeaderKind::BgmStream,
                      .codec = sound::CODEC_PCM16,
                      .channels = 1,
                      .samplesPerBlock = 1,
                      .sampleRate = 8000,
                      .blockCount = 5000,
                      .loopStart = 4000},
                     {"--loop-count", "1"},
                     "out.flac",
                     {{0, 5000}, {4000, 5000}},
                     {}},
        // A loop section of one block, replayed twice with the history running on.
        PlaybackCase{"SixChannelsWithALastBlockLoop",
                     {.channels = 6, .samplesPerBlock = 254, .sampleRate = 44100, .blockCount = 100, .loopStart = 99},
                     {"--loop-count", "2"},
                     "out.WAV",
                     {{0, 100}, {99, 100}, {99, 100}},
                     {}},
        // About 6 MB of output: several of the writer's buffers, handed on while decoding goes on.
        PlaybackCase{"ManyWriteBuffersOfSixChannels",
                     {.channels = 6, .samplesPerBlock = 254, .sampleRate = 44100, .blockCount = 2000, .loopStart = 500},
                     {"--loop-count", "1", "--duration", "14"},
                     "out.wav",
                     {{0, 2000}, {500, 2000}},
                     617400},
        PlaybackCase{"ManyWriteBuffersToFlacAtTheFastestLevel",
                     {.channels = 6, .samplesPerBlock = 254, .sampleRate = 44100, .blockCount = 2000},
                     {"--compression-level", "0"},
                     "out.flac",
                     {{0, 2000}},
                     {}},
        // Buffers of 9362 blocks, each decoded on several threads, the loop's history carried on.
        PlaybackCase{"LongStereoDecodedOnSeveralThreads",
                     {.sampleRate = 44100, .blockCount = 20000, .loopStart = 5000},
                     {"--loop-count", "1"},
                     "out.wav",
                     {{0, 20000}, {5000, 20000}},
                     {}},
        PlaybackCase{"FlacAtTheSmallestLevel",
                     ADPCM_LOOPED,
                     {"--compression-level=8", "--loop-count", "1"},
                     "out.flac",
                     {WHOLE, LOOP},
                     {}}),
    [](const auto& info) { return std::string(info.param.name); });

// --loops counts every pass through the loop section, fractions too; the fade follows the
// passes and plays on through the loop, after --fade-delay; without a loop, the fade lies
// over the stream's end. The intro is 123 blocks of 28 frames (3444), the loop section
// 377 (10556 frames), at 22050 Hz.
INSTANTIATE_TEST_SUITE_P(
    LoopsAndFades, NalodecDecode,
    ::testing::Values(
        // 3444 + 2.5 * 10556 = 29834: halfway through the third pass.
        PlaybackCase{"FractionalLoopsEndInsideAPass",
                     ADPCM_LOOPED,
                     {"--loops", "2.5", "--fade", "0"},
                     "out.wav",
                     Passes(WHOLE, LOOP, 3),
                     29834},
        // A quarter pass rounds to the nearest frame: 10556 / 4 = 2639.
        PlaybackCase{"QuarterPassToFlac",
                     ADPCM_LOOPED,
                     {"--loops=1.25", "--fade=0"},
                     "out.flac",
                     Passes(WHOLE, LOOP, 2),
                     14000 + 2639},
        // Two passes (24556 frames) and a fade of 11025 running on into the third.
        PlaybackCase{"FadeFollowsThePasses",
                     ADPCM_LOOPED,
                     {"--loops", "2", "--fade", "0:00.500"},
                     "out.wav",
                     Passes(WHOLE, LOOP, 4),
                     24556 + 11025,
                     11025},
        // One pass, 0.2 s (4410 frames) on through the loop, then 0.1 s (2205) of fade.
        PlaybackCase{"FadeDelayPlaysOnFirst",
                     ADPCM_LOOPED,
                     {"--loops", "1", "--fade", "0.1s", "--fade-delay", "0.2"},
                     "out.wav",
                     Passes(WHOLE, LOOP, 2),
                     14000 + 4410 + 2205,
                     2205},
        // Without --fade, --loops fades over 10 s: 220500 frames, 21 more passes.
        PlaybackCase{"LoopsFadeOverTenSecondsByDefault",
                     ADPCM_LOOPED,
                     {"--loops", "1.5"},
                     "out.wav",
                     Passes(WHOLE, LOOP, 24),
                     14000 + 5278 + 220500,
                     220500},
        // --loop-count keeps the filter's count and no fade unless asked.
        PlaybackCase{"LoopCountWithAFade",
                     ADPCM_LOOPED,
                     {"--loop-count", "1", "--fade", "0.25"},
                     "out.wav",
                     Passes(WHOLE, LOOP, 3),
                     24556 + 5513,
                     5513},
        PlaybackCase{"FadeOverTheEndWithoutALoop", ADPCM_UNLOOPED, {"--fade", "0.1"}, "out.wav", {WHOLE}, {}, 2205},
        // 0.05 s is 1102.5 frames, rounded to 1103.
        PlaybackCase{"IgnoreLoopPlaysOnceAndFadesTheEnd",
                     ADPCM_LOOPED,
                     {"--ignore-loop", "--fade", "0.05"},
                     "out.wav",
                     {WHOLE},
                     {},
                     1103},
        // The duration cuts the whole short; the fade, longer than what is left, ends with it.
        PlaybackCase{"DurationCutsTheFadeShort",
                     ADPCM_LOOPED,
                     {"--loops", "3", "--fade", "1", "--duration", "0:00.9"},
                     "out.wav",
                     {WHOLE, LOOP},
                     19845,
                     19845},
        PlaybackCase{"LoopsWithoutLoopPointPlayOnce",
                     ADPCM_UNLOOPED,
                     {"--loops", "3"},
                     "out.wav",
                     {WHOLE},
                     {},
                     0,
                     "no loop point; --loops 3 plays the stream once"}),
    [](const auto& info) { return std::string(info.param.name); });

// A file cut short inside its sound data plays, when allowed, its whole blocks as the
// full file plays them, and no more: the loop point in the missing part is dropped.
class NalodecTruncated : public tooltest::ScratchDirectory {};

TEST_F(NalodecTruncated, PlaysTheWholeBlocksPresentWhenAllowed) {
    const fixtures::HeaderParams params{.blockCount = 500, .loopStart = 300};
    fixtures::Bytes file = fixtures::MakeRandomFile(params, 5);
    const std::size_t kept = 48 + 100 * 30 + 17;  // 100 whole blocks of 30 bytes and part of one
    file.resize(kept);
    WriteFile("cut.sew", file);

    const tooltest::ProcessResult run = tooltest::RunNalodec(
        {"decode", PathOf("cut.sew"), "-o", PathOf("out.wav"), "--allow-truncated", "--loop-count", "2"});
    ASSERT_FALSE(run.timedOut);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "nalodec: warning: " + PathOf("cut.sew") +
                           ": sound data cut off: the header claims 500 blocks, the file holds 100; decoding those "
                           "without the loop point at block 300, which lies in the missing part\n"
                           "nalodec: warning: " +
                           PathOf("cut.sew") + ": no loop point; --loop-count 2 repeats the whole stream\n");
    const nalodec::AudioClip written = tooltest::ReadAudio(PathOf("out.wav"));
    EXPECT_TRUE(written.samples == ExpectedPlayback(params, file, {{0, 100}, {0, 100}, {0, 100}}));
}

// The result lines count channels as a reader would: "1 channel", "2 channels".
class NalodecResultLines : public tooltest::ScratchDirectory {};

TEST_F(NalodecResultLines, CountChannelsInTheirNumber) {
    const struct {
        std::uint8_t channels;
        const char* words;
    } cases[] = {{1, " 1 channel, "}, {2, " 2 channels, "}, {6, " 6 channels, "}};
    for (const auto& c : cases) {
        const fixtures::HeaderParams params{.channels = c.channels, .blockCount = 20};
        WriteFile("in.sew", fixtures::MakeRandomFile(params, 3));
        const tooltest::ProcessResult decoded =
            tooltest::RunNalodec({"decode", PathOf("in.sew"), "-o", PathOf("out.wav"), "-y"});
        ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
        EXPECT_NE(decoded.out.find(c.words), std::string::npos) << decoded.out;
        const tooltest::ProcessResult encoded =
            tooltest::RunNalodec({"encode", PathOf("out.wav"), "-o", PathOf("again.sew"), "-y"});
        ASSERT_EQ(encoded.exitCode, 0) << encoded.err;
        EXPECT_NE(encoded.out.find(c.words), std::string::npos) << encoded.out;
    }
}

}  // namespace
