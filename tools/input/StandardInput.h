// The tool's standard input as bytes, for "-" in place of an input file's name.
#pragma once

#include <cstdint>
#include <vector>

namespace nalodec {

// What "-" is called in messages.
inline constexpr const char* STANDARD_INPUT_NAME = "standard input";

// Everything up to the end of standard input, a pipe or a file; throws ToolError.
std::vector<std::uint8_t> ReadStandardInput();

}  // namespace nalodec
