// Ends the test process when a guarded step overruns its deadline, so a hang fails the
// test run instead of stalling it.
#pragma once

#include <windows.h>

#include <cstdio>

// Construction starts a thread that waits on m_disarm for up to the deadline; destruction in time
// signals the event and ends the wait quietly.
class Watchdog {
public:
    explicit Watchdog(DWORD deadlineMs, const char* what = "test step")
        : m_deadlineMs(deadlineMs), m_what(what), m_disarm(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        m_thread = CreateThread(nullptr, 0, &Watchdog::Watch, this, 0, nullptr);
    }
    ~Watchdog() {
        // The thread reads this object's members, so it must have ended before they go away and
        // the handles are closed.
        SetEvent(m_disarm);
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
        CloseHandle(m_disarm);
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    static DWORD WINAPI Watch(LPVOID pv) {
        auto* self = static_cast<Watchdog*>(pv);
        if (WaitForSingleObject(self->m_disarm, self->m_deadlineMs) == WAIT_TIMEOUT) {
            std::fprintf(stderr, "watchdog: %s did not finish within %lu ms\n", self->m_what,
                         static_cast<unsigned long>(self->m_deadlineMs));
            std::fflush(stderr);
            // Termination runs no destructors and flushes no stdio buffers, hence the flush above;
            // the process exits with code 3.
            TerminateProcess(GetCurrentProcess(), 3);
        }
        return 0;
    }

    DWORD m_deadlineMs;
    const char* m_what;
    HANDLE m_disarm;
    HANDLE m_thread = nullptr;
};
