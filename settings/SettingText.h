// The decimal text form of a setting value, as the store keeps it and the page shows it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace settings {

// Parses like atoi: leading white space (space, 9 to 13), one optional sign, then decimal
// digits up to the first other character; no digits give 0. Reads at most byteCount bytes
// and stops at a NUL, so text without a terminator is safe. Values beyond the signed
// 32-bit range clamp to INT32_MIN / INT32_MAX.
std::int32_t ParseSettingText(const char* text, std::size_t byteCount);

// Longest text FormatSettingText writes ("-2147483648"), without its NUL.
inline constexpr std::size_t MAX_SETTING_TEXT = 11;

// Writes value as "%d" would, NUL-terminated, into text; returns the length without the NUL.
std::size_t FormatSettingText(std::int32_t value, char (&text)[MAX_SETTING_TEXT + 1]);

}  // namespace settings
