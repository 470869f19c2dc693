// How long the stress tests run: a short run in the ordinary test command, the full counts
// when the program is started with --full.
#pragma once

#include <cstddef>

namespace stress {

struct StressCounts {
    std::size_t seeks;
    std::size_t stateChanges;
    std::size_t lifecycleCycles;
};

inline constexpr StressCounts SHORT_RUN{1000, 100, 500};
inline constexpr StressCounts FULL_RUN{10000, 1000, 10000};

// The counts of this run; FULL_RUN once UseFullCounts has been called.
const StressCounts& Counts();
void UseFullCounts();

}  // namespace stress
