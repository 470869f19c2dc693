// rename over an existing file, without what it costs the caller for the file it replaces:
// on ext4 a rename over a file first writes out the new file's delayed blocks (tens of
// milliseconds for a large one), and the old file's last link, dropped in the call, frees
// its blocks and cached pages there. Here the names swap, the old file, now under from's
// name, is unlinked while held open, and at the end a detached process lets go of it last.
#include "tools/platform/Files.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

namespace nalodec::platform {
namespace {

// Gives the last references to held to a grandchild that closes them once the caller has
// closed its own, so that the freeing happens there. The middle process ends at once and
// is reaped here: nothing is left for anyone to wait for.
void LetGoInTheBackground(const std::vector<int>& held) {
    int gate[2];
    if (pipe2(gate, O_CLOEXEC) != 0) {
        for (int fd : held) close(fd);
        return;
    }
    const pid_t middle = fork();
    if (middle == 0) {
        if (fork() == 0) {
            // Only async-signal-safe calls from here: the caller may have other threads.
            struct sigaction plain {};
            plain.sa_handler = SIG_DFL;
            for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(signalNumber, &plain, nullptr);
            close(gate[1]);
            // Standard streams let go of, so that a pipe reader sees its end now.
            for (int fd = 0; fd <= 2; ++fd) {
                if (fd != gate[0] && std::find(held.begin(), held.end(), fd) == held.end()) close(fd);
            }
            char byte;
            while (read(gate[0], &byte, 1) < 0 && errno == EINTR) {
            }
            for (int fd : held) close(fd);
            _exit(0);
        }
        _exit(0);
    }
    for (int fd : held) close(fd);
    close(gate[1]);
    close(gate[0]);
    if (middle > 0) {
        while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

// Replaced files held open until LetGoOfReplacedFiles. A fork while other threads decode
// marks every page of theirs copy-on-write, and each page they write next costs a fault
// and a flush of every processor's TLB: a batch that replaced 60 outputs at -j 15 took 4x
// as long as one that wrote them new. So there is one fork, at the end.
std::mutex heldMutex;
std::vector<int> heldFiles;
// Beyond this many, a replaced file is let go of where it was replaced, on that worker.
constexpr std::size_t MOST_HELD = 64;

void Hold(int held) {
    {
        const std::lock_guard<std::mutex> lock(heldMutex);
        if (heldFiles.size() < MOST_HELD) {
            heldFiles.push_back(held);
            return;
        }
    }
    close(held);
}

}  // namespace

// Where the file system cannot swap names, or to names nothing, this is a plain rename.
int RenameReplacing(const std::string& from, const std::string& to) {
    const int held = open(to.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (held < 0) return rename(from.c_str(), to.c_str());
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) != 0) {
        const int error = errno;
        close(held);
        if (error == EINVAL || error == ENOSYS || error == ENOENT) return rename(from.c_str(), to.c_str());
        errno = error;
        return -1;
    }
    unlink(from.c_str());
    Hold(held);
    return 0;
}

void LetGoOfReplacedFiles() {
    std::vector<int> held;
    {
        const std::lock_guard<std::mutex> lock(heldMutex);
        held.swap(heldFiles);
    }
    if (!held.empty()) LetGoInTheBackground(held);
}

}  // namespace nalodec::platform
