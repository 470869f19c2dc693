// Where a loop section starts: a block boundary, found from a time, and optionally moved a
// few milliseconds to where the stream's end joins it most smoothly.
#pragma once

#include <cstdint>
#include <span>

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

// Among the block boundaries within window frames of block, the one where playback that
// wraps from the stream's last frame into the loop start jumps least in value and slope
// against the first pass there (the frames before the loop start), summed over the
// channels. The stream is the interleaved frames as they play, padding included; the
// nearer boundary wins a tie.
std::uint32_t SmoothestLoopBlock(std::span<const std::int16_t> stream, const StreamShape& shape, std::uint32_t block,
                                 std::uint32_t windowFrames);

}  // namespace nalodec
