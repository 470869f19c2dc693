/*
 * Starts programs with fork and execv, either to run them to the end under a deadline or to leave
 * them running. RunProcess serves the child's input and both outputs from one poll loop, then
 * reaps it and turns its wait status into an exit code. RunningProcess keeps just the pid and
 * whether it was reaped, which Wait and the destructor share so that the child is waited for once.
 */
#include "tests/tools/ProcessRunner.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

namespace tooltest {

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         std::chrono::milliseconds deadline, const std::optional<std::string>& input) {
    int outPipe[2];
    int errPipe[2];
    int inPipe[2] = {-1, -1};
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
    if (input && pipe(inPipe) != 0) throw std::runtime_error("pipe failed");

    // These pointers borrow from program and arguments, which outlive the execv. The list is built
    // before the fork so that the child has nothing to allocate.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        if (input) {
            dup2(inPipe[0], STDIN_FILENO);
            close(inPipe[0]);
            close(inPipe[1]);
        }
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        close(outPipe[0]);
        close(outPipe[1]);
        close(errPipe[0]);
        close(errPipe[1]);
        // The runner ignores SIGPIPE once it has fed a child; an ignored signal stays ignored
        // across exec, and a shell's writer into a pipe the tool closed would say so on stderr.
        signal(SIGPIPE, SIG_DFL);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails: the caller sees exit code 127, and _exit keeps the child
        // from running the test's exit handlers or flushing its copied buffers.
        _exit(127);
    }
    // While the parent held these write ends, its reads would never come to end of file.
    close(outPipe[1]);
    close(errPipe[1]);
    std::size_t fed = 0;
    if (input) {
        close(inPipe[0]);
        // A blocking write of a large input could wait on a child that is itself stuck on a full
        // output pipe, and the deadline would go unchecked.
        fcntl(inPipe[1], F_SETFL, O_NONBLOCK);
        // A program that stops reading must not end the test with SIGPIPE.
        signal(SIGPIPE, SIG_IGN);
    }

    ProcessResult result;
    const auto giveUpAt = std::chrono::steady_clock::now() + deadline;
    // poll skips entries with a negative descriptor, so -1 marks a stream that is closed or was
    // never there.
    pollfd streams[3] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}, {input ? inPipe[1] : -1, POLLOUT, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    const auto closeInput = [&] {
        close(streams[2].fd);
        streams[2].fd = -1;
    };
    if (input && input->empty()) closeInput();
    while (open > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(giveUpAt - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            kill(child, SIGKILL);
            break;
        }
        const int ready = poll(streams, 3, static_cast<int>(left.count()));
        // Going round again works out the time left afresh, so signals do not extend the deadline.
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) break;
        if (streams[2].fd >= 0 && (streams[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            const ssize_t written = write(streams[2].fd, input->data() + fed, input->size() - fed);
            if (written > 0) fed += static_cast<std::size_t>(written);
            // EAGAIN keeps the input for the next round, while another error, such as EPIPE from a
            // child that stopped reading, gives up the rest. If 65536 of 100000 bytes went
            // through, the next write offers 34464.
            if ((written < 0 && errno != EAGAIN) || fed == input->size()) closeInput();
        }
        for (int i = 0; i < 2; ++i) {
            // A hangup can come with data still in the pipe, so reading goes on until read returns
            // 0.
            if (streams[i].fd < 0 || (streams[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            char buffer[4096];
            const ssize_t got = read(streams[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else {
                close(streams[i].fd);
                streams[i].fd = -1;
                --open;
            }
        }
    }
    for (pollfd& stream : streams)
        if (stream.fd >= 0) close(stream.fd);

    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal keeps the initial -1.
    if (!result.timedOut && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

RunningProcess::RunningProcess(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    m_Pid = fork();
    if (m_Pid < 0) throw std::runtime_error("fork failed");
    if (m_Pid == 0) {
        const int nowhere = open("/dev/null", O_WRONLY);
        dup2(nowhere, STDOUT_FILENO);
        dup2(nowhere, STDERR_FILENO);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
}

RunningProcess::~RunningProcess() {
    // Once reaped, the pid may belong to another process, which the kill would hit.
    if (m_Reaped) return;
    kill(m_Pid, SIGKILL);
    int status = 0;
    while (waitpid(m_Pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// True means that the signal was sent, not that the program has ended; Wait tells that.
bool RunningProcess::Interrupt() { return kill(m_Pid, SIGTERM) == 0; }

// Polls every 2 ms without blocking, and looks once before checking the time, so a zero deadline
// still notices a program that has ended.
std::optional<int> RunningProcess::Wait(std::chrono::milliseconds deadline) {
    const auto giveUpAt = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(m_Pid, &status, WNOHANG);
        if (done == m_Pid) {
            m_Reaped = true;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (std::chrono::steady_clock::now() >= giveUpAt) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::string NalodecPath() { return NALODEC_PATH; }

ProcessResult RunNalodec(const std::vector<std::string>& arguments, const std::optional<std::string>& input) {
    return RunProcess(NalodecPath(), arguments, std::chrono::seconds(60), input);
}

}  // namespace tooltest
