// A program run to its end through measured_run, with its wall time and what the kernel
// counted for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct ChildRun {
    double wallSeconds = 0;
    double cpuSeconds = 0;      // user and system time of the child and its threads
    std::uint64_t peakKiB = 0;  // its largest resident set
    int exitStatus = -1;        // -1 when it did not exit by itself
};

// Runs arguments[0] (a path) with standard output discarded and standard error into
// errorLog; report is a scratch file for measured_run's figures. Throws
// std::runtime_error when it cannot be run or measured.
ChildRun RunChild(const std::vector<std::string>& arguments, const std::string& errorLog, const std::string& report);

}  // namespace bench
