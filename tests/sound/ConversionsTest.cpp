/*
 * Checks the arithmetic that turns a block count into file bytes, output bytes and media time,
 * then the WaveFormat record derived from the same descriptor, and last what the two reset calls
 * clear. The shapes are HeaderParams constants that fixtures::MakeDecoder turns into decoders, and
 * tests for refusals copy one and change a field. Expected values are written out as numbers, so a
 * change in rounding, wrapping or rate handling shows up here.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "sound/SoundDecoder.h"
#include "fixtures/SoundFixtures.h"

namespace {

using fixtures::HeaderParams;

struct SizeCase {
    const char* name;
    HeaderParams shape;
    std::uint32_t blocks;
    std::uint32_t fileBytes;
    std::uint32_t outputBytes;
    // In units of 100 ns, so 10'000'000 is one second.
    std::int64_t mediaTime;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class BlockConversions : public testing::TestWithParam<SizeCase> {};

TEST_P(BlockConversions, GiveBytesAndMediaTime) {
    const SizeCase& c = GetParam();
    const sound::SoundDecoder decoder = fixtures::MakeDecoder(c.shape);
    EXPECT_EQ(decoder.FileBytes(c.blocks), c.fileBytes);
    EXPECT_EQ(decoder.OutputBytes(c.blocks), c.outputBytes);
    EXPECT_EQ(decoder.BlocksToMediaTime(c.blocks), c.mediaTime);
}

// Output is 22050 * 4 = 88200 bytes a second. One block is 2 * (1 + 14) = 30 file bytes and 28 * 2
// * 2 = 112 output bytes, and lasts 112 * 10'000'000 / 88200 = 12698.4, rounded down to 12698.
constexpr HeaderParams STEREO_28{.channels = 2, .samplesPerBlock = 28, .sampleRate = 22050};
constexpr HeaderParams MONO_16{.channels = 1, .samplesPerBlock = 16, .sampleRate = 22050};
constexpr HeaderParams SIX_254{.channels = 6, .samplesPerBlock = 254, .sampleRate = 48000};
constexpr HeaderParams PCM_STEREO{
    .codec = sound::CODEC_PCM16, .channels = 2, .samplesPerBlock = 1, .sampleRate = 22050};
constexpr HeaderParams PCM_MONO{.codec = sound::CODEC_PCM16, .channels = 1, .samplesPerBlock = 1, .sampleRate = 44100};

// 0x80000000 * 30 is 15 * 2^32, whose low 32 bits are 0. For 0xFFFFFFFF blocks the output size
// wraps to 2^32 - 112, and the media time follows from that wrapped size through a product that
// needs 64 bits.
INSTANTIATE_TEST_SUITE_P(
    Shapes, BlockConversions,
    testing::Values(SizeCase{"Stereo28OneBlockRoundsDown", STEREO_28, 1, 30, 112, 12698},
                    SizeCase{"Stereo28HundredBlocksRoundsDown", STEREO_28, 100, 3000, 11200, 1269841},
                    SizeCase{"Stereo28WorkedStream", STEREO_28, 120, 3600, 13440, 1523809},
                    SizeCase{"Mono16", MONO_16, 1, 9, 32, 7256}, SizeCase{"Six254", SIX_254, 1, 768, 3048, 52916},
                    SizeCase{"PcmStereo", PCM_STEREO, 1, 4, 4, 453},
                    SizeCase{"PcmMonoOneSecond", PCM_MONO, 44100, 88200, 88200, 10'000'000},
                    SizeCase{"NoBlocks", STEREO_28, 0, 0, 0, 0}, SizeCase{"NoPcmBlocks", PCM_MONO, 0, 0, 0, 0},
                    // Counts keep the low 32 bits of their products, so -1 blocks is 2^32 - 1 blocks.
                    SizeCase{"CountsWrapAt2To32", STEREO_28, 0x80000000u, 0, 0, 0},
                    SizeCase{"MinusOneBlock", STEREO_28, 0xFFFFFFFFu, 0xFFFFFFE2u, 0xFFFFFF90u, 486'957'730'612}),
    [](const testing::TestParamInfo<SizeCase>& info) { return info.param.name; });

// Three blocks give 336 * 10'000'000 / 88200 = 38095.2, while 12698 + 25396 has lost both
// fractions. A position should therefore be converted from a total block count and not summed from
// runs.
TEST(BlockConversions, EachRunRoundsDownOnItsOwn) {
    const sound::SoundDecoder decoder = fixtures::MakeDecoder(STEREO_28);
    EXPECT_EQ(decoder.BlocksToMediaTime(3), 38095);
    EXPECT_EQ(decoder.BlocksToMediaTime(1) + decoder.BlocksToMediaTime(2), 38094);
}

// A rate of 0 is accepted, and its stream has no duration: no division by a zero byte rate.
TEST(BlockConversions, ZeroRateGivesZeroMediaTime) {
    for (const HeaderParams& shape : {STEREO_28, PCM_MONO}) {
        HeaderParams silent = shape;
        silent.sampleRate = 0x80000000u;  // bit 31 is dropped: effective rate 0
        const sound::SoundDecoder decoder = fixtures::MakeDecoder(silent);
        ASSERT_TRUE(decoder.IsValid());
        EXPECT_EQ(decoder.AverageBytesPerSecond(), 0u);
        EXPECT_EQ(decoder.BlocksToMediaTime(1), 0);
        EXPECT_EQ(decoder.BlocksToMediaTime(0xFFFFFFFFu), 0);
    }
}

// The record describes the decoded output, so the tag is 1, PCM, although the stream is ADPCM. A
// frame is 2 channels * 2 bytes = 4.
TEST(DeriveWaveFormat, FillsThePcmRecordOfTheStream) {
    const sound::SoundDecoder decoder = fixtures::MakeDecoder(STEREO_28);
    sound::WaveFormat format{};
    ASSERT_TRUE(decoder.DeriveWaveFormat(format));
    EXPECT_EQ(format.wFormatTag, 1);
    EXPECT_EQ(format.nChannels, 2);
    EXPECT_EQ(format.nSamplesPerSec, 22050u);
    EXPECT_EQ(format.nAvgBytesPerSec, 88200u);
    EXPECT_EQ(format.nBlockAlign, 4);
    EXPECT_EQ(format.wBitsPerSample, 16);
    EXPECT_EQ(format.cbSize, 0);
}

TEST(DeriveWaveFormat, UsesTheEffectiveRate) {
    HeaderParams six = SIX_254;
    six.sampleRate = 0x80000000u + 44100;
    // Added modulo 2^32, this takes one away: 44100, left after bit 31 is dropped, becomes 44099.
    // The byte rate must follow that figure too.
    six.rateAdjust = 0xFFFFFFFFu;
    sound::WaveFormat format{};
    ASSERT_TRUE(fixtures::MakeDecoder(six).DeriveWaveFormat(format));
    EXPECT_EQ(format.nSamplesPerSec, 44099u);
    EXPECT_EQ(format.nBlockAlign, 12);
    EXPECT_EQ(format.nAvgBytesPerSec, 12u * 44099u);
}

// Compares the whole record as raw bytes, so a single changed byte is enough to fail.
bool SameBytes(const sound::WaveFormat& a, const sound::WaveFormat& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(DeriveWaveFormat, LeavesTheRecordUntouchedWhenInvalid) {
    HeaderParams tooMany = STEREO_28;
    tooMany.channels = 7;
    sound::WaveFormat format;
    // A nonzero fill, so a field cleared or written before the refusal would show.
    std::memset(&format, 0xA5, sizeof format);
    const sound::WaveFormat before = format;
    EXPECT_FALSE(fixtures::MakeDecoder(tooMany).DeriveWaveFormat(format));
    EXPECT_TRUE(SameBytes(format, before));
}

TEST(SoundDecoderReset, ClearZeroesEverythingAndResetHistoryOnlyTheHistory) {
    sound::SoundDecoder decoder = fixtures::MakeDecoder(STEREO_28);
    for (sound::PredictorHistory& h : decoder.history) h = {1234567, -7654321};

    decoder.ResetHistory();
    for (const sound::PredictorHistory& h : decoder.history) EXPECT_EQ(h, sound::PredictorHistory{});
    EXPECT_TRUE(decoder.IsValid());

    // Set again because ResetHistory has just zeroed it; otherwise Clear's own effect on the
    // history would go unseen.
    for (sound::PredictorHistory& h : decoder.history) h = {1, 2};
    decoder.Clear();
    for (const sound::PredictorHistory& h : decoder.history) EXPECT_EQ(h, sound::PredictorHistory{});
    EXPECT_EQ(decoder.descriptor, sound::StreamDescriptor{});
    EXPECT_FALSE(decoder.IsValid());

    // A cleared descriptor fails the rules, so deriving a format from it must be refused without a
    // write.
    sound::WaveFormat format;
    std::memset(&format, 0x5A, sizeof format);
    const sound::WaveFormat before = format;
    EXPECT_FALSE(decoder.DeriveWaveFormat(format));
    EXPECT_TRUE(SameBytes(format, before));
}

}  // namespace
