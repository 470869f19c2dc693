// How long the stress tests run: a short run in the ordinary test command, the full counts
// when the program is started with --full.
#pragma once

#include <cstddef>

namespace stress {

struct StressCounts {
    std::size_t seeks;
    std::size_t stateChanges;
    std::size_t lifecycleCycles;
    std::size_t endRaceCycles;       // per case, with no clock
    std::size_t realTimeRaceCycles;  // per case, through the audio renderer in real time
};

inline constexpr StressCounts SHORT_RUN{1000, 100, 500, 300, 6};
inline constexpr StressCounts FULL_RUN{10000, 1000, 10000, 3000, 60};

// The counts of this run; FULL_RUN once UseFullCounts has been called.
const StressCounts& Counts();
void UseFullCounts();

}  // namespace stress
