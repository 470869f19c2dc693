/*
 * Converts media times to text, and text to times and counts. The parsers accept a text only as a
 * whole and return nothing otherwise, leaving the message to the caller. ParseTime splits its text
 * at the colons and leaves the fields to ParseDecimal and ParseInteger.
 */
#include "tools/options/TimeText.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace nalodec {

// Hours are not wrapped into days. 37235000000 units are 3723500 ms, which gives 1 hour, 62 % 60 =
// 2 minutes, 3 seconds and 500 ms: "1:02:03.500".
std::string FormatMediaTime(std::int64_t mediaTime) {
    const std::int64_t milliseconds = mediaTime > 0 ? mediaTime / 10000 : 0;
    const std::int64_t hours = milliseconds / 3600000;
    const auto minutes = static_cast<int>(milliseconds / 60000 % 60);
    const auto seconds = static_cast<int>(milliseconds / 1000 % 60);
    const auto fraction = static_cast<int>(milliseconds % 1000);
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02d:%02d.%03d", static_cast<long long>(hours), minutes, seconds, fraction);
    return text;
}

std::optional<double> ParseDecimal(const std::string& text) {
    // strtod alone would also take leading spaces, signs, exponents, hexadecimal, "inf" and "nan";
    // letting only digits and points through rules these out.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.')) return std::nullopt;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.') return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    // The end check refuses "1.2.3", where strtod stops at the second point, and a lone ".".
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<double> ParseTime(const std::string& text) {
    // A minus sign in any field, even before a zero ("-0:30"), makes no time.
    if (text.find('-') != std::string::npos) return std::nullopt;
    // The suffix goes with plain seconds only: "1:30s" fails on its colon in ParseDecimal.
    if (!text.empty() && text.back() == 's') return ParseDecimal(text.substr(0, text.size() - 1));

    std::vector<std::string> fields;
    for (std::size_t at = 0;;) {
        const std::size_t colon = text.find(':', at);
        fields.push_back(text.substr(at, colon == std::string::npos ? std::string::npos : colon - at));
        if (colon == std::string::npos) break;
        at = colon + 1;
    }
    if (fields.size() > 3) return std::nullopt;

    // The last field holds the seconds, with a fraction; the ones before it whole minutes
    // and hours, each below 60 where a larger unit stands in front.
    const std::optional<double> seconds = ParseDecimal(fields.back());
    if (!seconds || (fields.size() > 1 && *seconds >= 60)) return std::nullopt;
    double total = *seconds;
    double unit = 60;
    // Goes from the minutes back to the hours: "1:02:03.5" starts at 3.5, adds 2 * 60, then 1 *
    // 3600, giving 3723.5. The first field has no limit of 60, so "90:00" is 5400.
    for (std::size_t i = fields.size() - 1; i-- > 0; unit *= 60) {
        const auto whole = ParseInteger(fields[i], 0, 1'000'000'000);
        if (!whole || (i > 0 && *whole >= 60)) return std::nullopt;
        total += static_cast<double>(*whole) * unit;
    }
    return total;
}

std::optional<std::int64_t> ParseInteger(const std::string& text, std::int64_t lowest, std::int64_t highest) {
    // strtoll would skip leading spaces and a plus sign; a minus sign passes and is left to the
    // bounds.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])) || text[0] == '+') return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size() || value < lowest || value > highest) return std::nullopt;
    return value;
}

}  // namespace nalodec
