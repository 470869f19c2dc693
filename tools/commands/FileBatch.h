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

// work(index, results, messages) does one file; a ToolError or any other failure it throws
// is reported as one "nalodec: ..." line. With more than one file, a summary line such as
// "nalodec: 2 of 3 files decoded, 1 failed" follows on messages. Returns the number of
// files that failed.
std::size_t RunFileBatch(std::size_t count, unsigned jobs, const char* doneWord, FileBatchStreams streams,
                         const std::function<void(std::size_t, std::ostream&, std::ostream&)>& work);

}  // namespace nalodec
