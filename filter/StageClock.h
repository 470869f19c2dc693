// The worker's stage clock: with NALO_STAGE_COUNTERS, each Lap reads QueryPerformanceCounter
// once and adds the time since the previous reading to the stage that has just ended;
// without it every member is empty and the calls compile to nothing. Only the worker
// writes it; the totals are read while the filter is stopped, after the worker has ended.
#pragma once

#include <windows.h>

#include "filter/StageCounters.h"

class StageClock {
public:
#ifdef NALO_STAGE_COUNTERS
    StageClock() {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        m_totals.frequency = static_cast<std::uint64_t>(frequency.QuadPart);
    }

    // A stream begins: what comes before the first lap is that lap's stage.
    void Start() {
        m_last = Now();
        ++m_totals.clockReads;
        ++m_totals.streams;
    }

    void Lap(stagecounters::Stage stage) {
        const std::uint64_t now = Now();
        const int index = static_cast<int>(stage);
        m_totals.ticks[index] += now - m_last;
        ++m_totals.laps[index];
        ++m_totals.clockReads;
        m_last = now;
    }

    // On the worker as it ends: its thread's CPU. Read once a thread, as Wine answers it
    // with a round trip to its server and in steps of a scheduler tick.
    void AddWorkerCpu() {
        FILETIME created, exited, kernel, user;
        if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return;
        m_totals.workerCpu += Units(kernel) + Units(user);
        ++m_totals.workerThreads;
    }

    const stagecounters::StageTotals& Totals() const { return m_totals; }

private:
    static std::uint64_t Now() {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        return static_cast<std::uint64_t>(now.QuadPart);
    }
    static std::uint64_t Units(const FILETIME& t) {
        return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    }

    stagecounters::StageTotals m_totals;
    std::uint64_t m_last = 0;
#else
    void Start() {}
    void Lap(stagecounters::Stage) {}
    void AddWorkerCpu() {}
#endif
};
