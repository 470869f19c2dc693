/*
 * Converts between text and the times and numbers of the command line. The parsers are stricter
 * than the C functions they call: they screen the text first, then require that the whole of it
 * was used.
 */
#include "tools/TimeText.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace nalodec {

std::string FormatMediaTime(std::int64_t mediaTime) {
    // 10000 units make a millisecond. 36615000000 units are 3661500 ms, printed as 1:01:01.500.
    const std::int64_t milliseconds = mediaTime > 0 ? mediaTime / 10000 : 0;
    const std::int64_t hours = milliseconds / 3600000;
    const auto minutes = static_cast<int>(milliseconds / 60000 % 60);
    const auto seconds = static_cast<int>(milliseconds / 1000 % 60);
    const auto fraction = static_cast<int>(milliseconds % 1000);
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02d:%02d.%03d", static_cast<long long>(hours), minutes, seconds, fraction);
    return text;
}

std::optional<double> ParseSeconds(const std::string& text) {
    // Keeps out what strtod would accept: leading spaces, signs, exponents, hexadecimal, "inf" and
    // "nan".
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.')) return std::nullopt;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.') return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    // The end check refuses "1.2.3" and a lone ".", which pass the character test.
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<std::int64_t> ParseInteger(const std::string& text, std::int64_t lowest, std::int64_t highest) {
    // strtoll would skip leading space and take a plus sign. A minus sign is let through for the
    // bounds to judge.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])) || text[0] == '+') return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size() || value < lowest || value > highest) return std::nullopt;
    return value;
}

}  // namespace nalodec
