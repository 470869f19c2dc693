/*
 * Weighs a file's expected size against the space available in its target directory, and words the
 * refusal with both amounts scaled to readable units. Nothing is reserved, so a later write can
 * still run out of room.
 */
#include "tools/output/FreeSpace.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "tools/base/ToolError.h"
#include "tools/platform/Utf8Paths.h"

namespace nalodec {
namespace {

// "3.5 GB", "120 kB": three digits are enough to tell the two apart.
std::string Bytes(double bytes) {
    const char* const units[] = {"bytes", "kB", "MB", "GB", "TB", "PB", "EB"};
    unsigned unit = 0;
    // 3500000000 is divided three times and gives 3.5 GB; the bound on unit keeps the index inside
    // the table for larger values.
    for (; bytes >= 1000 && unit + 1 < std::size(units); ++unit) bytes /= 1000;
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.3g %s", bytes, units[unit]);
    return text;
}

}  // namespace

void CheckRoomFor(const OutputTarget& target, double bytes) {
    std::filesystem::path directory = platform::PathFromUtf8(target.path).parent_path();
    // A bare file name has no parent path; it lands in the current directory.
    if (directory.empty()) directory = ".";
    std::error_code error;
    const std::filesystem::space_info space = std::filesystem::space(directory, error);
    // The library reports a value it cannot determine as -1.
    if (error || space.available == static_cast<std::uintmax_t>(-1)) return;
    if (bytes > static_cast<double>(space.available))
        throw ToolError(DescribeFileFault(target.shownPath, "needs " + Bytes(bytes) + " and its file system has " +
                                                                Bytes(static_cast<double>(space.available)) + " free"));
}

}  // namespace nalodec
