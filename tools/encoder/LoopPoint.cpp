/*
 * Turns a time into a block index, and can then move that index to a nearby block where the wrap
 * from the stream's end jumps least. Both steps yield whole blocks. The search scores each
 * candidate by comparing the stream's last two frames with the two before the candidate, and keeps
 * the lowest score.
 */
#include "tools/encoder/LoopPoint.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace nalodec {
namespace {

// How roughly playback goes on from the last frame into frame start: seamless when the
// last two frames equal the two before start, so the wrap looks like the first pass there.
// Counted as the difference in value and in slope, squared; frames before the stream are
// silence.
double JoinRoughness(std::span<const std::int16_t> stream, const StreamShape& shape, std::size_t start) {
    const std::size_t frames = stream.size() / shape.channels;
    const auto sample = [&](std::size_t frame, std::size_t back, unsigned channel) -> double {
        return frame >= back ? stream[(frame - back) * shape.channels + channel] : 0.0;
    };
    double roughness = 0;
    for (unsigned channel = 0; channel < shape.channels; ++channel) {
        const double last = sample(frames, 1, channel);
        const double beforeStart = sample(start, 1, channel);
        const double valueJump = last - beforeStart;
        // With last frames 10, 14 and frames 9, 12 before start, the value jump is 2 and the slope
        // jump 4 - 3 = 1, which adds 5.
        const double slopeJump = (last - sample(frames, 2, channel)) - (beforeStart - sample(start, 2, channel));
        roughness += valueJump * valueJump + slopeJump * slopeJump;
    }
    return roughness;
}

}  // namespace

std::int64_t NearestBlockBoundary(double seconds, const StreamShape& shape) {
    const double frame = seconds * shape.sampleRate;
    const double streamFrames = static_cast<double>(shape.blockCount) * shape.samplesPerBlock;
    // The negated test also sends a NaN time to -1.
    if (!(frame < streamFrames)) return -1;
    const auto block = static_cast<std::int64_t>(std::floor(frame / shape.samplesPerBlock + 0.5));
    // A time in the last half block rounds up to blockCount: with 10 blocks of 28 frames, frame
    // 275 gives 10, which becomes 9.
    return block < static_cast<std::int64_t>(shape.blockCount) ? block : shape.blockCount - 1;
}

double BlockStartSeconds(std::uint32_t block, const StreamShape& shape) {
    return static_cast<double>(block) * shape.samplesPerBlock / shape.sampleRate;
}

std::uint32_t SmoothestLoopBlock(std::span<const std::int16_t> stream, const StreamShape& shape, std::uint32_t block,
                                 std::uint32_t windowFrames) {
    if (stream.size() < shape.channels) return block;
    const std::uint32_t reach = windowFrames / shape.samplesPerBlock;
    const std::uint32_t lowest = block > reach ? block - reach : 0;
    // Added in 64 bits so that a large window cannot wrap the sum before it is limited to the last
    // block.
    const std::uint32_t highest = std::min<std::uint64_t>(std::uint64_t{block} + reach, shape.blockCount - 1);
    std::uint32_t best = block;
    // Starting from block itself means only a smoother candidate can replace it, as no tie is
    // nearer. Of two equally near ties, the lower is scanned first and stays.
    double bestRoughness = JoinRoughness(stream, shape, std::size_t{block} * shape.samplesPerBlock);
    for (std::uint32_t candidate = lowest; candidate <= highest; ++candidate) {
        const double roughness = JoinRoughness(stream, shape, std::size_t{candidate} * shape.samplesPerBlock);
        const auto distance = [&](std::uint32_t b) { return b > block ? b - block : block - b; };
        if (roughness < bestRoughness || (roughness == bestRoughness && distance(candidate) < distance(best))) {
            best = candidate;
            bestRoughness = roughness;
        }
    }
    return best;
}

}  // namespace nalodec
