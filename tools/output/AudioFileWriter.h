// 16-bit frames into an audio file or stream. The frames are written (and encoded, for
// FLAC and Ogg Vorbis) on a thread of their own while the caller makes the next ones, straight from the
// buffers the caller fills: nothing is copied between.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tools/output/AudioFormat.h"
#include "tools/output/ByteSink.h"
#include "tools/output/FlacWriter.h"
#include "tools/output/LoopTags.h"
#include "tools/output/OggVorbisWriter.h"
#include "tools/output/PcmSink.h"
#include "tools/output/WriteBehind.h"

namespace nalodec {

struct FlacOptions {
    unsigned level = DEFAULT_FLAC_LEVEL;
    unsigned threads = 0;  // 0: as the processor has, up to a few
};

struct AudioFileOptions {
    FlacOptions flac;
    double oggQuality = DEFAULT_OGG_QUALITY;
    std::optional<KeptLoop> loop;  // tagged in the file, to its planned end
};

class AudioFileWriter {
public:
    // A file its owner commits after Close. At most plannedFrames are written; WAV planned
    // longer than a plain WAV file holds is written as RF64. Throws ToolError.
    AudioFileWriter(ByteSink& output, AudioFormat format, unsigned channels, std::uint32_t sampleRate,
                    std::uint64_t plannedFrames, const AudioFileOptions& options = {});
    // Any writer of frames, such as WAV for a stream; plannedFrames nothing: without end.
    AudioFileWriter(std::unique_ptr<PcmSink> sink, const std::string& name, unsigned channels,
                    std::optional<std::uint64_t> plannedFrames);
    ~AudioFileWriter();
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;

    // Room for up to MaxReserveFrames() frames as little-endian 16-bit PCM, the bytes of a
    // WAV file's data; Commit says how many of them were filled. Both throw ToolError (the
    // writing thread's failure, or frames beyond the plan).
    std::uint8_t* Reserve(std::size_t frames);
    void Commit(std::size_t frames);
    std::size_t MaxReserveFrames() const;

    void WriteFrames(const std::int16_t* interleaved, std::size_t frames);  // Reserve, copy and Commit
    void Close();  // waits for the writing to end; throws ToolError

private:
    std::string m_Name;
    std::size_t m_BytesPerFrame;
    std::uint64_t m_FramesLeft;
    std::uint64_t m_FramesWritten = 0;
    std::unique_ptr<PcmSink> m_Sink;
    std::unique_ptr<WriteBehind> m_Pipeline;  // after m_Sink: ends before it
};

}  // namespace nalodec
