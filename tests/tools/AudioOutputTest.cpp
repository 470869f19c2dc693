// The writer on an output that cannot seek, as standard output into a pipe is: the header
// has to be right from the first byte, since nothing can be written over later.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tests/tools/ScratchDirectory.h"
#include "tests/tools/ToolTestAudio.h"
#include "tools/base/ToolError.h"
#include "tools/output/AtomicOutputFile.h"
#include "tools/output/AudioFileWriter.h"

namespace {

// Runs the audio writer into an in-memory sink that reports it cannot seek, then checks what came
// out. The WAV bytes are compared with those of a real file given the same samples, the FLAC is
// read back and its samples compared, and a stream shorter than planned has to raise an error.
// Both helpers feed the writer the same ramp, so the two outputs can be compared directly.
constexpr unsigned CHANNELS = 3;
constexpr std::uint32_t RATE = 32000;
// Large enough for several of the writer's buffers.
constexpr std::size_t FRAMES = 400000;

// Values wrap at 16 bits: sample 885 is 32745 and sample 886, 32782, becomes -32754. As 37 is odd,
// the pattern repeats only after 65536 samples, so lost or shifted samples show up.
std::vector<std::int16_t> Ramp(std::size_t frames) {
    std::vector<std::int16_t> samples(frames * CHANNELS);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(i * 37);
    return samples;
}

class UnseekableSink final : public nalodec::ByteSink {
public:
    void WriteAll(const void* data, std::size_t size) override { bytes.append(static_cast<const char*>(data), size); }
    bool CanSeek() const override { return false; }
    // Throws instead of ignoring the call, so a writer that tries to patch its header fails the
    // test.
    void WriteAt(std::uint64_t, const void*, std::size_t) override { throw std::logic_error("a pipe was seeked"); }
    const std::string& Name() const override { return m_Name; }

    std::string bytes;

private:
    // The message expected in the last test begins with this name.
    std::string m_Name = "standard output";
};

class UnseekableOutput : public tooltest::ScratchDirectory {
protected:
    // The planned length is separate from the frames written so that a test can make them
    // disagree.
    static std::string Unseekable(nalodec::AudioFormat format, std::uint64_t plannedFrames, std::size_t frames) {
        UnseekableSink output;
        nalodec::AudioFileWriter writer(output, format, CHANNELS, RATE, plannedFrames);
        const auto samples = Ramp(frames);
        writer.WriteFrames(samples.data(), frames);
        writer.Close();
        return output.bytes;
    }

    std::string WrittenToAFile(const std::string& name, nalodec::AudioFormat format, std::size_t frames) const {
        nalodec::AtomicOutputFile output(nalodec::ChooseOutputTarget(PathOf(name), {}, true));
        nalodec::AudioFileWriter writer(output, format, CHANNELS, RATE, frames);
        const auto samples = Ramp(frames);
        writer.WriteFrames(samples.data(), frames);
        writer.Close();
        // The file is read back only after the writer is closed and the output committed.
        output.Commit();
        std::ifstream in(PathOf(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

TEST_F(UnseekableOutput, WavOfTheKnownLengthIsTheFilesBytes) {
    EXPECT_EQ(Unseekable(nalodec::AudioFormat::Wav, FRAMES, FRAMES),
              WrittenToAFile("file.wav", nalodec::AudioFormat::Wav, FRAMES));
}

TEST_F(UnseekableOutput, FlacHoldsTheFrames) {
    WriteText("piped.flac", Unseekable(nalodec::AudioFormat::Flac, FRAMES, FRAMES));
    const nalodec::AudioClip clip = tooltest::ReadAudio(PathOf("piped.flac"));
    EXPECT_EQ(clip.channels, CHANNELS);
    EXPECT_TRUE(clip.samples == Ramp(FRAMES));
}

TEST_F(UnseekableOutput, WavEndingBeforeItsPlanFails) {
    try {
        // Plans 400000 frames but writes 399999.
        Unseekable(nalodec::AudioFormat::Wav, FRAMES, FRAMES - 1);
        FAIL() << "a header with the wrong length went out unremarked";
    } catch (const nalodec::ToolError& error) {
        EXPECT_STREQ(error.what(), "standard output: ended before its planned length and cannot seek to say so");
    }
}

}  // namespace
