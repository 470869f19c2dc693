/*
 * Sends interleaved 16-bit frames either to a file through an AudioFileWriter or to standard
 * output as WAV bytes. The two functions at the end pick the sink, and callers see only FrameSink:
 * any number of Write calls, then one Finish. The file sink commits its output in Finish, while
 * the standard output sink passes bytes on with each Write.
 */
#include "tools/FrameSinks.h"

#include <vector>

#include "tools/AtomicOutputFile.h"
#include "tools/StandardStreams.h"
#include "tools/WavStreamHeader.h"

namespace nalodec {
namespace {

class FileSink final : public FrameSink {
public:
    FileSink(const OutputTarget& target, AudioFormat format, unsigned channels, std::uint32_t sampleRate,
             std::uint64_t plannedFrames)
        : m_Output(target), m_Writer(m_Output, format, channels, sampleRate, plannedFrames) {}

    void Write(const std::int16_t* interleaved, std::size_t frames) override { m_Writer.WriteFrames(interleaved, frames); }
    void Finish() override {
        // The writer must close first, since it writes into m_Output and the commit has to cover
        // its last bytes.
        m_Writer.Close();
        m_Output.Commit();
    }

private:
    AtomicOutputFile m_Output;  // before the writer, which writes into it
    AudioFileWriter m_Writer;
};

class StandardOutputSink final : public FrameSink {
public:
    StandardOutputSink(unsigned channels, std::uint32_t sampleRate, std::optional<std::uint64_t> frames)
        : m_Channels(channels) {
        // The header goes out on construction, ahead of any samples; a pipe cannot be rewound to
        // fill in the length later.
        const std::vector<std::uint8_t> header = WavStreamHeader(channels, sampleRate, frames);
        WriteStandardOutput(header.data(), header.size());
    }

    void Write(const std::int16_t* interleaved, std::size_t frames) override {
        const std::size_t count = frames * m_Channels;
        m_Bytes.resize(2 * count);
        for (std::size_t i = 0; i < count; ++i) {
            // Going through the unsigned type makes the byte order independent of the machine: -2
            // becomes 0xFFFE and is stored as FE FF.
            const auto value = static_cast<std::uint16_t>(interleaved[i]);
            m_Bytes[2 * i] = static_cast<std::uint8_t>(value);
            m_Bytes[2 * i + 1] = static_cast<std::uint8_t>(value >> 8);
        }
        WriteStandardOutput(m_Bytes.data(), m_Bytes.size());
    }
    void Finish() override {}

private:
    unsigned m_Channels;
    // Kept between calls so that later writes can reuse its storage.
    std::vector<std::uint8_t> m_Bytes;  // little-endian, as WAV holds them
};

}  // namespace

std::unique_ptr<FrameSink> OpenFileSink(const OutputTarget& target, AudioFormat format, unsigned channels,
                                        std::uint32_t sampleRate, std::uint64_t plannedFrames) {
    return std::make_unique<FileSink>(target, format, channels, sampleRate, plannedFrames);
}

std::unique_ptr<FrameSink> OpenStandardOutputSink(unsigned channels, std::uint32_t sampleRate,
                                                  std::optional<std::uint64_t> frames) {
    return std::make_unique<StandardOutputSink>(channels, sampleRate, frames);
}

}  // namespace nalodec
