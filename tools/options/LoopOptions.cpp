/*
 * Supplies the table entries for the looping options and reads the parsed values back into one
 * LoopRequest. Values are looked up by name, so the names in the table and in the reader must stay
 * the same. Each value is parsed and range-checked by itself first, and combinations that exclude
 * each other are refused afterwards, so a malformed number is reported before a conflict.
 */
#include "tools/options/LoopOptions.h"

#include <limits>

#include "tools/options/TimeText.h"
#include "tools/base/UsageError.h"

namespace nalodec {
namespace {

inline constexpr double MAX_SECONDS = 1e9;
inline constexpr double MAX_LOOPS = 1e6;

// An absent option gives nothing, while a malformed or too large value throws. With positive set,
// zero is refused as well: "--duration 0" is an error, but "--fade 0" gives 0, which stays
// distinct from no --fade.
std::optional<double> ReadTime(const ParsedOptions& options, const char* command, const char* name, bool positive) {
    const auto text = options.Value(name);
    if (!text) return std::nullopt;
    const auto seconds = ParseTime(*text);
    if (!seconds || (positive && *seconds <= 0) || *seconds > MAX_SECONDS)
        throw UsageError(command, std::string("--") + name + " needs a " + (positive ? "positive" : "non-negative") +
                                      " number of " + TIME_FORMS + ", not '" + *text + "'");
    return seconds;
}

}  // namespace

std::vector<OptionSpec> LoopOptionSpecs() {
    return {
        {"loops", 0, "N",
         "passes through the loop section in all, fractions too (2.5 ends halfway through the third); "
         "fades out over 10 s unless --fade says otherwise"},
        {"loop-count", 0, "N",
         "extra passes through the loop section, as the filter's setting counts them (default 0)"},
        {"ignore-loop", 0, nullptr, "play the stream once, as if it had no loop point"},
        {"force-loop", 0, nullptr, "repeat the loop section without end (needs --duration, or -o - for a pipe)"},
        {"fade", 0, "TIME", "fade out to silence over this time at the end (default none; 10 s with --loops)"},
        {"fade-delay", 0, "TIME", "play on through the loop for this time before the fade (default 0)"},
        {"duration", 0, "SECONDS", "stop after this much audio; times are seconds (2.5, 2.5s) or m:ss.fff"},
    };
}

LoopRequest ReadLoopRequest(const ParsedOptions& options, const char* command) {
    LoopRequest request;
    if (const auto text = options.Value("loops")) {
        const auto loops = ParseDecimal(*text);
        // ParseDecimal takes no sign, so the test against 0 catches zeros such as "0" or "0.0".
        if (!loops || *loops <= 0 || *loops > MAX_LOOPS)
            throw UsageError(command, "--loops needs a positive number of passes, not '" + *text + "'");
        request.loops = loops;
    }
    if (const auto text = options.Value("loop-count")) {
        // The bounds are those of the field's type, so the cast below keeps the value; negative
        // counts are accepted.
        const auto count =
            ParseInteger(*text, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
        if (!count) throw UsageError(command, "--loop-count needs a whole number, not '" + *text + "'");
        request.loopCount = static_cast<std::int32_t>(*count);
    }
    request.forceLoop = options.Has("force-loop");
    request.ignoreLoop = options.Has("ignore-loop");
    request.fadeSeconds = ReadTime(options, command, "fade", false);
    // Only the delay gets a default here; fade and duration stay empty when not given.
    request.fadeDelaySeconds = ReadTime(options, command, "fade-delay", false).value_or(0);
    request.durationSeconds = ReadTime(options, command, "duration", true);

    // This tests whether the options were given, not their values: "--loop-count 0" beside --loops
    // is refused too.
    if (request.loops && request.loopCount)
        throw UsageError(command, "--loops counts every pass and --loop-count the extra ones; give one of them");
    if (request.ignoreLoop && (request.loops || request.loopCount || request.forceLoop))
        throw UsageError(command,
                         "--ignore-loop plays the stream once; give it without --loops, --loop-count "
                         "and --force-loop");
    return request;
}

}  // namespace nalodec
