// The encoder's input is read in chunks, and read again from its start or from a frame for
// a loop point: every way of reading must give the same frames, in every format.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/tools/ScratchDirectory.h"
#include "tests/tools/ToolTestAudio.h"
#include "tools/input/AudioFiles.h"

namespace {

constexpr unsigned CHANNELS = 2;
constexpr std::size_t FRAMES = 150000;  // more than two of the reader's chunks

struct FormatCase {
    const char* name;
    int format;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class AudioReaderFormats : public tooltest::ScratchDirectory, public ::testing::WithParamInterface<FormatCase> {};

// Collects frames from the reader's present position until Read returns 0, so it leaves the reader
// at its end. The last read may be short, and only the frames it gave are copied, not what an
// earlier read left in the buffer. The copy counts CHANNELS samples to a frame, so the file must
// be stereo.
std::vector<std::int16_t> ReadFrames(nalodec::AudioReader& reader, std::size_t chunk) {
    std::vector<std::int16_t> frames;
    std::vector<std::int16_t> buffer(chunk * reader.Channels());
    while (const std::size_t got = reader.Read(buffer.data(), chunk))
        frames.insert(frames.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got * CHANNELS));
    return frames;
}

TEST_P(AudioReaderFormats, GivesTheSameFramesReadAgainOrFromAFrame) {
    std::vector<double> samples(FRAMES * CHANNELS);
    // The square is reduced before the sine: i = 317 gives 100489 % 100003 = 486, a phase of about
    // 0.34. The factor 0.6 stays clear of full scale, where formats could clip differently.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.6 * std::sin(0.0007 * static_cast<double>(i * i % 100003));
    const std::string path = PathOf("in");
    ASSERT_TRUE(tooltest::WriteAudio(path, GetParam().format, CHANNELS, 32000, samples));

    nalodec::AudioReader reader(path);
    const std::vector<std::int16_t> whole = ReadFrames(reader, 65536);
    ASSERT_EQ(whole.size(), samples.size());
    // Ties the reader to a separate way of reading the file, since the checks below compare it
    // only with its own first pass.
    EXPECT_EQ(whole, tooltest::ReadAudio(path).samples);

    reader.Rewind();
    // 999 does not divide 150000, so the last chunk holds only 150 frames.
    EXPECT_EQ(ReadFrames(reader, 999), whole) << "read again in other chunks";

    // The reader stands at its end before each skip, so every one of these goes backwards. Frame
    // 70001 lies beyond the first 65536, and FRAMES - 1 leaves a single frame to read.
    for (const std::size_t frame : {std::size_t{0}, std::size_t{1}, std::size_t{70001}, FRAMES - 1}) {
        reader.SkipTo(frame);
        EXPECT_EQ(ReadFrames(reader, 4096),
                  std::vector<std::int16_t>(whole.begin() + static_cast<std::ptrdiff_t>(frame * CHANNELS), whole.end()))
            << "from frame " << frame;
    }
    reader.SkipTo(FRAMES + 10);
    EXPECT_TRUE(ReadFrames(reader, 4096).empty()) << "past the end";
}

INSTANTIATE_TEST_SUITE_P(Formats, AudioReaderFormats,
                         ::testing::Values(FormatCase{"Wav16", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                                           FormatCase{"WavFloat", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
                                           FormatCase{"Aiff24", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
                                           FormatCase{"Flac16", SF_FORMAT_FLAC | SF_FORMAT_PCM_16}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
