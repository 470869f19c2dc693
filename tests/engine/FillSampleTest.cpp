// What FillSample produces: which blocks, how they are stamped, how passes end, and what
// each failure leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/EngineTestSupport.h"

namespace {

std::atomic<bool> g_FailNextScratch{false};

}  // namespace

// The engine takes its scratch buffer with the nothrow array form: let a test refuse one.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (g_FailNextScratch.exchange(false)) return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

namespace engine_test {
namespace {

using Runs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;  // (first block, blocks)

Runs Repeat(const Runs& runs, int times) {
    Runs all;
    for (int i = 0; i < times; ++i) all.insert(all.end(), runs.begin(), runs.end());
    return all;
}

Runs operator+(Runs a, const Runs& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// 25 blocks, 10 a buffer: a pass from 0 is 10, 10, 5; one from the loop base 15 is a single
// full buffer that also ends the pass.
const Runs WHOLE = {{0, 10}, {10, 10}, {20, 5}};
const Runs LOOP_15 = {{15, 10}};

struct RuleCase {
    const char* label;
    std::uint32_t blockCount;
    std::int32_t loopStart;
    settings::LoopSettings loop;
    Runs expected;  // the buffers, in order, up to the one that clears "more" or the cap
    int clearedBy;  // index of the buffer that clears "more"; -1: not within the expected ones
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.label; }

class PlaybackRulesTest : public EngineTest, public testing::WithParamInterface<RuleCase> {};

TEST_P(PlaybackRulesTest, ProducesTheBlocksOfEveryPassAndEndsWhereTheDurationDoes) {
    const RuleCase& c = GetParam();
    ASSERT_EQ(Connect(StereoPcm(c.blockCount, c.loopStart), c.loop), engine::RESULT_OK);
    ASSERT_EQ(m_Engine.BlocksPerBuffer(), 10u);

    const Run run = Play(static_cast<int>(c.expected.size()));
    Runs produced;
    std::uint64_t blocks = 0;
    for (const Buffer& b : run.buffers) {
        produced.emplace_back(b.firstBlock, b.blocks);
        blocks += b.blocks;
        EXPECT_TRUE(b.holdsItsBlocks) << "buffer at block " << b.firstBlock;
    }
    EXPECT_EQ(produced, c.expected);
    EXPECT_EQ(run.clearedBy, c.clearedBy);
    if (c.clearedBy >= 0) {
        EXPECT_EQ(blocks, m_Engine.TotalBlocks());
        EXPECT_EQ(m_Host.duration, static_cast<MediaTime>(blocks) * SLOW_BLOCK_TIME);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, PlaybackRulesTest,
    testing::Values(RuleCase{"NoLoopPointOnce", 25, -1, {}, WHOLE, 2},
                    RuleCase{"NoLoopPointLoopCount2PlaysThreeTimes", 25, -1, {2}, Repeat(WHOLE, 3), 8},
                    RuleCase{"LoopPointLoopCount1", 25, 15, {1}, WHOLE + LOOP_15, 3},
                    RuleCase{"LoopPointLoopCount3", 25, 15, {3}, WHOLE + Repeat(LOOP_15, 3), 5},
                    RuleCase{"LoopPointForceLoopNeverEnds", 25, 15, {3, true}, WHOLE + Repeat(LOOP_15, 6), -1},
                    RuleCase{"NoLoopPointForceLoopPlaysOnce", 25, -1, {3, true}, WHOLE, 2},
                    RuleCase{"LoopPointAtZeroForceLoopRepeatsAll", 25, 0, {0, true}, Repeat(WHOLE, 3), -1},
                    RuleCase{"LoopPointAtZeroLoopCount1", 25, 0, {1}, Repeat(WHOLE, 2), 5},
                    RuleCase{"ExactMultipleOfABuffer", 20, -1, {}, Runs{{0, 10}, {10, 10}}, 1},
                    RuleCase{"LoopPointOnTheLastBlock", 25, 24, {2}, WHOLE + Runs{{24, 1}, {24, 1}}, 4},
                    RuleCase{"NegativeLoopCountPlaysOnce", 25, 15, {-2}, WHOLE, 2},
                    RuleCase{"LowestLoopCountPlaysOnce", 25, -1, {INT32_MIN}, WHOLE, 2}),
    [](const testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.label); });

TEST_F(EngineTest, NegativeLoopCountCountsAsZeroForTheDurationToo) {
    ASSERT_EQ(Connect(StereoPcm(25, 15), {-7}), engine::RESULT_OK);
    EXPECT_EQ(m_Engine.LoopCount(), 0);
    EXPECT_EQ(m_Engine.TotalBlocks(), 25u);
    EXPECT_EQ(m_Host.duration, 25 * SLOW_BLOCK_TIME);
}

// ADPCM stereo, 28 frames a block at 22050 Hz: 196 blocks a buffer, whose length in time
// is truncated to 2,488,888 units; the stamps add these lengths up buffer by buffer.
TEST_F(EngineTest, StampsAreTheRunningSumOfBufferLengthsAcrossPasses) {
    fixtures::HeaderParams p;
    p.blockCount = 500;
    p.loopStart = 100;
    ASSERT_EQ(Connect(p, {1}), engine::RESULT_OK);
    ASSERT_EQ(m_Engine.BlocksPerBuffer(), 196u);

    const std::vector<std::uint32_t> lengths = {196, 196, 108, 196, 196, 8};
    const Run run = Play(10);
    ASSERT_EQ(run.buffers.size(), lengths.size());
    EXPECT_EQ(run.clearedBy, 5);

    MediaTime expectedStart = 0;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        const Buffer& b = run.buffers[i];
        EXPECT_EQ(b.blocks, lengths[i]) << i;
        EXPECT_EQ(b.start, expectedStart) << i;
        expectedStart += m_Engine.Decoder().BlocksToMediaTime(lengths[i]);
        EXPECT_EQ(b.end, expectedStart) << i;
        EXPECT_FALSE(b.discontinuity) << "no flag without force-looping, even at the wrap";
    }
    // Each truncation counts, so the last stamp falls short of the whole duration.
    EXPECT_LT(run.buffers.back().end, m_Host.duration);
}

struct ForcedLoopCase {
    const char* label;
    std::int32_t loopStart;
    MediaTime seek;  // start position before playing
    std::vector<Buffer> expected;
};

void PrintTo(const ForcedLoopCase& c, std::ostream* os) { *os << c.label; }

class ForcedLoopStampTest : public EngineTest, public testing::WithParamInterface<ForcedLoopCase> {};

TEST_P(ForcedLoopStampTest, EachReturnToTheLoopBaseIsFlaggedAndStampsKeepRising) {
    const ForcedLoopCase& c = GetParam();
    ASSERT_EQ(Connect(StereoPcm(25, c.loopStart), {0, true}), engine::RESULT_OK);
    ASSERT_EQ(m_Engine.SetStartPosition(c.seek), engine::RESULT_OK);
    const Run run = Play(static_cast<int>(c.expected.size()));
    EXPECT_EQ(run.buffers, c.expected);
    EXPECT_EQ(run.clearedBy, -1);
}

constexpr MediaTime T = SLOW_BLOCK_TIME;

INSTANTIATE_TEST_SUITE_P(
    ForceLoop, ForcedLoopStampTest,
    testing::Values(ForcedLoopCase{"FromTheStart",
                                   15,
                                   0,
                                   {{0, 10, 0, 10 * T, false, true},
                                    {10, 10, 10 * T, 20 * T, false, true},
                                    {20, 5, 20 * T, 25 * T, false, true},
                                    {15, 10, 25 * T, 35 * T, true, true},
                                    {15, 10, 35 * T, 45 * T, true, true}}},
                    // A segment that began inside the loop section never goes back before its start.
                    ForcedLoopCase{"SegmentInsideTheLoopSection",
                                   15,
                                   17 * T + T / 2,
                                   {{17, 8, 0, 8 * T, false, true},
                                    {15, 10, 8 * T, 18 * T, true, true},
                                    {15, 10, 18 * T, 28 * T, true, true}}},
                    ForcedLoopCase{"LoopBaseZeroFlagsTheFirstBuffer",
                                   0,
                                   0,
                                   {{0, 10, 0, 10 * T, true, true},
                                    {10, 10, 10 * T, 20 * T, false, true},
                                    {20, 5, 20 * T, 25 * T, false, true},
                                    {0, 10, 25 * T, 35 * T, true, true}}}),
    [](const testing::TestParamInfo<ForcedLoopCase>& info) { return std::string(info.param.label); });

// A wrap to a loop base whose output lies past 32 bits of bytes (6 channels of 254-frame
// blocks) lands on its block and stamps on from the buffer before.
TEST_F(EngineTest, ForceLoopWrapToAFarLoopBaseStampsOn) {
    fixtures::HeaderParams p;
    p.channels = 6;
    p.samplesPerBlock = 254;
    p.sampleRate = 100000;
    p.blockCount = 3'000'000;
    p.loopStart = 2'000'000;  // 6,096,000,000 output bytes in
    p.dataLimit = 0xFFFFFFFFu;
    ASSERT_EQ(Connect(p, {0, true}), engine::RESULT_OK);

    // A block lasts 3048 * 10^7 / 1,200,000 = 25,400 units exactly.
    const MediaTime blockTime = 25'400;
    ASSERT_EQ(m_Engine.SetStartPosition(2'999'999 * blockTime), engine::RESULT_OK);
    ASSERT_EQ(m_Engine.CurrentBlock(), 2'999'999u);
    m_More = true;
    const Buffer last = FillOne();
    EXPECT_EQ(last.blocks, 1u);
    const Buffer wrapped = FillOne();
    EXPECT_EQ(wrapped.firstBlock, 2'000'000u);
    EXPECT_TRUE(wrapped.discontinuity);
    EXPECT_EQ(wrapped.start, last.end);
    EXPECT_TRUE(m_More);
}

// ---- failures ----

enum class Fault { NullReader, NullSample, AtTheEnd, Length, Pointer, Scratch, Read };

struct FailureCase {
    const char* label;
    Fault fault;
    std::uint32_t startBlock;  // where the failing buffer begins
    Result expected;
    bool moves;                // position, passes and "more" advance before the failure
    std::uint32_t blockAfter;  // when it moves
    std::int32_t passesAfter;
    bool moreAfter;
    std::vector<std::string> sampleCalls;
    std::size_t reads;  // SyncRead calls made by the fill
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.label; }

class FillFailureTest : public EngineTest, public testing::WithParamInterface<FailureCase> {};

constexpr Result LENGTH_FAILURE = static_cast<Result>(0x80070057u);
constexpr Result POINTER_FAILURE = static_cast<Result>(0x80040211u);

TEST_P(FillFailureTest, ReturnsTheCodeAndLeavesThePositionAsDocumented) {
    const FailureCase& c = GetParam();
    ASSERT_EQ(Connect(StereoPcm(25, 15)), engine::RESULT_OK);
    engine::PlaybackEngineProbe::SetCurrentBlock(m_Engine, c.startBlock);
    engine::PlaybackEngineProbe::SetNextSampleTime(m_Engine, 7 * T);
    const std::size_t readsBefore = m_Reader.calls.size();

    FakeSample sample(m_Engine.BufferBytes());
    FakeReader* reader = &m_Reader;
    FakeSample* target = &sample;
    switch (c.fault) {
        case Fault::NullReader: reader = nullptr; break;
        case Fault::NullSample: target = nullptr; break;
        case Fault::AtTheEnd: break;
        case Fault::Length: sample.lengthResult = LENGTH_FAILURE; break;
        case Fault::Pointer: sample.pointerResult = POINTER_FAILURE; break;
        case Fault::Scratch: g_FailNextScratch = true; break;
        case Fault::Read: m_Reader.failAtCall = static_cast<int>(readsBefore); break;
    }

    m_More = true;
    EXPECT_EQ(m_Engine.FillSample(reader, target, m_More), c.expected);
    g_FailNextScratch = false;

    EXPECT_EQ(m_Engine.CurrentBlock(), c.moves ? c.blockAfter : c.startBlock);
    EXPECT_EQ(m_Engine.LoopPasses(), c.moves ? c.passesAfter : 0);
    EXPECT_EQ(m_More, c.moves ? c.moreAfter : true);
    EXPECT_EQ(m_Engine.NextSampleTime(), 7 * T) << "the stamp stays with the failed buffer";
    EXPECT_EQ(sample.calls, c.sampleCalls);
    EXPECT_EQ(m_Reader.calls.size() - readsBefore, c.reads);
}

using Calls = std::vector<std::string>;

INSTANTIATE_TEST_SUITE_P(
    Failures, FillFailureTest,
    testing::Values(
        FailureCase{"NullReader", Fault::NullReader, 3, engine::RESULT_POINTER, false, 0, 0, true, {}, 0},
        FailureCase{"NullSample", Fault::NullSample, 3, engine::RESULT_POINTER, false, 0, 0, true, {}, 0},
        FailureCase{"PositionAtTheEnd", Fault::AtTheEnd, 25, engine::RESULT_UNEXPECTED, false, 0, 0, true, {}, 0},
        FailureCase{"LengthRefused", Fault::Length, 3, LENGTH_FAILURE, true, 13, 0, true, Calls{"length"}, 0},
        FailureCase{"PointerRefused", Fault::Pointer, 3, POINTER_FAILURE, true, 13, 0, true, Calls{"length", "pointer"},
                    0},
        FailureCase{"NoMemoryForTheScratchBuffer", Fault::Scratch, 3, engine::RESULT_OUTOFMEMORY, true, 13, 0, true,
                    Calls{"length", "pointer"}, 0},
        FailureCase{"ReadFails", Fault::Read, 3, READ_FAILURE, true, 13, 0, true, Calls{"length", "pointer"}, 1},
        FailureCase{"ReadFailsOnTheLastBufferOfThePass", Fault::Read, 20, READ_FAILURE, true, 15, 1, false,
                    Calls{"length", "pointer"}, 1}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.label); });

// A file cut off inside the buffer's blocks: the read answers S_FALSE, and the buffer is
// still full length and stamped, the missing bytes silent.
TEST_F(EngineTest, ShortReadGivesAFullStampedBufferWithSilenceForTheMissingBytes) {
    ASSERT_EQ(Connect(StereoPcm(25, -1)), engine::RESULT_OK);
    engine::PlaybackEngineProbe::SetCurrentBlock(m_Engine, 20);
    m_Reader.size = m_Reader.dataOffset + 22 * 4 + 2;  // blocks 20, 21 and half of 22 exist

    FakeSample sample(m_Engine.BufferBytes());
    {
        // A freed dirty block of the scratch buffer's size, which the allocator will most
        // likely hand out next: unzeroed scratch memory then shows even without a sanitizer.
        const auto dirty = std::make_unique<std::uint8_t[]>(m_Engine.Decoder().FileBytes(5));
        std::fill_n(dirty.get(), m_Engine.Decoder().FileBytes(5), 0xCD);
    }
    Result result = engine::RESULT_FAIL;
    const Buffer b = FillInto(sample, &result);
    EXPECT_EQ(result, engine::RESULT_OK);
    EXPECT_EQ(b.blocks, 5u);
    EXPECT_EQ(sample.actualLength, 20);
    EXPECT_TRUE(sample.timeSet);
    EXPECT_EQ(b.start, 0);
    EXPECT_EQ(b.end, 5 * T);
    EXPECT_FALSE(m_More);

    EXPECT_EQ(PatternBlock(&sample.buffer[0]), 20u);
    EXPECT_EQ(PatternBlock(&sample.buffer[4]), 21u);
    EXPECT_EQ(sample.buffer[8], PatternByte(22 * 4));
    EXPECT_EQ(sample.buffer[9], PatternByte(22 * 4 + 1));
    const std::vector<std::uint8_t> tail(sample.buffer.begin() + 10, sample.buffer.begin() + 20);
    EXPECT_EQ(tail, std::vector<std::uint8_t>(10, 0));
    EXPECT_EQ(sample.buffer[20], FakeSample::UNWRITTEN) << "nothing beyond the actual length";
}

TEST_F(EngineTest, ReadsTheBuffersBlocksAtTheirFileOffset) {
    fixtures::HeaderParams p = StereoPcm(25, -1);
    p.dataOffset = 100;
    ASSERT_EQ(Connect(p), engine::RESULT_OK);
    const std::size_t before = m_Reader.calls.size();
    FillOne();
    FillOne();
    const std::vector<ReadCall> reads(m_Reader.calls.begin() + static_cast<std::ptrdiff_t>(before),
                                      m_Reader.calls.end());
    EXPECT_EQ(reads, (std::vector<ReadCall>{{100, 40}, {140, 40}}));
}

// After the last pass has ended, a further fill plays the loop section once more.
TEST_F(EngineTest, FillAfterTheEndPlaysTheLoopSectionAgain) {
    ASSERT_EQ(Connect(StereoPcm(25, 15)), engine::RESULT_OK);
    ASSERT_EQ(Play(10).clearedBy, 2);
    EXPECT_EQ(m_Engine.CurrentBlock(), 15u);
    EXPECT_EQ(m_Engine.LoopPasses(), 1);
    const Run again = Play(10);
    ASSERT_EQ(again.buffers.size(), 1u);
    EXPECT_EQ(again.buffers[0].firstBlock, 15u);
    EXPECT_EQ(again.clearedBy, 0);
}

}  // namespace
}  // namespace engine_test
