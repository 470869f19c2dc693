// Where a loop section starts: a block boundary, found from a time, and optionally moved a
// few milliseconds to where the stream's end joins it most smoothly.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace nalodec {

struct StreamShape {
    unsigned channels;
    std::uint32_t sampleRate;
    unsigned samplesPerBlock;
    std::uint32_t blockCount;
};

// The block boundary nearest the time, kept inside the stream; -1 for a time at or past
// its end.
std::int64_t NearestBlockBoundary(double seconds, const StreamShape& shape);

// Seconds from the stream's start to the first frame of block.
double BlockStartSeconds(std::uint32_t block, const StreamShape& shape);

// Interleaved frames of a stream from firstFrame on, as they play (padding included);
// frames outside them count as silence.
struct FrameExcerpt {
    std::uint64_t firstFrame = 0;
    std::vector<std::int16_t> samples;
};

// The frames SmoothestLoopBlock judges the boundaries near block by: from two frames
// before the first boundary within window frames of it, up to the last such boundary.
struct FrameRange {
    std::uint64_t first = 0;
    std::uint64_t count = 0;
};
FrameRange LoopCandidateFrames(const StreamShape& shape, std::uint32_t block, std::uint32_t windowFrames);

// Among the block boundaries within window frames of block, the one where playback that
// wraps from the stream's last frame into the loop start jumps least in value and slope
// against the first pass there (the frames before the loop start), summed over the
// channels. candidates holds the frames LoopCandidateFrames names, streamEnd the
// stream's last two frames as they play; the nearer boundary wins a tie.
std::uint32_t SmoothestLoopBlock(const FrameExcerpt& candidates, const FrameExcerpt& streamEnd,
                                 const StreamShape& shape, std::uint32_t block, std::uint32_t windowFrames);

// The same with the whole stream as it plays in memory.
std::uint32_t SmoothestLoopBlock(std::span<const std::int16_t> stream, const StreamShape& shape, std::uint32_t block,
                                 std::uint32_t windowFrames);

}  // namespace nalodec
