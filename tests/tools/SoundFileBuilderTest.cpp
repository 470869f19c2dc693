// The files the encoder writes carry the headers the loaders expect, byte for byte.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "tests/sound/WorkedExample.h"
#include "tools/encoder/SoundFileBuilder.h"

namespace {

struct HeaderCase {
    const char* name;
    sound::SoundFileKind kind;
    std::array<std::uint8_t, 48> expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw bytes
// of the case.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class ExampleHeader : public ::testing::TestWithParam<HeaderCase> {};

// Stereo ADPCM, 28 frames per block, 120 blocks looping from block 20, 22050 Hz.
TEST_P(ExampleHeader, LaysOutTheWorkedStream) {
    const HeaderCase& c = GetParam();
    const nalodec::StreamLayout layout{.kind = c.kind,
                                       .codec = sound::CODEC_ADPCM,
                                       .channels = 2,
                                       .sampleRate = 22050,
                                       .samplesPerBlock = 28,
                                       .blockCount = 120,
                                       .loopStart = 20};
    // 120 blocks of 2 channels, each with 1 header byte and 28 / 2 = 14 code bytes: 120 * 2 * 15 =
    // 3600.
    const std::vector<std::uint8_t> data(3600, 0x5A);
    const std::vector<std::uint8_t> file = nalodec::BuildSoundFile(layout, data);

    // 48 header bytes and 3600 of sound data. Fatal when wrong, because the slices below would run
    // past the end of a shorter file.
    ASSERT_EQ(file.size(), 3648u);
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin(), file.begin() + 48),
              std::vector<std::uint8_t>(c.expected.begin(), c.expected.end()));
    // The sound data must follow the header directly and unchanged.
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 48, file.end()), data);

    sound::SoundDecoder decoder;
    // The two kinds have separate loaders, so the case picks the one that must accept the header
    // just built.
    EXPECT_TRUE(c.kind == sound::SoundFileKind::SeWave ? decoder.LoadSeWaveHeader(file.data())
                                                       : decoder.LoadBgmStreamHeader(file.data()));
}

// The last argument names each instance after its case, so a failing run shows the kind and not an
// index.
INSTANTIATE_TEST_SUITE_P(
    BothKinds, ExampleHeader,
    ::testing::Values(HeaderCase{"SeWave", sound::SoundFileKind::SeWave, soundtest::SEWAVE_EXAMPLE},
                      HeaderCase{"BgmStream", sound::SoundFileKind::BgmStream, soundtest::BGMSTREAM_EXAMPLE}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
