/*
 * Pairs an AudioFileWriter with the output it writes into and hands the two out as one FrameSink.
 * Reserve and Commit go straight through to the writer, so the caller fills the writer's own
 * buffer and no copy is made here. The sinks differ in their output and in how they end: a file is
 * closed and then committed, standard output is only closed. Finish comes last, after the final
 * Commit.
 */
#include "tools/output/FrameSinks.h"

#include <stdexcept>

#include "tools/output/FreeSpace.h"
#include "tools/output/StandardOutput.h"
#include "tools/output/WavSize.h"
#include "tools/output/AtomicOutputFile.h"
#include "tools/output/WavStreamHeader.h"
#include "tools/output/WavWriter.h"

namespace nalodec {
namespace {

// Standard output as an output that cannot seek back: a pipe, or a terminal.
class StandardOutputBytes final : public ByteSink {
public:
    void WriteAll(const void* data, std::size_t size) override { WriteStandardOutput(data, size); }
    bool CanSeek() const override { return false; }
    // Callers ask CanSeek first, as FlacWriter does before it rewrites its stream information;
    // getting here is a programming error, hence logic_error and not ToolError.
    void WriteAt(std::uint64_t, const void*, std::size_t) override {
        throw std::logic_error("standard output cannot seek");
    }
    const std::string& Name() const override { return m_Name; }

private:
    std::string m_Name = STANDARD_OUTPUT_NAME;
};

// The writer's calls, for a sink that owns what the writer writes into.
class WriterSink : public FrameSink {
public:
    std::uint8_t* Reserve(std::size_t frames) override { return m_Writer->Reserve(frames); }
    void Commit(std::size_t frames) override { m_Writer->Commit(frames); }
    std::size_t MaxReserveFrames() const override { return m_Writer->MaxReserveFrames(); }

protected:
    // Called from the derived constructor's body: this base is constructed before the derived
    // class's writer, so m_Writer stays null until then and no frames may be reserved earlier.
    void ForwardTo(AudioFileWriter& writer) { m_Writer = &writer; }

private:
    AudioFileWriter* m_Writer = nullptr;
};

class FileSink final : public WriterSink {
public:
    FileSink(const OutputTarget& target, AudioFormat format, unsigned channels, std::uint32_t sampleRate,
             std::uint64_t plannedFrames, const AudioFileOptions& options)
        : m_Output(target), m_Writer(m_Output, format, channels, sampleRate, plannedFrames, options) {
        ForwardTo(m_Writer);
    }

    // The order matters: if Close throws, Commit is not reached and the file is not put under its
    // name.
    void Finish() override {
        m_Writer.Close();
        m_Output.Commit();
    }

private:
    AtomicOutputFile m_Output;  // before the writer, which writes into it
    AudioFileWriter m_Writer;
};

class StandardOutputSink final : public WriterSink {
public:
    // The header callback copies channels and sampleRate, so it stays valid after this constructor
    // returns.
    StandardOutputSink(unsigned channels, std::uint32_t sampleRate, std::optional<std::uint64_t> frames)
        : m_Writer(std::make_unique<WavWriter>(m_Output, frames,
                                               [=](std::optional<std::uint64_t> length) {
                                                   return WavStreamHeader(channels, sampleRate, length);
                                               }),
                   m_Output.Name(), channels, frames) {
        ForwardTo(m_Writer);
    }

    void Finish() override { m_Writer.Close(); }

private:
    StandardOutputBytes m_Output;  // before the writer, which writes into it
    AudioFileWriter m_Writer;
};

}  // namespace

// The room is checked before the FileSink is constructed, so a refusal comes before the output is
// opened. The sum is made in double, where a huge plannedFrames cannot wrap round: 44100 frames of
// 2 channels need 176400 bytes plus three times WAV_HEADER_BYTES.
std::unique_ptr<FrameSink> OpenFileSink(const OutputTarget& target, AudioFormat format, unsigned channels,
                                        std::uint32_t sampleRate, std::uint64_t plannedFrames,
                                        const AudioFileOptions& options) {
    // FLAC is bounded by the PCM it encodes, give or take its frame headers.
    CheckRoomFor(target, WAV_HEADER_BYTES + 2 * WAV_HEADER_BYTES +
                             static_cast<double>(plannedFrames) * channels * sizeof(std::int16_t));
    return std::make_unique<FileSink>(target, format, channels, sampleRate, plannedFrames, options);
}

std::unique_ptr<FrameSink> OpenStandardOutputSink(unsigned channels, std::uint32_t sampleRate,
                                                  std::optional<std::uint64_t> frames) {
    return std::make_unique<StandardOutputSink>(channels, sampleRate, frames);
}

}  // namespace nalodec
