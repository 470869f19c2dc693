// The decode of one sound file through the playback engine, from its bytes to its output:
// the one place where the command's options meet the output's writing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "tools/input/ByteSource.h"
#include "tools/options/LoopOptions.h"
#include "tools/output/AudioFileWriter.h"
#include "tools/output/FrameSinks.h"
#include "tools/output/OutputTarget.h"

namespace nalodec {

struct DecodeDestination {
    std::optional<OutputTarget> file;  // nothing: WAV on standard output
    AudioFormat format = AudioFormat::Wav;
    FlacOptions flac;
    double oggQuality = DEFAULT_OGG_QUALITY;
    bool loopTags = true;        // a file that is the stream played once keeps its loop point
    unsigned decodeThreads = 0;  // threads decoding each buffer; 0: as the processor has, up to a few
};

struct DecodeSummary {
    std::uint64_t frames = 0;
    unsigned channels = 0;
    std::uint32_t sampleRate = 0;
};

// Throws ToolError naming name (the input as the user gave it). What is done about a cut-off
// file or a loop option without a loop point is said on warnings.
DecodeSummary DecodeSoundFile(ByteSource& source, const std::string& name, const LoopRequest& loops,
                              bool allowTruncated, const DecodeDestination& destination, std::ostream& warnings);

// Opens where the frames go once the stream is accepted: its channels, rate and whole
// length (nothing for a stream without end), and the loop point an output that is the
// stream played once may keep. Throws ToolError.
using FrameSinkOpener = std::function<std::unique_ptr<FrameSink>(
    unsigned channels, std::uint32_t sampleRate, std::optional<std::uint64_t> frames, std::optional<KeptLoop> loop)>;

// The same decode into the sink that open gives, for an output of the caller's own.
DecodeSummary DecodeSoundFileInto(ByteSource& source, const std::string& name, const LoopRequest& loops,
                                  bool allowTruncated, const FrameSinkOpener& open, std::ostream& warnings,
                                  unsigned decodeThreads = 0);

}  // namespace nalodec
