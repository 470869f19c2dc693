// Runs a program with a deadline and captures what it prints; a run that overruns is
// killed and reported as timed out, so a hang fails the test instead of stalling it.
// One implementation with fork and pipes, one with CreateProcessW and pipes.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tooltest {

// The exit code of a run that interruption ended: 128 + SIGTERM, or Windows' code for
// Ctrl-C.
#ifdef _WIN32
inline constexpr int INTERRUPTED_EXIT_CODE = static_cast<int>(0xC000013Au);
#else
inline constexpr int INTERRUPTED_EXIT_CODE = 128 + 15;
#endif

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

// The nalodec binary of this build, and running it.
std::string NalodecPath();
ProcessResult RunNalodec(const std::vector<std::string>& arguments,
                         const std::optional<std::string>& input = std::nullopt);

// A program left running, its output discarded; killed and reaped when dropped.
class RunningProcess {
public:
    RunningProcess(const std::string& program, const std::vector<std::string>& arguments);
    ~RunningProcess();
    RunningProcess(const RunningProcess&) = delete;
    RunningProcess& operator=(const RunningProcess&) = delete;

    // Asks it to stop as a user would: SIGTERM, or Ctrl-Break in its console. False
    // when the system could not send it.
    bool Interrupt();
    // The exit code, -1 when a signal ended it; nothing if still running after the deadline.
    std::optional<int> Wait(std::chrono::milliseconds deadline);

private:
#ifdef _WIN32
    void* m_Process = nullptr;
    unsigned long m_ProcessId = 0;
#else
    int m_Pid = -1;
    bool m_Reaped = false;
#endif
};

}  // namespace tooltest
