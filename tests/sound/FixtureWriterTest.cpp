// The fixture writer against the worked examples, so tests built on it stand on known bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "sound/SoundDecoder.h"
#include "fixtures/SoundFixtures.h"
#include "tests/sound/WorkedExample.h"

namespace {

using fixtures::Bytes;
using fixtures::HeaderKind;
using fixtures::HeaderParams;

// Has to describe the same stream as the two example headers; the fields not named here take their
// defaults, and those reach the compared bytes as well.
constexpr HeaderParams WORKED{
    .channels = 2, .samplesPerBlock = 28, .sampleRate = 22050, .blockCount = 120, .loopStart = 20};

Bytes ToBytes(const std::array<std::uint8_t, 48>& header) { return {header.begin(), header.end()}; }

TEST(FixtureWriter, WritesTheWorkedHeadersOfBothKinds) {
    EXPECT_EQ(fixtures::MakeHeader(WORKED), ToBytes(soundtest::SEWAVE_EXAMPLE));
    // The kind alone changes, so one set of parameters must yield both layouts.
    HeaderParams bgm = WORKED;
    bgm.kind = HeaderKind::BgmStream;
    EXPECT_EQ(fixtures::MakeHeader(bgm), ToBytes(soundtest::BGMSTREAM_EXAMPLE));
}

TEST(FixtureWriter, DefaultsAreAValidStream) {
    for (HeaderKind kind : {HeaderKind::SeWave, HeaderKind::BgmStream}) {
        EXPECT_TRUE(fixtures::MakeDecoder(HeaderParams{.kind = kind}).IsValid());
        // The frame count is overridden because PCM16 needs 1 frame per block, while the ADPCM
        // default has to be even.
        EXPECT_TRUE(fixtures::MakeDecoder(HeaderParams{.kind = kind, .codec = sound::CODEC_PCM16, .samplesPerBlock = 1})
                        .IsValid());
    }
}

TEST(FixtureWriter, PacksCodesLowNibbleFirst) {
    // The first code goes into the low nibble: codes 1 and 2 pack to 0x21, and the last pair, 14
    // and 15, to 0xFE.
    const fixtures::AdpcmChannelPart part{0x1A, {1, 2, 3, 4, 5, 6, 7, 0, 8, 9, 10, 11, 12, 13, 14, 15}};
    EXPECT_EQ(fixtures::MakeAdpcmBlock({&part, 1}), (Bytes{0x1A, 0x21, 0x43, 0x65, 0x07, 0x98, 0xBA, 0xDC, 0xFE}));

    // Channel parts follow one another whole, header byte and codes, and are not interleaved:
    // bytes 0 to 2 are channel 0, bytes 3 to 5 channel 1.
    const fixtures::AdpcmChannelPart stereo[] = {{0x1A, {1, 2, 3, 4}}, {0x0C, {15, 8, 1, 0}}};
    EXPECT_EQ(fixtures::MakeAdpcmBlock(stereo), (Bytes{0x1A, 0x21, 0x43, 0x0C, 0x8F, 0x01}));
}

TEST(FixtureWriter, RandomBlocksAreSizedDeterministicAndUseRealFilters) {
    const HeaderParams six{.channels = 6, .samplesPerBlock = 30};
    const sound::SoundDecoder decoder = fixtures::MakeDecoder(six);
    const Bytes blocks = fixtures::MakeRandomBlocks(six, 50, 1);
    ASSERT_EQ(blocks.size(), decoder.FileBytes(50));
    EXPECT_EQ(blocks, fixtures::MakeRandomBlocks(six, 50, 1));
    EXPECT_NE(blocks, fixtures::MakeRandomBlocks(six, 50, 2));
    // A part is 1 + 30 / 2 = 16 bytes, so this visits the header byte of each part. Its high
    // nibble is the filter index, and 5 and 15 are tested elsewhere as predicting nothing, so
    // random data that used such indexes would exercise the predictor less.
    for (std::size_t part = 0; part < blocks.size(); part += 16) EXPECT_LE(blocks[part] >> 4, 4) << "part at " << part;

    const HeaderParams pcm{.codec = sound::CODEC_PCM16, .channels = 3, .samplesPerBlock = 1};
    EXPECT_EQ(fixtures::MakeRandomBlocks(pcm, 7, 1).size(), fixtures::MakeDecoder(pcm).FileBytes(7));
}

TEST(FixtureWriter, FilePutsTheSoundDataAtDataOffset) {
    HeaderParams params = WORKED;
    params.blockCount = 2;
    // The loop point must lie below the block count, so the worked value of 20 would make a header
    // with 2 blocks invalid.
    params.loopStart = 1;
    params.dataOffset = 100;
    const Bytes data = fixtures::MakeRandomBlocks(params, 2, 3);
    const Bytes file = fixtures::MakeFile(params, data);

    // Two blocks of 30 bytes from offset 100 make 160 bytes; the 52 between the header's end at 48
    // and the data must be zero.
    ASSERT_EQ(file.size(), 100 + data.size());
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 48), fixtures::MakeHeader(params));
    EXPECT_EQ(Bytes(file.begin() + 48, file.begin() + 100), Bytes(52, 0));
    EXPECT_EQ(Bytes(file.begin() + 100, file.end()), data);

    sound::SoundDecoder loaded;
    ASSERT_TRUE(loaded.LoadSeWaveHeader(file.data()));
    EXPECT_EQ(loaded.descriptor.dataLimit, 100 + data.size());
    EXPECT_EQ(fixtures::MakeRandomFile(params, 3), file);
}

// Data at offset 10 runs to 70. The header covers the first 38 of its 60 bytes, which leaves 22
// from byte 48 on.
TEST(FixtureWriter, HeaderWinsWhereTheSoundDataOverlapsIt) {
    HeaderParams params = WORKED;
    params.dataOffset = 10;
    const Bytes data(60, 0xEE);
    const Bytes file = fixtures::MakeFile(params, data);
    ASSERT_EQ(file.size(), 70u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 48), fixtures::MakeHeader(params));
    EXPECT_EQ(Bytes(file.begin() + 48, file.end()), Bytes(22, 0xEE));
}

TEST(FixtureWriter, DecodeAllDecodesTheWholeBlocks) {
    const HeaderParams mono{.channels = 1, .samplesPerBlock = 16};
    const Bytes block = {0x1A, 0x21, 0x43, 0x65, 0x07, 0x98, 0xBA, 0xDC, 0xFE, 0x00};  // one stray byte
    // A block is 9 bytes, so 10 bytes hold one whole block and the last byte is left out: 16
    // samples, 32 bytes of PCM.
    const Bytes pcm = fixtures::DecodeAll(mono, block);
    ASSERT_EQ(pcm.size(), 32u);
    EXPECT_EQ(pcm[0], 4);
    // The last sample, -57, is 0xFFC7 and is stored low byte first, as C7 FF.
    EXPECT_EQ(pcm[30], static_cast<std::uint8_t>(-57));
    EXPECT_EQ(pcm[31], 0xFF);
}

TEST(FixtureWriter, WritesBytesToAFile) {
    const auto path = std::filesystem::temp_directory_path() / "nalo_fixture_writer_test.sew";
    const Bytes file = fixtures::MakeRandomFile(HeaderParams{.blockCount = 3}, 9);
    ASSERT_TRUE(fixtures::WriteBytes(path.string(), file));
    std::ifstream in(path, std::ios::binary);
    // istreambuf_iterator takes the bytes as they are, whereas istream_iterator would skip those
    // that look like white space.
    const Bytes back{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Closed before the removal, since Windows does not delete a file that a stream like this
    // holds open.
    in.close();
    std::filesystem::remove(path);
    EXPECT_EQ(back, file);
    // The parent folders do not exist, so the file cannot be opened and the writer has to report
    // that.
    EXPECT_FALSE(fixtures::WriteBytes((path / "no" / "such" / "folder").string(), file));
}

}  // namespace
