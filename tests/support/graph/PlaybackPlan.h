// The buffers a file should play as, worked out from the playback rules with the
// sound core's own conversions and decoder: the expectation the captured samples are
// compared with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace graphtest {

struct PlannedBuffer {
    std::int64_t start = 0;  // stamps relative to the segment
    std::int64_t stop = 0;
    bool discontinuity = false;
    std::uint32_t firstBlock = 0;
    std::uint32_t blocks = 0;
    std::vector<std::uint8_t> pcm;
};

struct PlanSettings {
    std::int32_t loopCount = 0;
    bool forceLoop = false;
};

struct PlaybackPlan {
    bool accepted = false;  // the header loads and validates, and the stream has blocks and a rate
    std::int64_t duration = 0;
    std::uint32_t blocksPerBuffer = 0;
    std::vector<PlannedBuffer> buffers;
    bool ends = false;  // the last buffer ends the stream (false: cut off at maxBuffers)
};

// Plays from segment start time `start` until the stream ends or maxBuffers are
// planned. Bytes the file does not have are read as zeros. The first buffer carries the
// discontinuity mark of a new run.
PlaybackPlan PlanPlayback(const std::vector<std::uint8_t>& file, PlanSettings settings, std::size_t maxBuffers,
                          std::int64_t start = 0);

// The PCM of the whole buffer list, concatenated.
std::vector<std::uint8_t> ConcatenatedPcm(const std::vector<PlannedBuffer>& buffers);

}  // namespace graphtest
