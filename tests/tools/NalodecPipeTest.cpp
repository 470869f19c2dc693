// Pipes both ways: "-" reads a sound file from standard input, which cannot seek, and
// -o - writes WAV to standard output whose header holds the true sizes before the first
// frame, or the largest sizes for a stream without end. encode does the same.
#include <gtest/gtest.h>

#include <cmath>

#include <fstream>
#include <iterator>

#include "sound/ByteOrder.h"
#include "fixtures/SoundFixtures.h"
#include "tests/tools/ProcessRunner.h"
#include "tests/tools/ScratchDirectory.h"
#include "tests/tools/ToolTestAudio.h"
#include "tools/output/WavStreamHeader.h"

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::uint32_t U32At(const std::string& bytes, std::size_t at) {
    return sound::ReadU32LE(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at);
}

const fixtures::HeaderParams STREAM{.blockCount = 500, .loopStart = 123};

struct PipeCase {
    const char* name;
    bool inputFromPipe;  // the sound file on standard input, as "-"
    bool outputToPipe;   // -o -
    std::vector<std::string> options;
};

void PrintTo(const PipeCase& c, std::ostream* os) { *os << c.name; }

class NalodecPipe : public tooltest::ScratchDirectory, public ::testing::WithParamInterface<PipeCase> {};

// Each way gives the PCM that a decode from file to file gives with the same options.
TEST_P(NalodecPipe, GivesWhatAFileGives) {
    const PipeCase& c = GetParam();
    WriteFile("in.sew", fixtures::MakeRandomFile(STREAM, 8));
    std::vector<std::string> reference{"decode", PathOf("in.sew"), "-o", PathOf("reference.wav")};
    reference.insert(reference.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(tooltest::RunNalodec(reference).exitCode, 0);

    std::vector<std::string> arguments{"decode", c.inputFromPipe ? "-" : PathOf("in.sew"), "-o",
                                       c.outputToPipe ? "-" : PathOf("out.wav")};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const std::optional<std::string> input = c.inputFromPipe ? std::optional(ReadText(PathOf("in.sew"))) : std::nullopt;
    const tooltest::ProcessResult run = tooltest::RunNalodec(arguments, input);
    ASSERT_FALSE(run.timedOut);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const nalodec::AudioClip expected = tooltest::ReadAudio(PathOf("reference.wav"));
    if (c.outputToPipe) {
        // The result line goes to stderr; the sizes in the header are those of the data.
        EXPECT_EQ(run.err.rfind("standard output: " + std::to_string(expected.Frames()) + " frames", 0), 0u) << run.err;
        const std::string& wav = run.out;
        ASSERT_GE(wav.size(), 44u);
        EXPECT_EQ(wav.substr(0, 4), "RIFF");
        EXPECT_EQ(U32At(wav, 4), wav.size() - 8);
        EXPECT_EQ(wav.substr(36, 4), "data");
        EXPECT_EQ(U32At(wav, 40), wav.size() - 44);
        WriteFile("out.wav", {reinterpret_cast<const std::uint8_t*>(wav.data()), wav.size()});
    } else {
        EXPECT_EQ(run.out.rfind(PathOf("out.wav") + ": ", 0), 0u) << run.out;
    }
    const nalodec::AudioClip written = tooltest::ReadAudio(PathOf("out.wav"));
    EXPECT_EQ(written.channels, expected.channels);
    EXPECT_EQ(written.sampleRate, expected.sampleRate);
    EXPECT_TRUE(written.samples == expected.samples);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, NalodecPipe,
    ::testing::Values(PipeCase{"FromAPipe", true, false, {}},
                      PipeCase{"ToAPipe", false, true, {"--loops", "1.5", "--fade", "0.25"}},
                      PipeCase{"ThroughBoth", true, true, {"--loop-count", "2"}},
                      PipeCase{"ForcedLoopWithADurationToAPipe", false, true, {"--force-loop", "--duration", "2.5"}}),
    [](const auto& info) { return std::string(info.param.name); });

class NalodecEndlessPipe : public tooltest::ScratchDirectory {};

// A forced loop without --duration plays until the reader stops; its header claims the
// largest sizes, and the frames are those of the loop played on.
TEST_F(NalodecEndlessPipe, PlaysUntilTheReaderStops) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a POSIX shell and head to close the pipe after a part of the stream";
#endif
    WriteFile("in.sew", fixtures::MakeRandomFile(STREAM, 9));
    ASSERT_EQ(
        tooltest::RunNalodec({"decode", PathOf("in.sew"), "-o", PathOf("reference.wav"), "--loop-count", "9"}).exitCode,
        0);
    constexpr std::size_t BYTES = 44 + 4 * 100000;
    const tooltest::ProcessResult run =
        tooltest::RunProcess("/bin/sh", {"-c", tooltest::NalodecPath() + " decode '" + PathOf("in.sew") +
                                                   "' -o - --force-loop | head -c " + std::to_string(BYTES)});
    ASSERT_FALSE(run.timedOut);
    ASSERT_EQ(run.out.size(), BYTES);
    EXPECT_EQ(run.out.substr(0, 4), "RIFF");
    EXPECT_EQ(U32At(run.out, 4), nalodec::ENDLESS_WAV_SIZE);
    EXPECT_EQ(U32At(run.out, 40), nalodec::ENDLESS_WAV_SIZE);

    const nalodec::AudioClip reference = tooltest::ReadAudio(PathOf("reference.wav"));
    ASSERT_GE(reference.samples.size(), 200000u);
    for (std::size_t i = 0; i < 200000; ++i)
        ASSERT_EQ(static_cast<std::int16_t>(
                      sound::ReadU16LE(reinterpret_cast<const std::uint8_t*>(run.out.data()) + 44 + 2 * i)),
                  reference.samples[i])
            << "sample " << i;
}

// The header a pipe gets for lengths a plain WAV file cannot hold: RF64, whose ds64 chunk
// holds the 64-bit sizes.
TEST(WavStreamHeader, GoesToRf64PastFourGibibytes) {
    const std::uint64_t frames = 1'200'000'000;  // 4.8e9 bytes of stereo
    const std::vector<std::uint8_t> header = nalodec::WavStreamHeader(2, 44100, frames);
    ASSERT_EQ(header.size(), 80u);
    EXPECT_EQ(std::string(header.begin(), header.begin() + 4), "RF64");
    EXPECT_EQ(sound::ReadU32LE(&header[4]), 0xFFFFFFFFu);
    EXPECT_EQ(std::string(header.begin() + 12, header.begin() + 16), "ds64");
    const auto u64 = [&header](std::size_t at) {
        return std::uint64_t{sound::ReadU32LE(&header[at])} | std::uint64_t{sound::ReadU32LE(&header[at + 4])} << 32;
    };
    EXPECT_EQ(u64(20), 72 + frames * 4);  // everything after the RIFF size
    EXPECT_EQ(u64(28), frames * 4);
    EXPECT_EQ(u64(36), frames);
    EXPECT_EQ(std::string(header.begin() + 72, header.begin() + 76), "data");
    EXPECT_EQ(sound::ReadU32LE(&header[76]), 0xFFFFFFFFu);

    // The largest plain one stays plain.
    const std::vector<std::uint8_t> plain = nalodec::WavStreamHeader(2, 44100, (0xFFFFFFFFull - 36) / 4);
    EXPECT_EQ(std::string(plain.begin(), plain.begin() + 4), "RIFF");
    EXPECT_EQ(plain.size(), 44u);
}

class NalodecEncodePipe : public tooltest::ScratchDirectory {};

// encode - -o - gives the bytes that encode from file to file gives; the report goes to stderr.
TEST_F(NalodecEncodePipe, ReadsAndWritesPipes) {
    ASSERT_TRUE(tooltest::WriteAudio(PathOf("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 16000,
                                     std::vector<double>(2 * 4000, 0.3)));
    ASSERT_EQ(tooltest::RunNalodec({"encode", PathOf("in.wav"), "-o", PathOf("ref.bgm"), "--effort", "fast"}).exitCode,
              0);
    const tooltest::ProcessResult run = tooltest::RunNalodec(
        {"encode", "-", "-o", "-", "--kind", "BGMStream", "--effort", "fast"}, ReadText(PathOf("in.wav")));
    ASSERT_FALSE(run.timedOut);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.out == ReadText(PathOf("ref.bgm")));
    EXPECT_EQ(run.err.rfind("standard output: BGMStream, ADPCM", 0), 0u) << run.err;

    const tooltest::ProcessResult info = tooltest::RunNalodec({"info", "-"}, run.out);
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("kind:        BGMStream\n"), std::string::npos) << info.out;
}

// Standard input is read more than once for a loop point, and from a frame for a snapped
// one: from a pipe or a redirected file, in a format that needs seeking, the stream must
// be the one encode makes of the file itself.
struct EncodeInputCase {
    const char* name;
    int format;
    std::vector<std::string> options;
    bool redirected;  // standard input is the file itself, not a pipe
};

void PrintTo(const EncodeInputCase& c, std::ostream* os) { *os << c.name; }

class NalodecEncodeStandardInput : public tooltest::ScratchDirectory,
                                   public ::testing::WithParamInterface<EncodeInputCase> {};

TEST_P(NalodecEncodeStandardInput, GivesWhatTheFileGives) {
    const EncodeInputCase& c = GetParam();
    std::vector<double> samples(2 * 30000);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.4 * std::sin(0.01 * static_cast<double>(i));
    ASSERT_TRUE(tooltest::WriteAudio(PathOf("in"), c.format, 2, 16000, samples));
    std::vector<std::string> fromFile{"encode", PathOf("in"), "-o", PathOf("ref.sew"), "--effort", "fast"};
    fromFile.insert(fromFile.end(), c.options.begin(), c.options.end());
    const tooltest::ProcessResult reference = tooltest::RunNalodec(fromFile);
    ASSERT_EQ(reference.exitCode, 0) << reference.err;

    std::vector<std::string> fromInput{"encode", "-", "-o", "-", "--effort", "fast"};
    fromInput.insert(fromInput.end(), c.options.begin(), c.options.end());
    tooltest::ProcessResult run;
    if (c.redirected) {
#ifdef _WIN32
        GTEST_SKIP() << "the test runner feeds standard input through a pipe here";
#else
        std::string line = "exec '" + tooltest::NalodecPath() + "'";
        for (const std::string& argument : fromInput) line += " '" + argument + "'";
        run = tooltest::RunProcess("/bin/sh", {"-c", line + " < '" + PathOf("in") + "'"});
#endif
    } else {
        run = tooltest::RunNalodec(fromInput, ReadText(PathOf("in")));
    }
    ASSERT_FALSE(run.timedOut);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.out == ReadText(PathOf("ref.sew")));
    const std::string report = reference.out.substr(PathOf("ref.sew").size());
    EXPECT_EQ(run.err, "standard output" + report);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, NalodecEncodeStandardInput,
    ::testing::Values(EncodeInputCase{"WavThroughAPipe", SF_FORMAT_WAV | SF_FORMAT_PCM_16, {}, false},
                      EncodeInputCase{"FlacWithASnappedLoopThroughAPipe",
                                      SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
                                      {"--loop-start", "0.9s", "--loop-snap"},
                                      false},
                      EncodeInputCase{"FlacWithASnappedLoopRedirected",
                                      SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
                                      {"--loop-start", "0.9s", "--loop-snap"},
                                      true},
                      EncodeInputCase{
                          "WavWithALoopRedirected", SF_FORMAT_WAV | SF_FORMAT_PCM_16, {"--loop-start", "100"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
