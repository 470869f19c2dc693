// measured_run PROGRAM [ARGUMENT...]: runs PROGRAM with its standard output discarded
// and prints "WALL CPU PEAK STATUS" for it: seconds from start to end, user and system
// seconds, the largest resident set in KiB, the exit status (-1 when killed).
//
// The peak is why this exists: a process inherits the resident memory of whatever it was
// forked from as the floor of its peak, so the benchmark, with its buffers, cannot start
// the tool itself; this small program forks it instead.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

double Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

double Seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + 1e-6 * static_cast<double>(time.tv_usec);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: measured_run PROGRAM [ARGUMENT...]\n");
        return EXIT_FAILURE;
    }
    std::fflush(stdout);
    const double start = Now();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("measured_run: fork");
        return EXIT_FAILURE;
    }
    if (child == 0) {
        const int discard = open("/dev/null", O_WRONLY);
        if (discard >= 0) dup2(discard, STDOUT_FILENO);
        execv(argv[1], argv + 1);
        std::perror("measured_run: exec");
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("measured_run: wait4");
            return EXIT_FAILURE;
        }
    }
    const double wall = Now() - start;
    std::printf("%.6f %.6f %ld %d\n", wall, Seconds(usage.ru_utime) + Seconds(usage.ru_stime), usage.ru_maxrss,
                WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return EXIT_SUCCESS;
}
