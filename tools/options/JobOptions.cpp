/*
 * Turns the -j text into a worker count from 1 to the number of outputs the interrupt cleanup can
 * track.
 */
#include "tools/options/JobOptions.h"

#include "tools/base/JobPool.h"
#include "tools/options/TimeText.h"
#include "tools/base/UsageError.h"
#include "tools/platform/Interrupts.h"

#include <algorithm>
#include <string>

namespace nalodec {

unsigned ReadJobCount(const ParsedOptions& options, const char* command) {
    const auto text = options.Value(JOBS_OPTION.name);
    // More workers than the interrupt cleanup can track would leave temporary files behind.
    constexpr unsigned most = platform::MAX_OUTPUTS_AT_ONCE;
    // The default is capped too: with more cores than most, the result is most.
    if (!text) return std::min(CoreCount(), most);
    const auto jobs = ParseInteger(*text, 1, most);
    if (!jobs)
        throw UsageError(command,
                         "-j needs a number of files from 1 to " + std::to_string(most) + ", not '" + *text + "'");
    // The bounds given to ParseInteger make this narrowing lossless.
    return static_cast<unsigned>(*jobs);
}

}  // namespace nalodec
