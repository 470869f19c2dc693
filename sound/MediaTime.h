// Media time: a signed 64-bit count of 100-ns units, as stamps and durations are given.
#pragma once

#include <cstdint>

namespace sound {

using MediaTime = std::int64_t;

inline constexpr std::uint64_t MEDIA_UNITS_PER_SECOND = 10'000'000;

// Media time of frames at rate Hz, rounded down; 0 for a rate of 0. Whole seconds and the
// rest are converted apart, so the product cannot overflow for any realistic frame count.
constexpr MediaTime FramesToMediaTime(std::uint64_t frames, std::uint32_t rate) {
    if (rate == 0) return 0;
    return static_cast<MediaTime>(frames / rate * MEDIA_UNITS_PER_SECOND +
                                  frames % rate * MEDIA_UNITS_PER_SECOND / rate);
}

}  // namespace sound
