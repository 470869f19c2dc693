// How often and how long a looped stream plays, as decode and info take it from the
// command line: passes, a fade at the end, a stop after a time.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tools/options/CommandLine.h"

namespace nalodec {

// The fade that --loops gives a stream with a loop point when --fade says nothing.
inline constexpr double DEFAULT_LOOPED_FADE_SECONDS = 10;

struct LoopRequest {
    std::optional<double> loops;            // --loops: passes through the loop section in all, > 0
    std::optional<std::int32_t> loopCount;  // --loop-count: extra passes, as the filter counts them
    bool forceLoop = false;
    bool ignoreLoop = false;
    std::optional<double> fadeSeconds;
    double fadeDelaySeconds = 0;
    std::optional<double> durationSeconds;  // > 0
};

// The options above, for a command's table.
std::vector<OptionSpec> LoopOptionSpecs();

// Throws UsageError, naming command, for a value that is no number or time, and for
// options that exclude each other (--loops with --loop-count, --ignore-loop with any loop).
LoopRequest ReadLoopRequest(const ParsedOptions& options, const char* command);

}  // namespace nalodec
