// What 16-bit little-endian interleaved frames are written into: a WAV file's data, or an
// encoder. Called from one thread at a time, in order.
#pragma once

#include <cstdint>
#include <span>

namespace nalodec {

class PcmSink {
public:
    virtual ~PcmSink() = default;
    virtual void Write(std::span<const std::uint8_t> frames) = 0;  // whole frames; throws ToolError
    virtual void Finish(std::uint64_t frames) = 0;                 // all that came; throws ToolError
};

}  // namespace nalodec
