// Codes for one channel's part of one block, with a fixed filter and shift, from a given
// entering history: the nearest code at each frame (greedy), or a trellis that keeps the
// best few code paths and finds codings greedy misses, where a slightly worse code now
// predicts the following frames better.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "sound/SoundDecoder.h"
#include "tools/encoder/AdpcmSteps.h"

namespace nalodec::adpcm {

inline constexpr unsigned MAX_FRAMES_PER_BLOCK = 254;
inline constexpr unsigned MAX_TRELLIS_WIDTH = 16;

struct BlockCoding {
    std::uint64_t squaredError = UINT64_MAX;
    sound::PredictorHistory end{};                   // the history the decoder leaves the block with
    std::uint8_t header = 0;                         // filter << 4 | shift
    bool clamped = false;                            // a frame wanted a level beyond the codes' range (up to
                                                     // where the coding gave up, if it did)
    std::uint8_t codes[MAX_FRAMES_PER_BLOCK / 2]{};  // low nibble first, as the decoder reads them

    bool Done() const { return squaredError != UINT64_MAX; }
};

// Greedy coding of targets (one channel's frames of the block). Gives up, leaving the
// result not Done, once its error passes bound.
BlockCoding CodeGreedily(std::span<const std::int16_t> targets, sound::PredictorHistory entering, unsigned filter,
                         unsigned shift, std::uint64_t bound);

// Trellis coding that keeps width paths (1 to MAX_TRELLIS_WIDTH) at each frame. Writes the
// cheapest of the paths it ends with, cheapest first, each ending in a history of its own,
// as many as endings holds (at most width), and returns how many it wrote: the runners-up
// end in other histories, which may suit the next block better.
unsigned CodeByTrellis(std::span<const std::int16_t> targets, sound::PredictorHistory entering, unsigned filter,
                       unsigned shift, unsigned width, std::span<BlockCoding> endings);

// What each filter makes of the block, predicting from the targets themselves: the sum of
// its residual's magnitudes, and the shift whose step is the smallest that still reaches its
// largest residual, the shift the codes most likely want.
struct FilterOutlook {
    unsigned filter = 0;
    unsigned shift = 0;
    std::uint32_t residualMagnitude = 0;
};
using FilterOutlooks = std::array<FilterOutlook, FILTER_CHOICES>;

// The filters worth trying, the likeliest first: the finest step, then the least residual.
FilterOutlooks AssessFilters(std::span<const std::int16_t> targets, sound::PredictorHistory entering);

}  // namespace nalodec::adpcm
