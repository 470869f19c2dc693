// Runs a program with a deadline and captures what it prints; a run that overruns is
// killed and reported as timed out, so a hang fails the test instead of stalling it.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tooltest {

struct ProcessResult {
    int exitCode = -1;  // -1 when killed by a signal or timed out
    bool timedOut = false;
    std::string out;
    std::string err;
};

// input, when given, is fed to the program's standard input through a pipe, which then
// closes; without it the program gets the test's own.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         std::chrono::milliseconds deadline = std::chrono::seconds(60),
                         const std::optional<std::string>& input = std::nullopt);

// The nalodec binary of this build.
ProcessResult RunNalodec(const std::vector<std::string>& arguments,
                         const std::optional<std::string>& input = std::nullopt);

// A program left running, its output discarded; killed and reaped when dropped.
class RunningProcess {
public:
    RunningProcess(const std::string& program, const std::vector<std::string>& arguments);
    ~RunningProcess();
    RunningProcess(const RunningProcess&) = delete;
    RunningProcess& operator=(const RunningProcess&) = delete;

    void Signal(int signalNumber);
    // The exit status as waitpid gives it; nothing if still running after the deadline.
    std::optional<int> Wait(std::chrono::milliseconds deadline);

private:
    int m_Pid = -1;
    bool m_Reaped = false;
};

}  // namespace tooltest
