#include "tools/AtomicOutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "tools/ToolError.h"

namespace nalodec {
namespace {

// The temporary files to remove if a signal ends the tool, one slot for each output
// being written at once. The handler may only use async-signal-safe calls, so the names
// live in fixed buffers; a slot is marked used before mkstemp fills in its name, so that
// a file is known to the handler from the moment it exists.
constexpr int PENDING_SLOTS = 256;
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

void ReleaseSlot(int slot) {
    if (slot < 0) return;
    const std::lock_guard<std::mutex> held(g_SlotLock);
    g_SlotUsed[slot] = 0;
}

void InstallCleanupHandlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction action {};
        action.sa_handler = RemovePendingAndExit;
        sigemptyset(&action.sa_mask);
        sigaction(signalNumber, &action, nullptr);
    }
}

// Holds the cleanup signals back for its lifetime; one that came meanwhile is handled
// when it ends.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&held, signalNumber);
        sigprocmask(SIG_BLOCK, &held, &m_previous);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &m_previous, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t m_previous;
};

std::string DirectoryOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// rename that fails with EEXIST instead of replacing; through a hard link where the file
// system has no such rename.
int RenameWithoutReplacing(const char* from, const char* to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    if (link(from, to) != 0) return -1;
    unlink(from);
    return 0;
}

}  // namespace

AtomicOutputFile::AtomicOutputFile(OutputTarget target) : m_Target(std::move(target)) {
    InstallCleanupHandlers();
    std::string pattern = DirectoryOf(m_Target.path) + "/." + BaseNameOf(m_Target.path) + ".XXXXXX";
    {
        // A signal between creating the file and naming it to the handler would leave it
        // behind: the signals wait until the handler knows the name.
        const SignalsHeld held;
        m_PendingSlot = ClaimSlot(pattern);
        char* name = m_PendingSlot >= 0 ? g_PendingPaths[m_PendingSlot] : pattern.data();
        m_Descriptor = mkstemp(name);
        const int error = errno;
        if (m_Descriptor >= 0) pattern = name;
        if (m_Descriptor < 0) ReleaseSlot(std::exchange(m_PendingSlot, -1));
        errno = error;
    }
    if (m_Descriptor < 0) throw ToolError(DescribeFileFault(FinalPath(), "cannot create", errno));
    m_TemporaryPath = pattern;

    // mkstemp makes the file private; the result gets the mode of the file it replaces,
    // or the usual permissions.
    // The mask is read once: umask cannot be read without setting it, which races with
    // outputs created on other threads.
    static const mode_t mask = [] {
        const mode_t current = umask(0);
        umask(current);
        return current;
    }();
    fchmod(m_Descriptor, m_Target.exists ? m_Target.existingMode : 0666 & ~mask);
}

AtomicOutputFile::~AtomicOutputFile() {
    if (m_Descriptor >= 0) close(m_Descriptor);
    if (!m_Committed) unlink(m_TemporaryPath.c_str());
    ReleaseSlot(m_PendingSlot);
}

void AtomicOutputFile::WriteAll(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(m_Descriptor, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) throw ToolError(DescribeFileFault(FinalPath(), "cannot write", errno));
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

void AtomicOutputFile::Commit() {
    if (m_Descriptor >= 0) {
        const int descriptor = m_Descriptor;
        m_Descriptor = -1;
        if (close(descriptor) != 0) throw ToolError(DescribeFileFault(FinalPath(), "cannot write", errno));
    }
    const char* from = m_TemporaryPath.c_str();
    const char* to = m_Target.path.c_str();
    if ((m_Target.mayReplace ? rename(from, to) : RenameWithoutReplacing(from, to)) != 0) {
        if (errno == EEXIST) throw ToolError(DescribeFileFault(FinalPath(), "already exists; give -y to replace it"));
        throw ToolError(DescribeFileFault(FinalPath(), "cannot create", errno));
    }
    m_Committed = true;
    ReleaseSlot(std::exchange(m_PendingSlot, -1));
}

}  // namespace nalodec
