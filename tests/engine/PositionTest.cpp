// Moving the position: time to block and pass over the whole looped stream, folding,
// durations of long streams, seeks without a stream, and what a move asks of the host.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/engine/EngineTestSupport.h"
#include "winsupport/Watchdog.h"

namespace engine_test {
namespace {

// Moves the engine with SetStartPosition and checks the block, the loop pass and the segment start
// it ends up with. Several tests first plant other values through PlaybackEngineProbe, so that a
// result can only come from the seek, or from the seek leaving things alone. The 25-block streams
// of SeekTest are also played on to their end from the new position, while the long streams are
// connected and sought but never filled. The last tests read the host's call record to see what a
// seek asks for and when.
constexpr MediaTime T = SLOW_BLOCK_TIME;

// How long one engine call may take before the watchdog ends the test program.
constexpr std::chrono::milliseconds CALL_DEADLINE{10000};

// The watchdog is a local, so it covers this one call. A seek that stepped through the passes one
// by one would run far past the deadline in the farthest case, which lies some 1.8 trillion passes
// of 10 blocks away.
Result SeekWithDeadline(engine::PlaybackEngine& engine, MediaTime t) {
    winsupport::Watchdog watchdog("SetStartPosition", CALL_DEADLINE);
    return engine.SetStartPosition(t);
}

using Runs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

struct SeekCase {
    const char* label;
    // -1 means no loop point: the stream then repeats from block 0.
    std::int32_t loopStart;
    std::int32_t loopCount;
    MediaTime seek;
    // The time first becomes a block n of the looped stream, seek / T rounded down. Below 25 that
    // is the block itself; from there on it is base + (n - 25) % (25 - base). For 37.5 T with base
    // 15, n is 37 and 12 % 10 = 2, which gives block 17.
    std::uint32_t block;
    // 0 while n is below 25, then 1 + (n - 25) / (25 - base), so n = 37 gives 2. LoopCount does
    // not cap it: 55 T gives 4 with a count of 3. The farthest seek is held at INT32_MAX.
    std::int32_t passes;
    // Pairs of first block and block count. A buffer stops at the stream's last block instead of
    // running on into the next pass, so one that starts at 22 holds 3 blocks, not 10.
    Runs rest;  // the buffers from there to the end of the stream
};

void PrintTo(const SeekCase& c, std::ostream* os) { *os << c.label; }

class SeekTest : public EngineTest, public testing::WithParamInterface<SeekCase> {};

TEST_P(SeekTest, LandsOnTheBlockAndPassAndPlaysOnToTheEnd) {
    const SeekCase& c = GetParam();
    ASSERT_EQ(Connect(StereoPcm(25, c.loopStart), {c.loopCount}), engine::RESULT_OK);
    FillOne();
    // A history that is not zero, so that the check after the seek proves a reset.
    engine::PlaybackEngineProbe::History(m_Engine, 0) = {123, -45};

    ASSERT_EQ(SeekWithDeadline(m_Engine, c.seek), engine::RESULT_OK);
    EXPECT_EQ(m_Engine.CurrentBlock(), c.block);
    EXPECT_EQ(m_Engine.LoopPasses(), c.passes);
    EXPECT_EQ(m_Engine.SegmentStart(), c.seek);
    EXPECT_EQ(m_Engine.Decoder().history[0], (sound::PredictorHistory{0, 0}));

    // Asks for one buffer more than expected, so a stream that fails to end shows up as an extra
    // run.
    const Run run = Play(static_cast<int>(c.rest.size()) + 1);
    Runs produced;
    for (const Buffer& b : run.buffers) produced.emplace_back(b.firstBlock, b.blocks);
    EXPECT_EQ(produced, c.rest);
    // The last buffer itself must clear the "more" flag, not an empty fill after it.
    EXPECT_EQ(run.clearedBy, static_cast<int>(c.rest.size()) - 1);
    // Fatal, because the lines below index the first buffer.
    ASSERT_FALSE(run.buffers.empty());
    EXPECT_EQ(run.buffers[0].start, 0) << "stamps restart with the segment";
    EXPECT_FALSE(run.buffers[0].discontinuity);
}

// 25 blocks, 10 a buffer, loop base 15. With LoopCount 3 the looped stream is
// 25 + 3 * 10 = 55 blocks: pass 1 holds blocks 25..34 of it, pass 2 35..44, pass 3 45..54.
INSTANTIATE_TEST_SUITE_P(
    Seeks, SeekTest,
    testing::Values(
        SeekCase{"WithinTheFirstPass", 15, 3, 12 * T + T / 2, 12, 0,
                 Runs{{12, 10}, {22, 3}, {15, 10}, {15, 10}, {15, 10}}},
        SeekCase{"LastBlockOfTheFirstPass", 15, 3, 24 * T + T / 2, 24, 0, Runs{{24, 1}, {15, 10}, {15, 10}, {15, 10}}},
        SeekCase{"StartOfTheSecondPass", 15, 3, 25 * T, 15, 1, Runs{{15, 10}, {15, 10}, {15, 10}}},
        SeekCase{"IntoTheThirdPass", 15, 3, 37 * T + T / 2, 17, 2, Runs{{17, 8}, {15, 10}}},
        SeekCase{"AtTheEnd", 15, 3, 55 * T, 15, 4, Runs{{15, 10}}},
        SeekCase{"PastTheEnd", 15, 3, 110 * T, 20, 9, Runs{{20, 5}}},
        SeekCase{"AtTheEndWithoutLoopPoint", -1, 0, 25 * T, 0, 1, Runs{{0, 10}, {10, 10}, {20, 5}}},
        SeekCase{"PastTheEndWithoutLoopPoint", -1, 0, 60 * T, 10, 2, Runs{{10, 10}, {20, 5}}},
        SeekCase{"FarPastTheEnd", 15, 3, engine::MAX_MEDIA_TIME, 15 + (0x3FFFFFFFFFFFFFFF / T - 25) % 10, INT32_MAX,
                 Runs{{15 + (0x3FFFFFFFFFFFFFFF / T - 25) % 10, 10 - (0x3FFFFFFFFFFFFFFF / T - 25) % 10}}}),
    [](const testing::TestParamInfo<SeekCase>& info) { return std::string(info.param.label); });

// Block 9 is planted before each seek, so the 0 is the seek's doing. INT64_MIN is included because
// it has no positive counterpart in 64 bits.
TEST_F(EngineTest, NegativeStartCountsAsZero) {
    for (const MediaTime start : {MediaTime{-1}, -30 * T, INT64_MIN}) {
        ASSERT_EQ(Connect(StereoPcm(25, 15), {3}), engine::RESULT_OK);
        engine::PlaybackEngineProbe::SetCurrentBlock(m_Engine, 9);
        ASSERT_EQ(SeekWithDeadline(m_Engine, start), engine::RESULT_OK);
        EXPECT_EQ(m_Engine.CurrentBlock(), 0u) << start;
        EXPECT_EQ(m_Engine.LoopPasses(), 0);
        EXPECT_EQ(m_Engine.SegmentStart(), 0);
    }
}

TEST_F(EngineTest, SeekWithoutAStreamLeavesThePositionAlone) {
    // The four planted values all differ, so a field that is reset or overwritten with another's
    // value is noticed. The seek reports RESULT_OK even though it moves nothing.
    const auto expectUnmoved = [&](const char* when) {
        engine::PlaybackEngineProbe::SetCurrentBlock(m_Engine, 9);
        engine::PlaybackEngineProbe::SetLoopPasses(m_Engine, 2);
        engine::PlaybackEngineProbe::SetSegmentStart(m_Engine, 5);
        engine::PlaybackEngineProbe::SetNextSampleTime(m_Engine, 6);
        for (const MediaTime t : {MediaTime{0}, 10 * T, engine::MAX_MEDIA_TIME}) {
            EXPECT_EQ(SeekWithDeadline(m_Engine, t), engine::RESULT_OK) << when;
            EXPECT_EQ(m_Engine.CurrentBlock(), 9u) << when;
            EXPECT_EQ(m_Engine.LoopPasses(), 2) << when;
            EXPECT_EQ(m_Engine.SegmentStart(), 5) << when;
            EXPECT_EQ(m_Engine.NextSampleTime(), 6) << when;
        }
    };
    expectUnmoved("never connected");
    ASSERT_EQ(Connect(StereoPcm(25, 15)), engine::RESULT_OK);
    m_Engine.Disconnect();
    expectUnmoved("after disconnection");
}

TEST_F(EngineTest, SeekWhileTheHostHasNoDurationGoesToTheStart) {
    ASSERT_EQ(Connect(StereoPcm(25, 15)), engine::RESULT_OK);
    // Has to follow Connect, which gives the host its duration. With 0 there the block falls back
    // to 0, yet the segment start still takes the requested time.
    m_Host.duration = 0;
    engine::PlaybackEngineProbe::SetCurrentBlock(m_Engine, 9);
    ASSERT_EQ(SeekWithDeadline(m_Engine, 10 * T), engine::RESULT_OK);
    EXPECT_EQ(m_Engine.CurrentBlock(), 0u);
    EXPECT_EQ(m_Engine.SegmentStart(), 10 * T);
}

// ---- long streams: 64-bit durations and positions ----

struct LongStreamCase {
    const char* label;
    fixtures::HeaderParams params;
    std::int32_t loopCount;
    // The first pass plus loopCount repeats of the part from the loop point. For the hour looped
    // from halfway that is 3600 + 3 * 1800 = 9000 seconds.
    MediaTime duration;
    MediaTime seek;
    // In the hour looped from halfway, 8000 s lies 4400 s past the first pass. That is two loops
    // of 1800 s and 800 s more, so pass 3 and block 180,000,000 + 80,000,000.
    std::uint32_t block;
    std::int32_t passes;
};

void PrintTo(const LongStreamCase& c, std::ostream* os) { *os << c.label; }

// blockCount is unsigned because the largest streams here have 4,000,000,000 blocks, more than a
// signed 32-bit count holds.
fixtures::HeaderParams Stream(std::uint32_t codec, std::uint8_t channels, std::uint8_t samplesPerBlock,
                              std::uint32_t rate, std::uint32_t blockCount, std::int32_t loopStart) {
    fixtures::HeaderParams p;
    p.codec = codec;
    p.channels = channels;
    p.samplesPerBlock = samplesPerBlock;
    p.sampleRate = rate;
    p.blockCount = blockCount;
    p.loopStart = loopStart;
    p.dataLimit = 0xFFFFFFFFu;
    return p;
}

// Signed 64-bit, so products such as 180180 * SECOND, about 1.8e12, do not overflow an int.
constexpr auto SECOND = static_cast<MediaTime>(sound::MEDIA_UNITS_PER_SECOND);

class LongStreamTest : public EngineTest, public testing::WithParamInterface<LongStreamCase> {};

TEST_P(LongStreamTest, ReportsTheTrueDurationAndSeeksToTheRightBlockAndPass) {
    const LongStreamCase& c = GetParam();
    ASSERT_EQ(Connect(c.params, {c.loopCount}), engine::RESULT_OK);
    EXPECT_EQ(m_Host.duration, c.duration);
    EXPECT_EQ(m_Engine.StreamDuration(), c.duration);

    ASSERT_EQ(SeekWithDeadline(m_Engine, c.seek), engine::RESULT_OK);
    EXPECT_EQ(m_Engine.CurrentBlock(), c.block);
    EXPECT_EQ(m_Engine.LoopPasses(), c.passes);
}

// Three minutes of stereo ADPCM at 44100 Hz, 28 frames a block: 1575 blocks a second.
constexpr std::uint32_t THREE_MINUTES = 283'500;
// An hour of 6-channel PCM at 100 kHz: each block lasts 100 units.
constexpr std::uint32_t AN_HOUR = 360'000'000;

// The last case shows that a seek counts as a share of the reported duration, not as time over
// block time: half of the saturated duration falls just short of half of the 4e9 * 2^31 blocks, on
// the last block of pass 2^30 - 1. Fractions round down: 90090.25 s is 500 passes of 180 s and
// 90.25 s more, and 90.25 * 1575 = 142,143.75 gives block 142,143.
INSTANTIATE_TEST_SUITE_P(
    Long, LongStreamTest,
    testing::Values(
        LongStreamCase{"AnHourOfSixChannelsAt100kHz", Stream(sound::CODEC_PCM16, 6, 1, 100000, AN_HOUR, -1), 0,
                       3600 * SECOND, 1800 * SECOND + SECOND / 2, 180'050'000, 0},
        LongStreamCase{"AnHourLoopedThreeTimesFromHalfway",
                       Stream(sound::CODEC_PCM16, 6, 1, 100000, AN_HOUR, AN_HOUR / 2), 3, 9000 * SECOND, 8000 * SECOND,
                       260'000'000, 3},
        LongStreamCase{"ThreeMinutesWithLoopCount1000", Stream(sound::CODEC_ADPCM, 2, 28, 44100, THREE_MINUTES, -1),
                       1000, 180180 * SECOND, 90090 * SECOND + SECOND / 4, 142'143, 500},
        LongStreamCase{"ThreeMinutesLoopedFromTheFirstMinute1000Times",
                       Stream(sound::CODEC_ADPCM, 2, 28, 44100, THREE_MINUTES, 94'500), 1000, 120180 * SECOND,
                       84090 * SECOND, 141'750, 700},
        // 4e9 blocks played 2^31 times last far beyond what a media time holds: the duration
        // stops at the largest one, and the passes at the largest count.
        LongStreamCase{"LargestLoopCountSaturates", Stream(sound::CODEC_PCM16, 1, 1, 100000, 4'000'000'000u, -1),
                       INT32_MAX, engine::MAX_MEDIA_TIME, engine::MAX_MEDIA_TIME, 0, INT32_MAX},
        LongStreamCase{"LargestLoopCountHalfway", Stream(sound::CODEC_PCM16, 1, 1, 100000, 4'000'000'000u, -1),
                       INT32_MAX, engine::MAX_MEDIA_TIME, engine::MAX_MEDIA_TIME / 2, 3'999'999'999u, (1 << 30) - 1}),
    [](const testing::TestParamInfo<LongStreamCase>& info) { return std::string(info.param.label); });

// ---- what a move asks of the host ----

TEST_F(EngineTest, SetStartPositionReadsTheDurationThenMoves) {
    for (const std::uint32_t from : {0u, 3u, 24u}) {
        ASSERT_EQ(Connect(StereoPcm(25, -1)), engine::RESULT_OK);
        engine::PlaybackEngineProbe::SetCurrentBlock(m_Engine, from);
        // Drops the calls made while connecting, so the comparison below sees those of the seek
        // alone.
        m_Host.calls.clear();

        EXPECT_EQ(SeekWithDeadline(m_Engine, 12 * T + T / 2), engine::RESULT_OK);
        // The record holds the engine's current block at the time of the call. Finding the old
        // block there proves that the duration was read before the position moved, and the
        // whole-list comparison that nothing else was asked.
        EXPECT_EQ(m_Host.calls, (std::vector<RecordingHost::Call>{{"get duration", from}}));
        EXPECT_EQ(m_Engine.CurrentBlock(), 12u);
    }
}

// The engine is never connected here, so even the duration must not be read.
TEST_F(EngineTest, SetStartPositionWithoutAStreamAsksTheHostNothing) {
    engine::PlaybackEngineProbe::SetCurrentBlock(m_Engine, 4);
    EXPECT_EQ(SeekWithDeadline(m_Engine, 10 * T), engine::RESULT_OK);
    EXPECT_TRUE(m_Host.calls.empty());
    EXPECT_EQ(m_Engine.CurrentBlock(), 4u);
}

}  // namespace
}  // namespace engine_test
