// The stream setup at input connection: what is read, what is refused, what is set up.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/engine/EngineTestSupport.h"

namespace engine_test {
namespace {

// Connects the engine to an in-memory file and checks its accessors, the reads logged by m_Reader
// and the duration handed to m_Host. Connect stores the loop settings, builds the header into
// m_Reader and calls ConnectAgain, which runs ConnectStream on the reader as it stands; the
// callback it passes counts requests for the settings. The refusal tests load a good stream first,
// then alter the same reader and connect again, so a cleared descriptor differs from one never
// filled.
TEST_F(EngineTest, ConnectReadsFourThenFortyEightBytesAndSetsUpAtTheStart) {
    fixtures::HeaderParams p;  // stereo ADPCM, 28 frames a block, 22050 Hz
    p.blockCount = 120;
    p.loopStart = 20;
    // Nonzero history is planted first, so the zeros checked at the end show that connecting
    // resets the predictor.
    engine::PlaybackEngineProbe::History(m_Engine, 1) = {5, -6};
    ASSERT_EQ(Connect(p, {2}), engine::RESULT_OK);

    // The second read starts at 0 again, so the 48 bytes include the four already read.
    EXPECT_EQ(m_Reader.calls, (std::vector<ReadCall>{{0, 4}, {0, 48}}));
    EXPECT_EQ(m_Engine.Descriptor().blockCount, 120u);
    EXPECT_EQ(m_Engine.OutputFormat().nSamplesPerSec, 22050u);
    EXPECT_EQ(m_Engine.OutputFormat().nAvgBytesPerSec, 88200u);
    // A quarter second is 22050 / 4 = 5512 frames, and 5512 / 28 = 196 whole blocks, both rounded
    // down.
    EXPECT_EQ(m_Engine.BlocksPerBuffer(), 196u);
    EXPECT_EQ(m_Engine.LoopCount(), 2);
    EXPECT_FALSE(m_Engine.ForceLoop());
    EXPECT_EQ(m_Engine.CurrentBlock(), 0u);
    EXPECT_EQ(m_Engine.LoopPasses(), 0);
    EXPECT_EQ(m_Engine.SegmentStart(), 0);
    EXPECT_EQ(m_Engine.NextSampleTime(), 0);
    EXPECT_EQ(m_Engine.Decoder().history[1], (sound::PredictorHistory{0, 0}));

    // 120 + 100 * 2 blocks of 112 output bytes at 88200 bytes a second.
    EXPECT_EQ(m_Engine.TotalBlocks(), 320u);
    EXPECT_EQ(m_Host.durationsSet, 1);
    EXPECT_EQ(m_Host.duration, m_Engine.Decoder().BlocksToMediaTime(320));
    EXPECT_EQ(m_Engine.StreamDuration(), m_Host.duration);
}

TEST_F(EngineTest, ConnectTakesBothFileKinds) {
    for (const fixtures::HeaderKind kind : {fixtures::HeaderKind::SeWave, fixtures::HeaderKind::BgmStream}) {
        fixtures::HeaderParams p = StereoPcm(30, 4);
        p.kind = kind;
        ASSERT_EQ(Connect(p), engine::RESULT_OK);
        EXPECT_EQ(m_Engine.Descriptor().blockCount, 30u);
        EXPECT_EQ(m_Engine.LoopBase(), 4u);
        // Both kinds carry the same numbers, so a descriptor left from the first could satisfy the
        // checks on the second.
        m_Engine.Disconnect();
    }
}

TEST_F(EngineTest, SettingsAreAskedForOnceAndForceLoopWins) {
    ASSERT_EQ(Connect(StereoPcm(25, 15), {5, true}), engine::RESULT_OK);
    EXPECT_EQ(m_LoopSettingsAsked, 1);
    EXPECT_TRUE(m_Engine.ForceLoop());
    // The 5 passed in is dropped: force-looping sets the count to 0.
    EXPECT_EQ(m_Engine.LoopCount(), 0);
    EXPECT_EQ(m_Host.duration, 25 * SLOW_BLOCK_TIME) << "a force-looped stream reports one pass";
}

TEST_F(EngineTest, DisconnectClearsTheDecoderAndKeepsThePlaybackFields) {
    ASSERT_EQ(Connect(StereoPcm(25, 15), {3}), engine::RESULT_OK);
    // Block 7 can't be mistaken for the 0 that a reset would leave.
    engine::PlaybackEngineProbe::SetCurrentBlock(m_Engine, 7);
    m_Engine.Disconnect();
    EXPECT_EQ(m_Engine.Descriptor(), sound::StreamDescriptor{});
    EXPECT_EQ(m_Engine.CurrentBlock(), 7u);
    EXPECT_EQ(m_Engine.LoopCount(), 3);
}

struct BlocksPerBufferCase {
    const char* label;
    std::uint32_t codec;
    std::uint8_t samplesPerBlock;
    std::uint32_t rate;
    std::uint32_t expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the label instead of the raw bytes
// of the struct.
void PrintTo(const BlocksPerBufferCase& c, std::ostream* os) { *os << c.label; }

class BlocksPerBufferTest : public EngineTest, public testing::WithParamInterface<BlocksPerBufferCase> {};

TEST_P(BlocksPerBufferTest, AQuarterSecondOfWholeBlocksAndNeverNone) {
    const BlocksPerBufferCase& c = GetParam();
    fixtures::HeaderParams p;
    p.codec = c.codec;
    p.samplesPerBlock = c.samplesPerBlock;
    p.sampleRate = c.rate;
    // Three blocks are far fewer than most expected values: the buffer size follows the rate, not
    // the stream's length.
    p.blockCount = 3;
    ASSERT_EQ(Connect(p), engine::RESULT_OK);
    EXPECT_EQ(m_Engine.BlocksPerBuffer(), c.expected);
}

// Rate / 4, then / samplesPerBlock, each rounded down, with a minimum of 1. For example 100000 / 4
// / 2 = 12500, while 3 / 4 = 0 and 250 / 254 = 0 both become 1.
INSTANTIATE_TEST_SUITE_P(
    Rates, BlocksPerBufferTest,
    testing::Values(BlocksPerBufferCase{"Pcm44100", sound::CODEC_PCM16, 1, 44100, 11025},
                    BlocksPerBufferCase{"Pcm22050RoundsDown", sound::CODEC_PCM16, 1, 22050, 5512},
                    BlocksPerBufferCase{"Adpcm28At22050RoundsDownTwice", sound::CODEC_ADPCM, 28, 22050, 196},
                    BlocksPerBufferCase{"Adpcm2At100000", sound::CODEC_ADPCM, 2, 100000, 12500},
                    BlocksPerBufferCase{"PcmBelowFourHzGetsOne", sound::CODEC_PCM16, 1, 3, 1},
                    BlocksPerBufferCase{"Adpcm254At1000GetsOne", sound::CODEC_ADPCM, 254, 1000, 1}),
    [](const testing::TestParamInfo<BlocksPerBufferCase>& info) { return std::string(info.param.label); });

TEST_F(EngineTest, StreamWithLessThanABlockPerQuarterSecondPlaysBlockByBlock) {
    fixtures::HeaderParams p;
    p.samplesPerBlock = 254;
    p.sampleRate = 1000;
    p.blockCount = 3;
    ASSERT_EQ(Connect(p), engine::RESULT_OK);
    // The cap of 10 exceeds the three blocks, so it is the engine that ends the run, at index 2.
    const Run run = Play(10);
    ASSERT_EQ(run.buffers.size(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(run.buffers[i].firstBlock, i);
        EXPECT_EQ(run.buffers[i].blocks, 1u);
    }
    EXPECT_EQ(run.clearedBy, 2);
}

// ---- refusals ----

struct RefusalCase {
    const char* label;
    std::function<void(FakeReader&)> prepare;  // turns a good stereo PCM file into this one
    Result expected;
    // Counts attempted reads, including one that fails: 1 if refused after the first four bytes, 2
    // if refused after the header read.
    std::size_t reads;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.label; }

class ConnectRefusalTest : public EngineTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(ConnectRefusalTest, RefusesAndLeavesTheDecoderCleared) {
    const RefusalCase& c = GetParam();
    // A stream loaded before shows that the refusal clears, not merely fails to load.
    ASSERT_EQ(Connect(StereoPcm(25, 15), {4}), engine::RESULT_OK);
    const int durationsBefore = m_Host.durationsSet;
    m_LoopSettingsAsked = 0;
    // failAtCall indexes into this list, so it must be empty for 0 and 1 to mean the two reads of
    // the next connect.
    m_Reader.calls.clear();
    c.prepare(m_Reader);

    // Connect would rebuild the header and undo what prepare changed.
    EXPECT_EQ(ConnectAgain(), c.expected);
    EXPECT_EQ(m_Engine.Descriptor(), sound::StreamDescriptor{});
    EXPECT_EQ(m_Reader.calls.size(), c.reads);
    EXPECT_EQ(m_LoopSettingsAsked, 0) << "a refused stream reads no settings";
    EXPECT_EQ(m_Host.durationsSet, durationsBefore) << "nor hands over a duration";
}

// Captures p by value because the returned function runs long after the argument is gone.
std::function<void(FakeReader&)> WithHeader(fixtures::HeaderParams p) {
    return [p](FakeReader& r) { r.head = fixtures::MakeHeader(p); };
}

// Starts from a header that connects, so the one change made is what causes the refusal.
fixtures::HeaderParams Changed(std::function<void(fixtures::HeaderParams&)> change) {
    fixtures::HeaderParams p = StereoPcm(25, -1);
    change(p);
    return p;
}

constexpr Result NOT_ACCEPTED = engine::RESULT_TYPE_NOT_ACCEPTED;

INSTANTIATE_TEST_SUITE_P(
    Refusals, ConnectRefusalTest,
    testing::Values(RefusalCase{"NotOurFile",
                                [](FakeReader& r) {
                                    r.head = {'s', 'e', 'w', 'a'};
                                },
                                NOT_ACCEPTED, 1},
                    RefusalCase{"FirstReadFails", [](FakeReader& r) { r.failAtCall = 0; }, NOT_ACCEPTED, 1},
                    RefusalCase{"FirstReadShort", [](FakeReader& r) { r.size = 3; }, NOT_ACCEPTED, 1},
                    RefusalCase{"HeaderReadFails", [](FakeReader& r) { r.failAtCall = 1; }, NOT_ACCEPTED, 2},
                    // Only the reserved last bytes are missing: read as zeros they would still validate.
                    RefusalCase{"HeaderReadShort", [](FakeReader& r) { r.size = 45; }, NOT_ACCEPTED, 2},
                    RefusalCase{"HeaderInvalid", WithHeader(Changed([](auto& p) { p.channels = 7; })), NOT_ACCEPTED, 2},
                    RefusalCase{"NoBlocks", WithHeader(Changed([](auto& p) { p.blockCount = 0; })), NOT_ACCEPTED, 2},
                    RefusalCase{"RateZero", WithHeader(Changed([](auto& p) { p.sampleRate = 0; })), NOT_ACCEPTED, 2},
                    RefusalCase{"RateZeroAfterTheAdjustment", WithHeader(Changed([](auto& p) {
                                    // The rate field itself is nonzero, so testing that field
                                    // alone for zero would let this header through.
                                    p.sampleRate = 0x80000000u;
                                    p.rateAdjust = 0;
                                })),
                                NOT_ACCEPTED, 2}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.label); });

TEST_F(EngineTest, ConnectWithoutAReaderIsUnexpected) {
    ASSERT_EQ(Connect(StereoPcm(25, 15)), engine::RESULT_OK);
    m_LoopSettingsAsked = 0;
    // The cast gives the template a Reader type to deduce, which a bare nullptr can't.
    EXPECT_EQ(ConnectAgain(static_cast<FakeReader*>(nullptr)), engine::RESULT_UNEXPECTED);
    EXPECT_EQ(m_LoopSettingsAsked, 0);
    EXPECT_EQ(m_Engine.Descriptor(), sound::StreamDescriptor{});
}

}  // namespace
}  // namespace engine_test
