/*
 * Turns the text of the -j option into a worker count from 1 to 1024. Without the option the
 * machine's core count is used.
 */
#include "tools/JobOptions.h"

#include "tools/JobPool.h"
#include "tools/TimeText.h"
#include "tools/UsageError.h"

namespace nalodec {

unsigned ReadJobCount(const ParsedOptions& options, const char* command) {
    const auto text = options.Value(JOBS_OPTION.name);
    if (!text) return CoreCount();
    const auto jobs = ParseInteger(*text, 1, 1024);
    if (!jobs) throw UsageError(command, "-j needs a number of files from 1 to 1024, not '" + *text + "'");
    return static_cast<unsigned>(*jobs);
}

}  // namespace nalodec
