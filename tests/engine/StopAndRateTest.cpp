// Where production ends when a stop position is set, and how the playback rate scales the
// stamps: stereo PCM at 40 Hz, 10 blocks (frames) a buffer, 250,000 units a block.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/engine/EngineTestSupport.h"

namespace engine_test {
namespace {

constexpr MediaTime T = SLOW_BLOCK_TIME;
using Runs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;  // (first block, frames)

struct StopCase {
    const char* label;
    std::int32_t loopStart;
    settings::LoopSettings loop;
    MediaTime start;
    MediaTime stop;
    Runs expected;            // every buffer delivered, the last one cut where the stop falls
    MediaTime lastEnd;        // the last buffer's end stamp (from the segment's start)
    bool endedByStop = true;  // false: the stream's own end came first
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.label; }

class StopPositionTest : public EngineTest, public testing::WithParamInterface<StopCase> {};

// Plays until "more" is cleared: every buffer, then a fill that yields nothing.
TEST_P(StopPositionTest, ProductionEndsAtTheStop) {
    const StopCase& c = GetParam();
    ASSERT_EQ(Connect(StereoPcm(25, c.loopStart), c.loop), engine::RESULT_OK);
    m_Engine.SetStartPosition(c.start);
    m_Host.stop = c.stop;

    Runs produced;
    MediaTime lastEnd = -1;
    Result last = engine::RESULT_OK;
    m_More = true;
    for (int i = 0; i < 40 && m_More; ++i) {
        const Buffer b = FillOne(&last);
        if (last == engine::RESULT_FALSE) break;
        ASSERT_EQ(last, engine::RESULT_OK) << "buffer " << i;
        produced.emplace_back(b.firstBlock, b.blocks);
        lastEnd = b.end;
    }
    EXPECT_EQ(produced, c.expected);
    EXPECT_FALSE(m_More) << "the stop ends the stream";
    if (!c.expected.empty()) {
        EXPECT_EQ(lastEnd, c.lastEnd);
    }

    if (!c.endedByStop) return;
    // Once the stop is reached, a further fill yields nothing, whatever the loop settings.
    m_More = true;
    FakeSample sample(m_Engine.BufferBytes());
    EXPECT_EQ(m_Engine.FillSample(&m_Reader, &sample, m_More), engine::RESULT_FALSE);
    EXPECT_FALSE(m_More);
    EXPECT_EQ(sample.actualLength, 0);
}

const StopCase STOP_CASES[] = {
    {"StopInsideTheSecondBuffer", -1, {}, 0, 12 * T, {{0, 10}, {10, 2}}, 12 * T},
    {"StopOnABufferBoundaryEndsAfterIt", -1, {}, 0, 10 * T, {{0, 10}}, 10 * T},
    {"StopInsideAFrameKeepsTheFrameThatStartsBeforeIt", -1, {}, 0, 12 * T + T / 2, {{0, 10}, {10, 3}}, 13 * T},
    {"StopAtTheEndChangesNothing", -1, {}, 0, 25 * T, {{0, 10}, {10, 10}, {20, 5}}, 25 * T},
    {"StopBeyondTheEndChangesNothing", -1, {}, 0, 90 * T, {{0, 10}, {10, 10}, {20, 5}}, 25 * T, false},
    {"StopBeforeTheStartGivesNothing", -1, {}, 15 * T, 5 * T, {}, 0},
    {"StopAtTheStartGivesNothing", -1, {}, 15 * T, 15 * T, {}, 0},
    {"StopCountsFromTheStreamNotTheSegment", -1, {}, 8 * T, 14 * T, {{8, 6}}, 6 * T},
    {"StopInTheSecondPass", 15, {1}, 0, 30 * T, {{0, 10}, {10, 10}, {20, 5}, {15, 5}}, 30 * T},
    {"StopBoundsAnEndlessForcedLoop",
     15,
     {0, true},
     0,
     60 * T,
     {{0, 10}, {10, 10}, {20, 5}, {15, 10}, {15, 10}, {15, 10}, {15, 5}},
     60 * T},
};

INSTANTIATE_TEST_SUITE_P(Stops, StopPositionTest, testing::ValuesIn(STOP_CASES),
                         [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.label); });

// The stop of a forced loop counts what was played, pass after pass.
TEST_F(EngineTest, ForcedLoopStopEndsWhereThePlayedTimeReachesIt) {
    ASSERT_EQ(Connect(StereoPcm(25, 15), {0, true}), engine::RESULT_OK);
    m_Host.stop = 60 * T;
    MediaTime played = 0;
    m_More = true;
    Result r = engine::RESULT_OK;
    while (m_More) {
        const Buffer b = FillOne(&r);
        if (r != engine::RESULT_OK) break;
        played += b.end - b.start;
    }
    EXPECT_EQ(played, 60 * T);
    EXPECT_EQ(m_Engine.CurrentPosition(), 60 * T);
}

struct RateCase {
    double rate;
    std::vector<std::pair<MediaTime, MediaTime>> stamps;  // of the three buffers of one pass
};

class RateTest : public EngineTest, public testing::WithParamInterface<RateCase> {};

// The stamps are media time divided by the rate; the blocks played are the same.
TEST_P(RateTest, StampsAreMediaTimeOverTheRate) {
    ASSERT_EQ(Connect(StereoPcm(25, -1)), engine::RESULT_OK);
    m_Engine.SetRate(GetParam().rate);
    const Run run = Play(5);
    std::vector<std::pair<MediaTime, MediaTime>> stamps;
    for (const Buffer& b : run.buffers) stamps.emplace_back(b.start, b.end);
    EXPECT_EQ(stamps, GetParam().stamps);
    EXPECT_EQ(m_Engine.CurrentPosition(), 25 * T) << "the position is media time, not stamps";
}

INSTANTIATE_TEST_SUITE_P(Rates, RateTest,
                         testing::Values(RateCase{1.0, {{0, 10 * T}, {10 * T, 20 * T}, {20 * T, 25 * T}}},
                                         RateCase{2.0, {{0, 5 * T}, {5 * T, 10 * T}, {10 * T, 25 * T / 2}}},
                                         RateCase{0.5, {{0, 20 * T}, {20 * T, 40 * T}, {40 * T, 50 * T}}}),
                         [](const testing::TestParamInfo<RateCase>& info) {
                             return "Rate" + std::to_string(static_cast<int>(info.param.rate * 10));
                         });

TEST_F(EngineTest, ARateThatIsNotPositiveCountsAsOne) {
    ASSERT_EQ(Connect(StereoPcm(25, -1)), engine::RESULT_OK);
    for (double rate : {0.0, -2.0}) {
        m_Engine.SetRate(rate);
        EXPECT_EQ(m_Engine.Rate(), 1.0) << rate;
    }
}

}  // namespace
}  // namespace engine_test
