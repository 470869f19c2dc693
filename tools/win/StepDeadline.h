// A deadline for one step of a program under Wine (the player, the graph benchmark): if the
// step has not ended in time, the program says which step hung and exits with a failure,
// so a script never waits for ever.
#pragma once

#include <windows.h>

#include <cstdio>

namespace naloplay {

inline constexpr int EXIT_HUNG = 3;

class StepDeadline {
public:
    StepDeadline(const char* step, DWORD milliseconds)
        : m_step(step), m_milliseconds(milliseconds), m_done(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        m_thread = m_done ? CreateThread(nullptr, 0, &StepDeadline::Watch, this, 0, nullptr) : nullptr;
    }
    ~StepDeadline() {
        if (m_thread) {
            SetEvent(m_done);
            WaitForSingleObject(m_thread, INFINITE);
            CloseHandle(m_thread);
        }
        if (m_done) CloseHandle(m_done);
    }
    StepDeadline(const StepDeadline&) = delete;
    StepDeadline& operator=(const StepDeadline&) = delete;

private:
    static DWORD WINAPI Watch(LPVOID self) {
        auto* deadline = static_cast<StepDeadline*>(self);
        if (WaitForSingleObject(deadline->m_done, deadline->m_milliseconds) == WAIT_TIMEOUT) {
            std::fprintf(stderr, "%s did not finish within %lu s; giving up\n", deadline->m_step,
                         static_cast<unsigned long>(deadline->m_milliseconds / 1000));
            std::fflush(stderr);
            // The hung thread may hold locks that an orderly exit would wait for.
            TerminateProcess(GetCurrentProcess(), EXIT_HUNG);
        }
        return 0;
    }

    const char* m_step;
    DWORD m_milliseconds;
    HANDLE m_done;
    HANDLE m_thread = nullptr;
};

}  // namespace naloplay
