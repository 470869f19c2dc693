/*
 * Converts setting values to and from decimal text without allocating or depending on the locale.
 */
#include "settings/SettingText.h"

#include <charconv>

namespace settings {

namespace {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::int32_t ParseSettingText(const char* text, std::size_t byteCount) {
    if (text == nullptr) return 0;
    std::size_t i = 0;
    // The bound is tested before the byte is read, so unterminated text is never read past
    // byteCount.
    auto more = [&] { return i < byteCount && text[i] != '\0'; };

    while (more() && IsSpace(text[i])) ++i;
    bool negative = false;
    if (more() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }

    // The magnitude stops growing just past the largest one that fits, so it never overflows.
    constexpr std::int64_t limit = std::int64_t{INT32_MAX} + 1;
    std::int64_t magnitude = 0;
    while (more() && IsDigit(text[i])) {
        // The last step taken gives at most 2147483647 * 10 + 9, far within 64 bits.
        if (magnitude < limit) magnitude = magnitude * 10 + (text[i] - '0');
        ++i;
    }
    if (magnitude > limit) magnitude = limit;

    // Negated in 64 bits before narrowing: "-3000000000" is held at 2147483648 and gives
    // INT32_MIN, while "3000000000" gives INT32_MAX below.
    if (negative) return static_cast<std::int32_t>(-magnitude);
    return magnitude > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(magnitude);
}

std::size_t FormatSettingText(std::int32_t value, char (&text)[MAX_SETTING_TEXT + 1]) {
    // Cannot run out of room: 11 characters hold any 32-bit value, and the twelfth is left for the
    // NUL.
    const auto result = std::to_chars(text, text + MAX_SETTING_TEXT, value);
    *result.ptr = '\0';
    return static_cast<std::size_t>(result.ptr - text);
}

}  // namespace settings
