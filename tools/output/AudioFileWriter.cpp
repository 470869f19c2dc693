/*
 * Takes 16-bit frames from the caller and hands them, as little-endian bytes in large buffers, to
 * a sink for the chosen format. The first constructor opens that sink and delegates to the second,
 * which sets up the pipeline that feeds it. The caller alternates Reserve and Commit, or uses
 * WriteFrames, which does both, and ends with Close. Commit keeps the count of frames that Close
 * passes to the sink.
 */
#include "tools/output/AudioFileWriter.h"

#include <algorithm>
#include <limits>

#include "sound/ByteOrder.h"
#include "sound/StreamDescriptor.h"
#include "tools/base/ToolError.h"
#include "tools/output/WavWriter.h"

namespace nalodec {
namespace {

inline constexpr std::uint32_t MAX_SAMPLE_RATE = 100000;
// Large enough that each write is a small part of its cost, small enough to stay in the
// caches between the thread that fills a buffer and the one that writes it.
inline constexpr std::size_t WRITE_BUFFER_BYTES = std::size_t{1} << 20;
// Together the buffers take up to 4 MiB for each writer.
inline constexpr std::size_t WRITE_BUFFERS = 4;

// Channels and rate are checked here for all three formats, before a sink is made. The loop
// reaches WAV as a structure, but FLAC and Ogg Vorbis as text comments.
std::unique_ptr<PcmSink> OpenFile(ByteSink& output, AudioFormat format, unsigned channels, std::uint32_t sampleRate,
                                  std::uint64_t plannedFrames, const AudioFileOptions& options) {
    if (channels < 1 || channels > sound::MAX_CHANNELS || sampleRate < 1 || sampleRate > MAX_SAMPLE_RATE)
        throw ToolError(DescribeFileFault(output.Name(), "this format cannot hold " + std::to_string(channels) +
                                                             " channels at " + std::to_string(sampleRate) + " Hz"));
    if (format == AudioFormat::Wav) return OpenWavFile(output, channels, sampleRate, plannedFrames, options.loop);
    const std::vector<std::string> comments =
        options.loop ? LoopComments(*options.loop, plannedFrames) : std::vector<std::string>{};
    if (format == AudioFormat::Ogg)
        return std::make_unique<OggVorbisWriter>(output, channels, sampleRate, options.oggQuality, comments);
    return std::make_unique<FlacWriter>(output, channels, sampleRate, plannedFrames, options.flac.level,
                                        options.flac.threads, comments);
}

}  // namespace

AudioFileWriter::AudioFileWriter(ByteSink& output, AudioFormat format, unsigned channels, std::uint32_t sampleRate,
                                 std::uint64_t plannedFrames, const AudioFileOptions& options)
    : AudioFileWriter(OpenFile(output, format, channels, sampleRate, plannedFrames, options), output.Name(), channels,
                      plannedFrames) {}

// channels must not be 0, because the buffer size is divided by the frame size. Without a plan the
// limit is the largest 64-bit count, so Commit's check has no practical effect.
AudioFileWriter::AudioFileWriter(std::unique_ptr<PcmSink> sink, const std::string& name, unsigned channels,
                                 std::optional<std::uint64_t> plannedFrames)
    : m_Name(name),
      m_BytesPerFrame(2 * std::size_t{channels}),
      m_FramesLeft(plannedFrames.value_or(std::numeric_limits<std::uint64_t>::max())),
      m_Sink(std::move(sink)) {
    // Buffers of whole frames, so that each one the writing thread gets is whole frames too.
    const std::size_t bufferBytes = WRITE_BUFFER_BYTES / m_BytesPerFrame * m_BytesPerFrame;
    // With 6 channels a frame is 12 bytes, and bufferBytes is 87381 * 12 = 1048572. The callback
    // holds a plain pointer to the sink, so the sink must outlive the pipeline.
    m_Pipeline = std::make_unique<WriteBehind>(
        bufferBytes, WRITE_BUFFERS, [sink = m_Sink.get()](std::span<const std::uint8_t> bytes) { sink->Write(bytes); });
}

// The sink's Finish is called from Close, not from here.
AudioFileWriter::~AudioFileWriter() = default;

std::size_t AudioFileWriter::MaxReserveFrames() const { return m_Pipeline->BufferBytes() / m_BytesPerFrame; }

std::uint8_t* AudioFileWriter::Reserve(std::size_t frames) { return m_Pipeline->Reserve(frames * m_BytesPerFrame); }

void AudioFileWriter::Commit(std::size_t frames) {
    // Checked before the subtraction, which would wrap around, and before the pipeline gets the
    // frames.
    if (frames > m_FramesLeft) throw ToolError("internal error: more frames than planned for " + m_Name);
    m_FramesLeft -= frames;
    m_FramesWritten += frames;
    m_Pipeline->Commit(frames * m_BytesPerFrame);
}

// Splits the input into pieces that fit one buffer. Samples are stored byte by byte, so the result
// does not depend on the processor's byte order: -2 becomes 0xFFFE, stored as FE FF.
void AudioFileWriter::WriteFrames(const std::int16_t* interleaved, std::size_t frames) {
    const std::size_t samplesPerFrame = m_BytesPerFrame / 2;
    while (frames > 0) {
        const std::size_t count = std::min(frames, MaxReserveFrames());
        std::uint8_t* bytes = Reserve(count);
        for (std::size_t i = 0; i < count * samplesPerFrame; ++i)
            sound::WriteU16LE(bytes + 2 * i, static_cast<std::uint16_t>(interleaved[i]));
        Commit(count);
        interleaved += count * samplesPerFrame;
        frames -= count;
    }
}

void AudioFileWriter::Close() {
    // The pipeline has to end first: until then its thread may still be writing to the sink, whose
    // Finish needs all frames to have arrived.
    m_Pipeline->Finish();
    m_Sink->Finish(m_FramesWritten);
}

}  // namespace nalodec
