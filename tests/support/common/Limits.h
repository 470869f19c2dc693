// Deadlines used throughout the graph tests: generous, since CI machines are slow and
// Wine starts its services lazily, yet far below CTest's own timeout.
#pragma once

#include <chrono>

namespace graphtest {

inline constexpr std::chrono::milliseconds STATE_CHANGE_LIMIT{20000};
inline constexpr std::chrono::milliseconds PLAYBACK_LIMIT{30000};

}  // namespace graphtest
