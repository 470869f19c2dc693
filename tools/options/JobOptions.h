// -j N, shared by the commands that work on many files at once.
#pragma once

#include "tools/options/CommandLine.h"

namespace nalodec {

inline const OptionSpec JOBS_OPTION{"jobs", 'j', "N", "work on N files at once (default: one per core)"};

// The -j value, or the core count; throws UsageError naming command.
unsigned ReadJobCount(const ParsedOptions& options, const char* command);

}  // namespace nalodec
