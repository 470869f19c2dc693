/*
 * Runs the work for many files through RunJobs and prints their buffered output in index order.
 * RunOne turns an exception into part of a FileReport, and RunFileBatch stores the reports under
 * one lock. The job that completes the next file due prints it, along with the finished ones
 * waiting behind it.
 */
#include "tools/commands/FileBatch.h"

#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <sstream>
#include <vector>

#include "tools/base/JobPool.h"
#include "tools/base/UsageError.h"

namespace nalodec {
namespace {

struct FileReport {
    std::string results;
    std::string messages;
    bool failed = false;
    bool unusable = false;  // failed on what the command line asked of it
};

// The streams live outside the try, so text written before a failure is kept. The handlers go from
// special to general, as std::exception would also catch std::bad_alloc.
FileReport RunOne(std::size_t index, const std::function<void(std::size_t, std::ostream&, std::ostream&)>& work) {
    std::ostringstream results;
    std::ostringstream messages;
    FileReport report;
    try {
        work(index, results, messages);
    } catch (const UsageError& error) {
        messages << "nalodec: " << error.what() << "\n";
        report.failed = true;
        report.unusable = true;
    } catch (const std::bad_alloc&) {
        messages << "nalodec: out of memory\n";
        report.failed = true;
    } catch (const std::exception& error) {
        messages << "nalodec: " << error.what() << "\n";
        report.failed = true;
    }
    report.results = results.str();
    report.messages = messages.str();
    return report;
}

}  // namespace

// An unusable file outranks plain failures: three failed files with one of them unusable give 2.
int FileBatchOutcome::ExitCode() const { return unusable ? 2 : failed > 0 ? 1 : 0; }

FileBatchOutcome RunFileBatch(std::size_t count, unsigned jobs, const char* doneWord, FileBatchStreams streams,
                              const std::function<void(std::size_t, std::ostream&, std::ostream&)>& work) {
    std::mutex lock;
    std::vector<std::optional<FileReport>> reports(count);
    std::size_t printed = 0;
    std::size_t failed = 0;
    bool unusable = false;

    RunJobs(count, jobs, [&](std::size_t index) {
        FileReport report = RunOne(index, work);
        const std::lock_guard<std::mutex> held(lock);
        // If file 2 finishes first, its report waits here; file 0 then prints alone, and file 1
        // prints itself and file 2.
        reports[index] = std::move(report);
        // Everything up to the first file still at work goes out now.
        for (; printed < count && reports[printed]; ++printed) {
            const FileReport& done = *reports[printed];
            streams.results << done.results << std::flush;
            streams.messages << done.messages << std::flush;
            if (done.failed) ++failed;
            unusable = unusable || done.unusable;
            // Cleared last, because done refers into this slot; the text of printed files is
            // freed.
            reports[printed].reset();
        }
    });

    if (count > 1) {
        streams.messages << "nalodec: " << count - failed << " of " << count << " files " << doneWord;
        if (failed > 0) streams.messages << ", " << failed << " failed";
        streams.messages << "\n";
    }
    return {failed, unusable};
}

}  // namespace nalodec
