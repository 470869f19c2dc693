// A loop start given as a time lands on the nearest block boundary inside the stream, and
// --loop-snap finds the boundary where the stream's end joins the loop start seamlessly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "tools/encoder/LoopPoint.h"

namespace {

// 1000 blocks of 28 frames at 16000 Hz: 1.75 s.
constexpr nalodec::StreamShape SHAPE{.channels = 1, .sampleRate = 16000, .samplesPerBlock = 28, .blockCount = 1000};

struct TimeCase {
    double seconds;
    std::int64_t block;
};

class NearestBoundary : public ::testing::TestWithParam<TimeCase> {};

TEST_P(NearestBoundary, RoundsToTheNearestBlockInsideTheStream) {
    EXPECT_EQ(nalodec::NearestBlockBoundary(GetParam().seconds, SHAPE), GetParam().block);
}

INSTANTIATE_TEST_SUITE_P(Times, NearestBoundary,
                         ::testing::Values(TimeCase{0.0, 0}, TimeCase{1.0, 571},  // frame 16000 = block 571.43
                                           TimeCase{0.99925, 571},                // exactly block 571
                                           TimeCase{1.0004, 572},                 // block 571.66
                                           TimeCase{1.7499, 999},                 // rounds to 1000, past the last
                                           TimeCase{1.75, -1}, TimeCase{9.0, -1}));

TEST(BlockStart, IsTheTimeOfItsFirstFrame) {
    EXPECT_DOUBLE_EQ(nalodec::BlockStartSeconds(571, SHAPE), 571.0 * 28 / 16000);
    EXPECT_DOUBLE_EQ(nalodec::BlockStartSeconds(0, SHAPE), 0.0);
}

// Stereo sines with a period of two blocks, 100 blocks long: playback wrapping from the
// end goes on seamlessly into any even block, and into no odd one.
std::vector<std::int16_t> PeriodicStream() {
    std::vector<std::int16_t> samples(100 * 28 * 2);
    for (std::size_t frame = 0; frame < samples.size() / 2; ++frame) {
        const double phase = 2 * std::numbers::pi * static_cast<double>(frame % 56) / 56;
        samples[2 * frame] = static_cast<std::int16_t>(std::lround(12000 * std::sin(phase + 0.3)));
        samples[2 * frame + 1] = static_cast<std::int16_t>(std::lround(9000 * std::sin(phase + 1.9)));
    }
    return samples;
}

struct SnapCase {
    const char* name;
    std::uint32_t asked;
    std::uint32_t windowFrames;
    std::uint32_t expected;
};

void PrintTo(const SnapCase& c, std::ostream* os) { *os << c.name; }

class LoopSnap : public ::testing::TestWithParam<SnapCase> {};

TEST_P(LoopSnap, FindsTheSeamlessBoundary) {
    const nalodec::StreamShape stereo{.channels = 2, .sampleRate = 16000, .samplesPerBlock = 28, .blockCount = 100};
    const SnapCase& c = GetParam();
    const std::vector<std::int16_t> stream = PeriodicStream();
    EXPECT_EQ(nalodec::SmoothestLoopBlock(stream, stereo, c.asked, c.windowFrames), c.expected);

    // The same from excerpts, as the tool reads them from a stream it does not hold: the
    // frames the candidates name, and the last two.
    const nalodec::FrameRange range = nalodec::LoopCandidateFrames(stereo, c.asked, c.windowFrames);
    ASSERT_LE((range.first + range.count) * 2, stream.size());
    const auto at = [&](std::uint64_t frame) { return stream.begin() + static_cast<std::ptrdiff_t>(frame * 2); };
    const nalodec::FrameExcerpt candidates{range.first, {at(range.first), at(range.first + range.count)}};
    const std::uint64_t frames = stream.size() / 2;
    const nalodec::FrameExcerpt streamEnd{frames - 2, {at(frames - 2), stream.end()}};
    EXPECT_EQ(nalodec::SmoothestLoopBlock(candidates, streamEnd, stereo, c.asked, c.windowFrames), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, LoopSnap,
    ::testing::Values(SnapCase{"SeamlessStays", 40, 80, 40},
                      SnapCase{"OddMovesToAnEvenNeighbour", 41, 28, 40},  // 40 and 42 tie; the first found wins
                      SnapCase{"TooNarrowToMove", 41, 27, 41}, SnapCase{"KeptInsideTheStreamAtTheEnd", 99, 200, 98},
                      SnapCase{"KeptInsideTheStreamAtTheStart", 1, 60, 2}),  // block 0 follows silence
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
