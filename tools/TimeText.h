// Media times and counts as the tool prints and parses them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace nalodec {

// 100-ns units as h:mm:ss.fff, rounded down to the millisecond; negative times as 0.
std::string FormatMediaTime(std::int64_t mediaTime);

// A non-negative decimal number of seconds ("2", "0.25"); nothing for anything else.
std::optional<double> ParseSeconds(const std::string& text);

// A whole decimal number within the bounds; nothing for anything else.
std::optional<std::int64_t> ParseInteger(const std::string& text, std::int64_t lowest, std::int64_t highest);

}  // namespace nalodec
