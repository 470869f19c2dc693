// Where an output's bytes go: a file being written, or a descriptor such as standard
// output that may not seek.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace nalodec {

class ByteSink {
public:
    virtual void WriteAll(const void* data, std::size_t size) = 0;  // appends; throws ToolError
    // Whether WriteAt works: not on a pipe, nor on a file opened for appending.
    virtual bool CanSeek() const = 0;
    // Writes over bytes written before, at offset from the start; throws ToolError.
    virtual void WriteAt(std::uint64_t offset, const void* data, std::size_t size) = 0;
    virtual const std::string& Name() const = 0;  // for messages

protected:
    ~ByteSink() = default;
};

}  // namespace nalodec
