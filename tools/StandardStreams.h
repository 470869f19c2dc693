// The tool's standard input and output as byte streams, for "-" in place of a file name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nalodec {

// What "-" is called in messages.
inline constexpr const char* STANDARD_INPUT_NAME = "standard input";
inline constexpr const char* STANDARD_OUTPUT_NAME = "standard output";

// Everything up to the end of standard input, a pipe or a file; throws ToolError.
std::vector<std::uint8_t> ReadStandardInput();

// All of data to standard output; throws ToolError.
void WriteStandardOutput(const void* data, std::size_t size);

}  // namespace nalodec
