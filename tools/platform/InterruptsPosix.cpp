#include "tools/platform/Interrupts.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

namespace nalodec::platform {
namespace {

constexpr int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// One slot for each output being written at once. The handler may only use
// async-signal-safe calls, so the names live in fixed buffers; a slot is marked used
// before mkstemp fills in its name, so that a file is known to the handler from the
// moment it exists.
constexpr int PENDING_SLOTS = static_cast<int>(MAX_OUTPUTS_AT_ONCE);
constexpr std::size_t PENDING_PATH_BYTES = 4096;
char g_PendingPaths[PENDING_SLOTS][PENDING_PATH_BYTES];
volatile std::sig_atomic_t g_SlotUsed[PENDING_SLOTS];
std::mutex g_SlotLock;

extern "C" void RemovePendingAndExit(int signalNumber) {
    for (int slot = 0; slot < PENDING_SLOTS; ++slot)
        if (g_SlotUsed[slot]) unlink(g_PendingPaths[slot]);
    _exit(128 + signalNumber);
}

// A free slot holding pattern, marked used; -1 when the name is too long or none is free.
int ClaimSlot(const std::string& pattern) {
    if (pattern.size() >= PENDING_PATH_BYTES) return -1;
    const std::lock_guard<std::mutex> held(g_SlotLock);
    for (int slot = 0; slot < PENDING_SLOTS; ++slot) {
        if (g_SlotUsed[slot]) continue;
        std::memcpy(g_PendingPaths[slot], pattern.c_str(), pattern.size() + 1);
        g_SlotUsed[slot] = 1;
        return slot;
    }
    return -1;
}

// Holds the cleanup signals back for its lifetime; one that came meanwhile is handled
// when it ends.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int signalNumber : CLEANUP_SIGNALS) sigaddset(&held, signalNumber);
        sigprocmask(SIG_BLOCK, &held, &m_previous);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &m_previous, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t m_previous;
};

}  // namespace

void InstallInterruptCleanup() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int signalNumber : CLEANUP_SIGNALS) {
        struct sigaction action {};
        action.sa_handler = RemovePendingAndExit;
        sigemptyset(&action.sa_mask);
        sigaction(signalNumber, &action, nullptr);
    }
}

int CreateRemovedOnInterrupt(std::string& pattern, int& slot) {
    // A signal between creating the file and naming it to the handler would leave it
    // behind: the signals wait until the handler knows the name.
    const SignalsHeld held;
    slot = ClaimSlot(pattern);
    char* name = slot >= 0 ? g_PendingPaths[slot] : pattern.data();
    const int descriptor = mkstemp(name);
    const int error = errno;
    if (descriptor >= 0) pattern = name;
    if (descriptor < 0) ForgetOnInterrupt(std::exchange(slot, -1));
    errno = error;
    return descriptor;
}

void ForgetOnInterrupt(int slot) {
    if (slot < 0) return;
    const std::lock_guard<std::mutex> held(g_SlotLock);
    g_SlotUsed[slot] = 0;
}

}  // namespace nalodec::platform
