// The tool's standard output as a byte stream, for "-o -" in place of an output file's name.
#pragma once

#include <cstddef>

namespace nalodec {

// What "-o -" is called in messages.
inline constexpr const char* STANDARD_OUTPUT_NAME = "standard output";

// All of data to standard output; throws ToolError.
void WriteStandardOutput(const void* data, std::size_t size);

}  // namespace nalodec
