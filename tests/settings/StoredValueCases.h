// Values as they may sit in the store, written by us or by anyone else, and what a read
// with default 99 makes of them. Shared by the memory-store and the registry tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace settings_test {

// Registry value types by their numbers; only the registry test looks at them.
inline constexpr std::uint32_t TYPE_SZ = 1;
inline constexpr std::uint32_t TYPE_BINARY = 3;
inline constexpr std::uint32_t TYPE_DWORD = 4;

// No case below parses to 99, so getting 99 back means that the read gave up on the value and
// returned its default.
inline constexpr std::int32_t READ_DEFAULT = 99;

// One stored value and the number a read must give. The bytes are the exact stored content, so a
// case decides for itself whether there is a NUL at the end.
struct StoredValueCase {
    const char* label;
    const char* name;
    std::uint32_t type;
    std::vector<std::uint8_t> bytes;
    std::int32_t expected;  // ReadSetting(name, READ_DEFAULT)
};

// Bytes("42") is two bytes without a terminator, while Text("42") is three.
inline std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }
inline std::vector<std::uint8_t> Text(const std::string& text) {  // with its NUL
    std::vector<std::uint8_t> bytes = Bytes(text);
    bytes.push_back(0);
    return bytes;
}

inline std::vector<StoredValueCase> StoredValueCases() {
    return {
        {"plain", "LoopCount", TYPE_SZ, Text("7"), 7},
        {"negative", "LoopCount", TYPE_SZ, Text("-3"), -3},
        {"lowest", "LoopCount", TYPE_SZ, Text("-2147483648"), INT32_MIN},
        {"space digit letter", "LoopCount", TYPE_SZ, Text(" 7x"), 7},
        {"control white space and plus", "LoopCount", TYPE_SZ, Text("\t\n\v\f\r+12"), 12},
        {"letters only", "LoopCount", TYPE_SZ, Text("abc"), 0},
        {"empty text", "LoopCount", TYPE_SZ, Text(""), 0},
        {"sign without digits", "LoopCount", TYPE_SZ, Text("-"), 0},
        {"two signs", "LoopCount", TYPE_SZ, Text("+-5"), 0},
        {"space after sign", "LoopCount", TYPE_SZ, Text("- 5"), 0},
        {"digits end at a space", "LoopCount", TYPE_SZ, Text("12 34"), 12},
        {"without NUL", "LoopCount", TYPE_SZ, Bytes("42"), 42},
        {"binary digits without NUL", "LoopCount", TYPE_BINARY, Bytes("1234"), 1234},
        // A number entered in the registry editor reads as that number.
        {"DWORD 5", "LoopCount", TYPE_DWORD, {5, 0, 0, 0}, 5},
        {"DWORD 0", "LoopCount", TYPE_DWORD, {0, 0, 0, 0}, 0},
        {"DWORD of several bytes", "LoopCount", TYPE_DWORD, {0x34, 0x12, 0, 0}, 0x1234},
        {"DWORD past the range clamps", "LoopCount", TYPE_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}, INT32_MAX},
        {"ForceLoop DWORD 1", "ForceLoop", TYPE_DWORD, {1, 0, 0, 0}, 1},
        {"above the range clamps", "LoopCount", TYPE_SZ, Text("99999999999"), INT32_MAX},
        {"below the range clamps", "LoopCount", TYPE_SZ, Text("-99999999999"), INT32_MIN},
        {"just above the range", "LoopCount", TYPE_SZ, Text("2147483648"), INT32_MAX},
        {"just below the range", "LoopCount", TYPE_SZ, Text("-2147483649"), INT32_MIN},
        {"256 bytes still read", "LoopCount", TYPE_SZ, Text(std::string(253, '0') + "12"), 12},
        {"257 bytes read as the default", "LoopCount", TYPE_SZ, Text(std::string(254, '0') + "12"), READ_DEFAULT},
        {"300 characters read as the default", "LoopCount", TYPE_SZ, Text(std::string(300, '1')), READ_DEFAULT},
        {"ForceLoop 2", "ForceLoop", TYPE_SZ, Text("2"), 2},
        {"ForceLoop letters", "ForceLoop", TYPE_SZ, Text("on"), 0},
        {"ForceLoop empty", "ForceLoop", TYPE_SZ, Text(""), 0},
    };
}

}  // namespace settings_test
