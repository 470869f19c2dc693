// Where decoded 16-bit frames go: an audio file that appears when complete, or WAV on
// standard output for a pipe.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "tools/AudioFiles.h"
#include "tools/OutputTarget.h"

namespace nalodec {

class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual void Write(const std::int16_t* interleaved, std::size_t frames) = 0;  // throws ToolError
    // The output is whole: a file is committed under its name. Throws ToolError.
    virtual void Finish() = 0;
};

// At most plannedFrames go into the file; throws ToolError.
std::unique_ptr<FrameSink> OpenFileSink(const OutputTarget& target, AudioFormat format, unsigned channels,
                                        std::uint32_t sampleRate, std::uint64_t plannedFrames);

// frames is the whole length, which the header states; nothing for a stream without end.
std::unique_ptr<FrameSink> OpenStandardOutputSink(unsigned channels, std::uint32_t sampleRate,
                                                  std::optional<std::uint64_t> frames);

}  // namespace nalodec
