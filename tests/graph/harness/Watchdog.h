// A deadline for one blocking call: if the guarded scope has not ended in time, the
// test process reports what hung and ends with a failure, so CI never stalls.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace graphtest {

class Watchdog {
public:
    Watchdog(std::string what, std::chrono::milliseconds limit);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::string m_what;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

// Deadlines used throughout the graph tests: generous, since CI machines are slow and
// Wine starts its services lazily, yet far below CTest's own timeout.
inline constexpr std::chrono::milliseconds STATE_CHANGE_LIMIT{20000};
inline constexpr std::chrono::milliseconds PLAYBACK_LIMIT{30000};

}  // namespace graphtest
