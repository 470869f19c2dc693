#include "tests/stress/ProcessFootprint.h"

#include <windows.h>
#include <psapi.h>

#include <vector>

namespace stress {

namespace {

std::int64_t HeapBytesInUse() {
    std::vector<HANDLE> heaps(64);
    DWORD count = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
    if (count > heaps.size()) {
        heaps.resize(count);
        count = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
    }
    std::int64_t busy = 0;
    for (DWORD i = 0; i < count && i < heaps.size(); ++i) {
        if (!HeapLock(heaps[i])) continue;
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) busy += entry.cbData;
        HeapUnlock(heaps[i]);
    }
    return busy;
}

// GetProcessHandleCount answers 0 under Wine, and asking the system's handle table
// (NtQuerySystemInformation) can crash Wine's server while other programs start. So the
// handle values themselves are probed: a value is open when GetHandleInformation answers.
// Handles are multiples of 4, given out from the lowest free one; past a long run of
// unused values no more are open.
std::int64_t OpenHandles() {
    constexpr std::uintptr_t LAST_VALUE = 1u << 20;
    constexpr std::uintptr_t UNUSED_RUN = 4096;
    std::int64_t handles = 0;
    std::uintptr_t unused = 0;
    for (std::uintptr_t value = 4; value < LAST_VALUE && unused < UNUSED_RUN; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            ++handles;
            unused = 0;
        } else {
            ++unused;
        }
    }
    return handles;
}

}  // namespace

ProcessFootprint MeasureProcess() {
    ProcessFootprint footprint;
    footprint.heapBytesInUse = HeapBytesInUse();
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        footprint.committedBytes = static_cast<std::int64_t>(counters.PagefileUsage);
    footprint.handles = OpenHandles();
    return footprint;
}

}  // namespace stress
