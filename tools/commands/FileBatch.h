// A command's work on many files: each file on its own, several at once, what each prints
// kept together and in the order of the files, a failure in one not stopping the others.
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

namespace nalodec {

struct FileBatchStreams {
    std::ostream& results;   // each file's result lines
    std::ostream& messages;  // warnings, failures and the summary
};

struct FileBatchOutcome {
    std::size_t failed = 0;
    bool unusable = false;  // a file failed with a UsageError: its options cannot be acted on

    // 0 when every file succeeded, 2 when one could not be acted on as asked, else 1.
    int ExitCode() const;
};

// work(index, results, messages) does one file; a ToolError or any other failure it throws
// is reported as one "nalodec: ..." line. With more than one file, a summary line such as
// "nalodec: 2 of 3 files decoded, 1 failed" follows on messages.
FileBatchOutcome RunFileBatch(std::size_t count, unsigned jobs, const char* doneWord, FileBatchStreams streams,
                              const std::function<void(std::size_t, std::ostream&, std::ostream&)>& work);

}  // namespace nalodec
