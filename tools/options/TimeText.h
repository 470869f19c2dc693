// Media times and counts as the tool prints and parses them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace nalodec {

// 100-ns units as h:mm:ss.fff, rounded down to the millisecond; negative times as 0.
std::string FormatMediaTime(std::int64_t mediaTime);

// A non-negative time in seconds, written as seconds ("2", "0.25", "2.5s") or as
// minutes and seconds ("1:02.5", also "1:02:03.5" with hours in front, as
// FormatMediaTime prints); nothing for anything else, such as "1:75" or "-1".
std::optional<double> ParseTime(const std::string& text);

// What ParseTime reads, for messages: "seconds or m:ss.fff".
inline constexpr const char* TIME_FORMS = "seconds or m:ss.fff";

// A whole decimal number within the bounds; nothing for anything else.
std::optional<std::int64_t> ParseInteger(const std::string& text, std::int64_t lowest, std::int64_t highest);

// A non-negative decimal number ("2", "2.5", ".5"); nothing for anything else.
std::optional<double> ParseDecimal(const std::string& text);

}  // namespace nalodec
