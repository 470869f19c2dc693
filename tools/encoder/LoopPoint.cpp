/*
 * Places a loop start on a block boundary, since a loop can only enter at a block. A time is first
 * rounded to the nearest boundary; the blocks within a window around it are then rated by how well
 * the stream's end runs on into them, and the smoothest wins. LoopCandidateFrames tells which
 * frames that rating reads, so that a caller can load just these, and it must cover the same
 * candidates as the rating does.
 */
#include "tools/encoder/LoopPoint.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace nalodec {
namespace {

// One sample of the excerpt; silence outside it and before the stream.
double SampleAt(const FrameExcerpt& excerpt, unsigned channels, std::uint64_t frame, std::uint64_t back,
                unsigned channel) {
    // The first test keeps the unsigned subtraction from wrapping. With an excerpt from frame 96
    // in stereo, frame 100, back 2 and channel 1 read index (98 - 96) * 2 + 1 = 5.
    if (frame < back || frame - back < excerpt.firstFrame) return 0.0;
    const std::uint64_t at = (frame - back - excerpt.firstFrame) * channels + channel;
    return at < excerpt.samples.size() ? excerpt.samples[at] : 0.0;
}

// How roughly playback goes on from the last frame into frame start: seamless when the
// last two frames equal the two before start, so the wrap looks like the first pass there.
// Counted as the difference in value and in slope, squared.
double JoinRoughness(const FrameExcerpt& candidates, const FrameExcerpt& streamEnd, const StreamShape& shape,
                     std::uint64_t start) {
    const std::uint64_t frames = std::uint64_t{shape.blockCount} * shape.samplesPerBlock;
    double roughness = 0;
    for (unsigned channel = 0; channel < shape.channels; ++channel) {
        const double last = SampleAt(streamEnd, shape.channels, frames, 1, channel);
        const double beforeLast = SampleAt(streamEnd, shape.channels, frames, 2, channel);
        const double beforeStart = SampleAt(candidates, shape.channels, start, 1, channel);
        const double twoBeforeStart = SampleAt(candidates, shape.channels, start, 2, channel);
        const double valueJump = last - beforeStart;
        const double slopeJump = (last - beforeLast) - (beforeStart - twoBeforeStart);
        // An ending of 90, 100 against 95, 103 before the start gives a value jump of -3 and a
        // slope jump of 10 - 8 = 2, so 9 + 4 = 13. At start 0 the ending is held against silence.
        roughness += valueJump * valueJump + slopeJump * slopeJump;
    }
    return roughness;
}

struct CandidateBlocks {
    std::uint32_t lowest;
    std::uint32_t highest;
};

// Needs at least one block, as blockCount - 1 wraps at 0. The window is rounded down to whole
// blocks: 100 frames at 28 a block reach 3 blocks, so block 10 gives 7 to 13, cut to 11 in a
// stream of 12. The sum is taken in 64 bits so that a huge window cannot wrap it.
CandidateBlocks CandidatesNear(const StreamShape& shape, std::uint32_t block, std::uint32_t windowFrames) {
    const std::uint32_t reach = windowFrames / shape.samplesPerBlock;
    const std::uint32_t lowest = block > reach ? block - reach : 0;
    const std::uint32_t highest = std::min<std::uint64_t>(std::uint64_t{block} + reach, shape.blockCount - 1);
    return {lowest, highest};
}

}  // namespace

std::int64_t NearestBlockBoundary(double seconds, const StreamShape& shape) {
    const double frame = seconds * shape.sampleRate;
    const double streamFrames = static_cast<double>(shape.blockCount) * shape.samplesPerBlock;
    // Written as a negation so that a NaN is turned away too, along with times at or past the end.
    if (!(frame < streamFrames)) return -1;
    const auto block = static_cast<std::int64_t>(std::floor(frame / shape.samplesPerBlock + 0.5));
    // Rounding can land on the stream's end, which is no block: in 10 blocks of 28, frame 275
    // rounds to 10 and becomes 9.
    return block < static_cast<std::int64_t>(shape.blockCount) ? block : shape.blockCount - 1;
}

double BlockStartSeconds(std::uint32_t block, const StreamShape& shape) {
    return static_cast<double>(block) * shape.samplesPerBlock / shape.sampleRate;
}

FrameRange LoopCandidateFrames(const StreamShape& shape, std::uint32_t block, std::uint32_t windowFrames) {
    const CandidateBlocks candidates = CandidatesNear(shape, block, windowFrames);
    const std::uint64_t lowestStart = std::uint64_t{candidates.lowest} * shape.samplesPerBlock;
    // The rating looks two frames back from a start and at none from the start on. Candidates 7 to
    // 13 at 28 frames a block need frames 194 to 363: first 194, count 364 - 194 = 170.
    const std::uint64_t first = lowestStart >= 2 ? lowestStart - 2 : 0;
    return {first, std::uint64_t{candidates.highest} * shape.samplesPerBlock - first};
}

std::uint32_t SmoothestLoopBlock(const FrameExcerpt& candidates, const FrameExcerpt& streamEnd,
                                 const StreamShape& shape, std::uint32_t block, std::uint32_t windowFrames) {
    if (shape.blockCount == 0) return block;
    const CandidateBlocks near = CandidatesNear(shape, block, windowFrames);
    const auto roughnessAt = [&](std::uint32_t b) {
        return JoinRoughness(candidates, streamEnd, shape, std::uint64_t{b} * shape.samplesPerBlock);
    };
    // The block asked for is rated first, so another must be strictly smoother to replace it.
    std::uint32_t best = block;
    double bestRoughness = roughnessAt(block);
    for (std::uint32_t candidate = near.lowest; candidate <= near.highest; ++candidate) {
        const double roughness = roughnessAt(candidate);
        const auto distance = [&](std::uint32_t b) { return b > block ? b - block : block - b; };
        // Equal roughness goes to the nearer block; at equal distance the lower one stays, as it
        // was visited first.
        if (roughness < bestRoughness || (roughness == bestRoughness && distance(candidate) < distance(best))) {
            best = candidate;
            bestRoughness = roughness;
        }
    }
    return best;
}

std::uint32_t SmoothestLoopBlock(std::span<const std::int16_t> stream, const StreamShape& shape, std::uint32_t block,
                                 std::uint32_t windowFrames) {
    if (stream.size() < shape.channels) return block;
    const FrameExcerpt whole{0, {stream.begin(), stream.end()}};
    // The join is judged by the last two frames held, wherever the shape ends the stream.
    const std::size_t held = stream.size() / shape.channels;
    const std::size_t endFrames = std::min<std::size_t>(2, held);
    const std::uint64_t playedFrames = std::uint64_t{shape.blockCount} * shape.samplesPerBlock;
    // The last frames held are labelled as the last ones the shape plays, because the rating looks
    // for them there: with 1000 frames held and 1120 played, frames 998 and 999 are entered as
    // 1118 and 1119.
    FrameExcerpt streamEnd{playedFrames >= endFrames ? playedFrames - endFrames : 0,
                           {stream.end() - static_cast<std::ptrdiff_t>(endFrames * shape.channels), stream.end()}};
    return SmoothestLoopBlock(whole, streamEnd, shape, block, windowFrames);
}

}  // namespace nalodec
