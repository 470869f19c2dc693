// A deadline for a call or a scope that could hang, in the tests and in the programs run under
// Wine (the demo player, the graph benchmark): a hung call cannot be cancelled, so when
// the guarded scope has not ended in time the program says what hung and its
// limit on stderr and ends at once with a failure, so a hang fails the run instead of
// stalling it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace winsupport {

class Watchdog {
public:
    Watchdog(std::string what, std::chrono::milliseconds limit);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    void Watch();

    const std::string m_what;
    const std::chrono::milliseconds m_limit;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;  // last: it starts once everything above is set
};

}  // namespace winsupport
