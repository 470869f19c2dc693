// "nalodec encode" writes exactly the encoder's stream behind the header its options
// ask for, prints the round trip's quality, and plays back as the encoder predicted.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "tests/tools/ProcessRunner.h"
#include "tests/tools/ScratchDirectory.h"
#include "tests/tools/ToolTestAudio.h"
#include "tools/AdpcmEncoder.h"
#include "tools/SoundFileBuilder.h"
#include "tools/Synthesis.h"

namespace {

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

constexpr std::uint32_t RATE = 16000;

struct EncodeCase {
    const char* name;
    std::vector<std::string> options;
    nalodec::StreamLayout layout;  // channels, rate and blocks are filled from the input
    const char* snrText;           // the printed ratio, or nullptr for the ADPCM figure
};

void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }

class NalodecEncode : public tooltest::ScratchDirectory, public ::testing::WithParamInterface<EncodeCase> {};

TEST_P(NalodecEncode, WritesThePredictedStreamUnderTheAskedHeader) {
    const EncodeCase& c = GetParam();
    const std::vector<std::int16_t> piece = nalodec::SynthesiseChordPiece(RATE, 2);
    ASSERT_TRUE(tooltest::WriteSixteenBitWav(PathOf("piece.wav"), 2, RATE, piece));

    std::vector<std::string> arguments{"encode", PathOf("piece.wav"), "-o", PathOf("piece.snd")};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const tooltest::ProcessResult encodeRun = tooltest::RunNalodec(arguments);
    ASSERT_FALSE(encodeRun.timedOut);
    ASSERT_EQ(encodeRun.exitCode, 0) << encodeRun.err;

    const nalodec::EncodedSound encoded = c.layout.codec == sound::CODEC_ADPCM
                                              ? nalodec::EncodeAdpcm(piece, 2, c.layout.samplesPerBlock)
                                              : nalodec::EncodePcm16(piece, 2);
    nalodec::StreamLayout layout = c.layout;
    layout.channels = 2;
    layout.sampleRate = RATE;
    layout.blockCount = encoded.blockCount;
    EXPECT_TRUE(ReadBytes(PathOf("piece.snd")) == nalodec::BuildSoundFile(layout, encoded.data));

    std::string snr = c.snrText != nullptr ? c.snrText : "";
    if (c.snrText == nullptr) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f dB", nalodec::SignalToNoiseDb(piece, encoded.predicted));
        snr = text;
    }
    EXPECT_NE(encodeRun.out.find("round-trip SNR: " + snr + "\n"), std::string::npos) << encodeRun.out;

    // One pass through the playback engine gives the encoder's prediction, padding and all.
    const tooltest::ProcessResult decodeRun =
        tooltest::RunNalodec({"decode", PathOf("piece.snd"), "-o", PathOf("back.wav")});
    ASSERT_EQ(decodeRun.exitCode, 0) << decodeRun.err;
    EXPECT_TRUE(tooltest::ReadAudio(PathOf("back.wav")).samples == encoded.predicted);
}

INSTANTIATE_TEST_SUITE_P(
    Options, NalodecEncode,
    ::testing::Values(
        EncodeCase{"DefaultsToSeWaveAdpcmWithoutLoop", {}, {}, nullptr},
        // 1 s at 16000 Hz lies in block 16000 / 28 = 571.
        EncodeCase{"BgmStreamLoopingFromATime",
                   {"--kind", "bgmstream", "--loop-start", "1s"},
                   {.kind = sound::SoundFileKind::BgmStream, .loopStart = 571},
                   nullptr},
        EncodeCase{"SmallBlocksLoopingFromABlock",
                   {"--frames-per-block", "2", "--loop-start=20"},
                   {.samplesPerBlock = 2, .loopStart = 20},
                   nullptr},
        EncodeCase{"Pcm16IsExact",
                   {"--codec", "pcm16", "--loop-start", "0.5s"},
                   {.codec = sound::CODEC_PCM16, .samplesPerBlock = 1, .loopStart = 8000},
                   "exact"}),
    [](const auto& info) { return std::string(info.param.name); });

// Whatever libsndfile reads is turned into 16 bits: rounded, and clipped where a float
// file holds more than full scale.
struct InputCase {
    const char* name;
    const char* file;
    int format;
    std::vector<double> samples;
    std::vector<std::int16_t> expected;
};

void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

class NalodecEncodeInput : public tooltest::ScratchDirectory, public ::testing::WithParamInterface<InputCase> {};

TEST_P(NalodecEncodeInput, StoresTheSamplesAsSixteenBits) {
    const InputCase& c = GetParam();
    ASSERT_TRUE(tooltest::WriteAudio(PathOf(c.file), c.format, 1, 8000, c.samples));
    const tooltest::ProcessResult run =
        tooltest::RunNalodec({"encode", PathOf(c.file), "-o", PathOf("out.sew"), "--codec", "pcm16"});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const std::vector<std::uint8_t> file = ReadBytes(PathOf("out.sew"));
    ASSERT_EQ(file.size(), 48 + 2 * c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i)
        EXPECT_EQ(static_cast<std::int16_t>(static_cast<std::uint16_t>(file[48 + 2 * i] | file[49 + 2 * i] << 8)),
                  c.expected[i])
            << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, NalodecEncodeInput,
    ::testing::Values(InputCase{"FloatWavBeyondFullScale", "in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT,
                                {1.5, -1.5, 0.5, -0.25, 0.0, 1.0}, {32767, -32768, 16384, -8192, 0, 32767}},
                      InputCase{"SixteenBitFlac", "in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
                                {-1.0, 12345 / 32768.0, -1 / 32768.0}, {-32768, 12345, -1}},
                      InputCase{"TwentyFourBitWavRounds", "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24,
                                {1000.4 / 32768.0, 1000.6 / 32768.0, -1000.6 / 32768.0}, {1000, 1001, -1001}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
