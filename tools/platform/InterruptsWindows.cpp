#include "tools/platform/Interrupts.h"

#include <windows.h>

#include <cerrno>
#include <mutex>
#include <vector>

#include "tools/platform/Files.h"
#include "tools/platform/WideText.h"

namespace nalodec::platform {
namespace {

// The console calls the handler on a thread of its own, so a lock keeps it from the
// names while they change; an empty name is a free slot.
std::mutex g_Lock;
std::vector<std::wstring> g_PendingPaths;

BOOL WINAPI RemovePendingAndExit(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT: break;
        default: return FALSE;
    }
    g_Lock.lock();
    for (const std::wstring& path : g_PendingPaths)
        if (!path.empty()) DeleteFileW(path.c_str());
    // At once, as a console program that Ctrl-C ends exits: the other threads may hold
    // locks that an orderly exit would wait for.
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

}  // namespace

void InstallInterruptCleanup() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    SetConsoleCtrlHandler(RemovePendingAndExit, TRUE);
}

// Made and named under the lock, so that the handler sees the file as soon as it exists.
int CreateRemovedOnInterrupt(std::string& pattern, int& slot) {
    const std::lock_guard<std::mutex> held(g_Lock);
    slot = -1;
    const int descriptor = CreateTemporaryFile(pattern);
    if (descriptor < 0) return -1;
    std::size_t free = 0;
    while (free < g_PendingPaths.size() && !g_PendingPaths[free].empty()) ++free;
    if (free == g_PendingPaths.size()) g_PendingPaths.emplace_back();
    g_PendingPaths[free] = Widen(pattern);
    slot = static_cast<int>(free);
    return descriptor;
}

void ForgetOnInterrupt(int slot) {
    if (slot < 0) return;
    const std::lock_guard<std::mutex> held(g_Lock);
    g_PendingPaths[static_cast<std::size_t>(slot)].clear();
}

}  // namespace nalodec::platform
