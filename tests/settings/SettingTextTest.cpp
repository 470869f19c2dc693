/*
 * Checks the conversion between setting text and 32-bit numbers in both directions. A table of
 * byte strings, each with its own byte count, takes the parser through white space, signs,
 * stopping characters, early ends and clamping at the 32-bit limits. The last test formats numbers
 * and hands the text and its returned length back to the parser, so the two functions have to
 * agree.
 */
#include "settings/SettingText.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct ParseCase {
    const char* label;
    std::string bytes;      // may hold NULs and need not end with one
    // Must not exceed bytes.size(), since the test copies this many out of the string. It may be
    // smaller: "123" with 2 has to give 12.
    std::size_t byteCount;  // how many of them the parse may read
    std::int32_t expected;
};

// GoogleTest finds this by argument-dependent lookup and shows the label in a failure instead of a
// dump of the struct.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.label; }

class ParseSettingTextTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseSettingTextTest, ReadsLikeAtoiWithinTheByteCount) {
    const ParseCase& c = GetParam();
    // Exactly byteCount bytes on the heap, so any read past them is caught by the sanitizer.
    const auto buffer = std::make_unique<char[]>(c.byteCount);
    std::memcpy(buffer.get(), c.bytes.data(), c.byteCount);
    EXPECT_EQ(settings::ParseSettingText(buffer.get(), c.byteCount), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseSettingTextTest,
    testing::Values(ParseCase{"digits", "7", 1, 7}, ParseCase{"negative", "-3", 2, -3}, ParseCase{"plus", "+15", 3, 15},
                    ParseCase{"leading zeros", "007", 3, 7}, ParseCase{"every white space", " \t\n\v\f\r9", 7, 9},
                    ParseCase{"other control is no space",
                              "\x08"
                              "9",
                              2, 0},
                    ParseCase{"stops at a letter", "12ab", 4, 12},
                    ParseCase{"stops at NUL",
                              std::string("12\0"
                                          "9",
                                          4),
                              4, 12},
                    ParseCase{"stops at the byte count", "123", 2, 12},
                    ParseCase{"count ends inside the white space", "   5", 2, 0},
                    ParseCase{"count ends after the sign", "-5", 1, 0}, ParseCase{"nothing to read", "5", 0, 0},
                    ParseCase{"no digits", "x", 1, 0}, ParseCase{"largest", "2147483647", 10, INT32_MAX},
                    ParseCase{"lowest", "-2147483648", 11, INT32_MIN},
                    ParseCase{"one above clamps", "2147483648", 10, INT32_MAX},
                    ParseCase{"one below clamps", "-2147483649", 11, INT32_MIN},
                    ParseCase{"far beyond clamps", "123456789012345678901234567890", 30, INT32_MAX},
                    ParseCase{"far below clamps", "-000123456789012345678901234567890", 34, INT32_MIN},
                    ParseCase{"negative zero", "-0", 2, 0}),
    [](const testing::TestParamInfo<ParseCase>& info) {
        std::string name;
        // GoogleTest takes only letters, digits and underscores here, so "stops at NUL" becomes
        // "stops_at_NUL". Labels must still differ after this replacement, as test names in a
        // suite have to be unique.
        for (const char* p = info.param.label; *p != '\0'; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(ParseSettingText, NullTextIsZero) { EXPECT_EQ(settings::ParseSettingText(nullptr, 10), 0); }

TEST(FormatSettingText, WritesDecimalLikePrintfAndParsesBack) {
    const struct {
        std::int32_t value;
        const char* text;
    } cases[] = {{0, "0"}, {7, "7"}, {-3, "-3"}, {255, "255"}, {INT32_MAX, "2147483647"}, {INT32_MIN, "-2147483648"}};
    for (const auto& c : cases) {
        char text[settings::MAX_SETTING_TEXT + 1];
        // With no stray NUL in the buffer, a formatter that wrote none of its own would fail the
        // string comparison.
        std::memset(text, 'x', sizeof text);
        const std::size_t length = settings::FormatSettingText(c.value, text);
        EXPECT_STREQ(text, c.text);
        // The length leaves out the NUL, so the parse below has to stop at the count.
        EXPECT_EQ(length, std::strlen(c.text));
        EXPECT_EQ(settings::ParseSettingText(text, length), c.value);
    }
}

}  // namespace
