// "nalodec decode" plays through the playback engine: each pass of the loop section
// follows the last with the predictor history carried on, as the filter plays it.
#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "sound/ByteOrder.h"
#include "tests/fixtures/SoundFixtures.h"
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

struct PlaybackCase {
    const char* name;
    fixtures::HeaderParams params;
    std::vector<std::string> options;
    const char* output;
    std::vector<BlockRange> blocks;
    std::optional<std::size_t> frameLimit;  // where --duration cuts the blocks short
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
    EXPECT_EQ(run.err, "");

    std::vector<std::int16_t> expected = ExpectedPlayback(c.params, file, c.blocks);
    if (c.frameLimit) expected.resize(*c.frameLimit * c.params.channels);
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
        PlaybackCase{"LoopCountWithoutLoopPointRepeatsTheWholeStream", ADPCM_UNLOOPED, {"--loop-count=2"}, "out.wav",
                     {WHOLE, WHOLE, WHOLE}, {}},
        PlaybackCase{"NegativeLoopCountPlaysOnce", ADPCM_LOOPED, {"--loop-count", "-3"}, "out.wav", {WHOLE}, {}},
        PlaybackCase{"ForceLoopRunsUntilTheDuration", ADPCM_LOOPED, {"--force-loop", "--duration", "1.5"}, "out.wav",
                     {WHOLE, LOOP, LOOP}, 33075},
        PlaybackCase{"ForceLoopWithoutLoopPointPlaysOnce", ADPCM_UNLOOPED, {"--force-loop", "--duration", "5"}, "out.wav",
                     {WHOLE}, {}},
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
                     {}}),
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
                           "without the loop point at block 300, which lies in the missing part\n");
    const nalodec::AudioClip written = tooltest::ReadAudio(PathOf("out.wav"));
    EXPECT_TRUE(written.samples == ExpectedPlayback(params, file, {{0, 100}, {0, 100}, {0, 100}}));
}

}  // namespace
