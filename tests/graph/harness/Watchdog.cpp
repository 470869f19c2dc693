/*
 * Starts a thread that waits until the destructor sets m_finished or the limit passes; past the
 * limit it prints what hung and ends the process with exit code 3.
 */
#include "tests/graph/harness/Watchdog.h"

#include <windows.h>

#include <cstdio>

namespace graphtest {

Watchdog::Watchdog(std::string what, std::chrono::milliseconds limit) : m_what(std::move(what)) {
    m_thread = std::thread([this, limit] {
        std::unique_lock lock(m_mutex);
        if (m_done.wait_for(lock, limit, [this] { return m_finished; })) return;
        std::printf("\nWATCHDOG: \"%s\" did not return within %lld ms; ending the test process\n",
                    m_what.c_str(), static_cast<long long>(limit.count()));
        std::fflush(stdout);
        std::fflush(stderr);
        // The hung thread may hold locks that an orderly exit would wait for.
        TerminateProcess(GetCurrentProcess(), 3);
    });
}

Watchdog::~Watchdog() {
    {
        // Setting the flag under the mutex keeps the notify from falling between the thread's
        // check and its wait.
        std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_done.notify_one();
    m_thread.join();
}

}  // namespace graphtest
