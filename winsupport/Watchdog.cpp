/*
 * Guards a scope with a second thread that sleeps until the destructor sets m_finished and wakes
 * it, or until the limit passes and it ends the process.
 */
#include "winsupport/Watchdog.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#endif

namespace winsupport {

namespace {

constexpr int HUNG_EXIT_CODE = 3;

// The hung thread may hold locks that an orderly exit would wait for.
[[noreturn]] void EndProcessAtOnce() {
#ifdef _WIN32
    TerminateProcess(GetCurrentProcess(), HUNG_EXIT_CODE);
#endif
    std::_Exit(HUNG_EXIT_CODE);
}

}  // namespace

Watchdog::Watchdog(std::string what, std::chrono::milliseconds limit)
    : m_what(std::move(what)), m_limit(limit), m_thread([this] { Watch(); }) {}

Watchdog::~Watchdog() {
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_done.notify_one();
    m_thread.join();
}

void Watchdog::Watch() {
    std::unique_lock lock(m_mutex);
    // The condition covers both a wake-up without cause and a scope that finished before this
    // thread began to wait.
    if (m_done.wait_for(lock, m_limit, [this] { return m_finished; })) return;
    std::fflush(stdout);
    std::fprintf(stderr, "\nwatchdog: %s did not finish within %lld ms; ending the program\n", m_what.c_str(),
                 static_cast<long long>(m_limit.count()));
    std::fflush(stderr);
    EndProcessAtOnce();
}

}  // namespace winsupport
