// A failure the tool reports as one line on stderr and a non-zero exit.
#pragma once

#include <stdexcept>
#include <string>

namespace nalodec {

class ToolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "path: what", with the C library's text for errno appended when errnoValue is set.
std::string DescribeFileFault(const std::string& path, const std::string& what, int errnoValue = 0);

}  // namespace nalodec
