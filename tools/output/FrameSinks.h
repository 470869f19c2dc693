// Where decoded 16-bit frames go: an audio file that appears when complete, or WAV on
// standard output for a pipe. Both are written on a thread of their own, from the
// buffers the decoder fills in place.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "tools/output/AudioFileWriter.h"
#include "tools/output/OutputTarget.h"

namespace nalodec {

class FrameSink {
public:
    virtual ~FrameSink() = default;
    // Room for up to MaxReserveFrames() frames of little-endian 16-bit PCM in the buffer
    // that goes out; Commit says how many of them were filled. Both throw ToolError.
    virtual std::uint8_t* Reserve(std::size_t frames) = 0;
    virtual void Commit(std::size_t frames) = 0;
    virtual std::size_t MaxReserveFrames() const = 0;
    // The output is whole: a file is committed under its name. Throws ToolError.
    virtual void Finish() = 0;
};

// At most plannedFrames go into the file; throws ToolError.
std::unique_ptr<FrameSink> OpenFileSink(const OutputTarget& target, AudioFormat format, unsigned channels,
                                        std::uint32_t sampleRate, std::uint64_t plannedFrames,
                                        const AudioFileOptions& options = {});

// frames is the whole length, which the header states; nothing for a stream without end.
std::unique_ptr<FrameSink> OpenStandardOutputSink(unsigned channels, std::uint32_t sampleRate,
                                                  std::optional<std::uint64_t> frames);

}  // namespace nalodec
