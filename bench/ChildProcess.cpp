/*
 * Starts measured_run with the wanted program's command line behind it, waits for it to end and
 * reads the four figures it left in the report file. The child's standard output is that report,
 * so reading can begin only after the wait.
 */
#include "bench/ChildProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace bench {
namespace {

// posix_spawn's file actions, released however the run ends.
class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&m_Actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&m_Actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* Get() { return &m_Actions; }

private:
    posix_spawn_file_actions_t m_Actions;
};

}  // namespace

ChildRun RunChild(const std::vector<std::string>& arguments, const std::string& errorLog, const std::string& report) {
    std::vector<char*> argv{const_cast<char*>(MEASURED_RUN_PATH)};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    SpawnActions actions;
    posix_spawn_file_actions_addopen(actions.Get(), 1, report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(actions.Get(), 2, errorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = 0;
    // posix_spawn returns the error number itself and need not set errno.
    const int spawned = posix_spawn(&child, argv[0], actions.Get(), nullptr, argv.data(), environ);
    if (spawned != 0) throw std::runtime_error(std::string("cannot run measured_run: ") + std::strerror(spawned));
    int status = 0;
    // A signal whose handler returns can break off the wait; only then is it tried again.
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            throw std::runtime_error(std::string("cannot wait for measured_run: ") + std::strerror(errno));

    ChildRun run;
    std::ifstream figures(report);
    // This status is measured_run's own. The measured program's status is the fourth figure, so
    // its failure is returned to the caller rather than thrown.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        !(figures >> run.wallSeconds >> run.cpuSeconds >> run.peakKiB >> run.exitStatus))
        throw std::runtime_error("measured_run could not run " + arguments[0] + " (see " + errorLog + ")");
    return run;
}

}  // namespace bench
