/*
 * Checks how the two header layouts are recognised, read into one StreamDescriptor and written
 * back. The first four bytes tell the kinds apart, and then the matching loader checks the lead
 * byte, fills the descriptor and returns whether the rules accept it. A refusal has two forms that
 * callers must tell apart: a wrong first byte leaves the previous descriptor, while a broken rule
 * leaves the refused fields loaded. The byte comparisons go through ToBytes and FromBytes, which
 * use the SeWave layout.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <cstdint>

#include "sound/SoundDecoder.h"
#include "tests/sound/WorkedExample.h"

namespace {

using sound::SoundDecoder;
using sound::SoundFileKind;
using Header = std::array<std::uint8_t, 48>;

struct LeadCase {
    // Just four bytes long, so RecogniseSoundFile must not read beyond the lead.
    std::array<std::uint8_t, 4> first4;
    SoundFileKind kind;
};

// Prints the bytes as hexadecimal numbers; without the int conversion they would come out as
// characters, and a zero byte would be invisible.
void PrintTo(const LeadCase& c, std::ostream* os) {
    for (std::uint8_t byte : c.first4) *os << std::hex << int{byte} << ' ';
}

class RecogniseSoundFile : public testing::TestWithParam<LeadCase> {};

TEST_P(RecogniseSoundFile, DecidesByTheFirstFourBytesExactly) {
    EXPECT_EQ(sound::RecogniseSoundFile(GetParam().first4.data()), GetParam().kind);
}

// The match is exact: a change of case in one letter or in all four, or a zero in the last place,
// gives None.
INSTANTIATE_TEST_SUITE_P(
    Leads, RecogniseSoundFile,
    testing::Values(LeadCase{{'S', 'e', 'W', 'a'}, SoundFileKind::SeWave},
                    LeadCase{{'B', 'G', 'M', 'S'}, SoundFileKind::BgmStream},
                    LeadCase{{'s', 'e', 'w', 'a'}, SoundFileKind::None},
                    LeadCase{{'B', 'G', 'M', 's'}, SoundFileKind::None},
                    LeadCase{{'a', 'W', 'e', 'S'}, SoundFileKind::None},  // the lead read big-endian
                    LeadCase{{'S', 'e', 'W', 0}, SoundFileKind::None}, LeadCase{{0, 0, 0, 0}, SoundFileKind::None}));

// The SeWave magic word is 8 bytes and the BGMStream one 12, so the bytes changed here are within
// the magic but after the four that decide.
TEST(RecogniseSoundFile, IgnoresTheRestOfTheMagicWord) {
    Header file = soundtest::SEWAVE_EXAMPLE;
    file[4] = file[5] = file[6] = file[7] = 0xEE;
    EXPECT_EQ(sound::RecogniseSoundFile(file.data()), SoundFileKind::SeWave);
    file = soundtest::BGMSTREAM_EXAMPLE;
    file[4] = file[11] = 0xEE;
    EXPECT_EQ(sound::RecogniseSoundFile(file.data()), SoundFileKind::BgmStream);
}

TEST(LoadSeWaveHeader, TakesTheWorkedHeaderByteForByte) {
    SoundDecoder decoder;
    ASSERT_TRUE(decoder.LoadSeWaveHeader(soundtest::SEWAVE_EXAMPLE.data()));
    Header loaded{};
    decoder.descriptor.ToBytes(loaded.data());
    EXPECT_EQ(loaded, soundtest::SEWAVE_EXAMPLE);
    EXPECT_EQ(decoder.FileBytes(decoder.descriptor.blockCount), 3600u);
    // 120 blocks of 30 bytes are 3600, so the data ends exactly at the limit.
    EXPECT_EQ(decoder.descriptor.dataOffset + 3600u, decoder.descriptor.dataLimit);
}

TEST(LoadBgmStreamHeader, FillsTheSameDescriptorWithoutTheMagic) {
    SoundDecoder decoder;
    ASSERT_TRUE(decoder.LoadBgmStreamHeader(soundtest::BGMSTREAM_EXAMPLE.data()));
    Header expected = soundtest::SEWAVE_EXAMPLE;
    // The descriptor has 8 bytes for the SeWave magic, and a BGMStream load leaves them zero. The
    // other 40 must match the SeWave example of the same stream.
    for (int i = 0; i < 8; ++i) expected[i] = 0;
    Header loaded{};
    decoder.descriptor.ToBytes(loaded.data());
    EXPECT_EQ(loaded, expected);
}

TEST(LoadBgmStreamHeader, SwappedChannelAndBitBytesAreRefused) {
    Header swapped = soundtest::BGMSTREAM_EXAMPLE;
    // In this layout byte 45 is the bits per sample and byte 46 the channels, so 16 and 2 change
    // places and break both rules.
    std::swap(swapped[45], swapped[46]);
    SoundDecoder decoder;
    EXPECT_FALSE(decoder.LoadBgmStreamHeader(swapped.data()));
    EXPECT_EQ(decoder.descriptor.bitsPerSample, 2);
    EXPECT_EQ(decoder.descriptor.channels, 16);
}

// Only byte 0 is checked and the magic word is not carried, whatever the file holds there.
TEST(LoadBgmStreamHeader, FileBytesNeverReachMagicOrTheFieldsItLacks) {
    // Byte 0 stays 'B' so that the header passes the lead check; the other eleven bytes of the
    // magic must not reach the descriptor.
    Header header = soundtest::BGMSTREAM_EXAMPLE;
    for (int i = 1; i < 12; ++i) header[i] = 0xEE;
    SoundDecoder decoder;
    // Starts from a filled descriptor, with nonzero values in the fields that BGMStream lacks, to
    // show that the loader clears them and does not just leave them alone.
    decoder.descriptor = sound::StreamDescriptor::FromBytes(soundtest::SEWAVE_EXAMPLE.data());
    decoder.descriptor.reserved3 = 0x77;
    decoder.descriptor.reserved4[1] = 0x77;
    ASSERT_TRUE(decoder.LoadBgmStreamHeader(header.data()));
    for (std::uint8_t byte : decoder.descriptor.magic) EXPECT_EQ(byte, 0);
    EXPECT_EQ(decoder.descriptor.reserved3, 0);
    for (std::uint8_t byte : decoder.descriptor.reserved4) EXPECT_EQ(byte, 0);
}

// Every field lands where the BGMStream layout puts it: distinct bytes after the magic word.
TEST(LoadBgmStreamHeader, MapsEachFieldFromItsPlace) {
    Header header{};
    header[0] = 'B';
    // A byte's value tells its place: bytes 12 to 15 are 8C 8D 8E 8F, which read low byte first
    // give 0x8F8E8D8C as the codec.
    for (int i = 12; i < 48; ++i) header[i] = static_cast<std::uint8_t>(0x80 + i);
    SoundDecoder decoder;
    // The result is not checked because these values break the rules, 0xAE channels for one; the
    // fields are loaded all the same.
    decoder.LoadBgmStreamHeader(header.data());
    const sound::StreamDescriptor& d = decoder.descriptor;
    EXPECT_EQ(d.codec, 0x8F8E8D8Cu);
    EXPECT_EQ(d.dataLimit, 0x93929190u);
    EXPECT_EQ(d.reserved1, 0x97969594u);
    EXPECT_EQ(d.blockCount, 0x9B9A9998u);
    // The loop point is a signed field, and this pattern is negative in it, so it is compared as
    // unsigned.
    EXPECT_EQ(static_cast<std::uint32_t>(d.loopStart), 0x9F9E9D9Cu);
    EXPECT_EQ(d.sampleRate, 0xA3A2A1A0u);
    EXPECT_EQ(d.rateAdjust, 0xA7A6A5A4u);
    EXPECT_EQ(d.dataOffset, 0xABAAA9A8u);
    EXPECT_EQ(d.reserved2, 0xAC);
    EXPECT_EQ(d.bitsPerSample, 0xAD);
    EXPECT_EQ(d.channels, 0xAE);
    EXPECT_EQ(d.samplesPerBlock, 0xAF);
}

// ---- the writers ----

TEST(HeaderWriters, WriteTheWorkedHeadersOfBothKinds) {
    const auto descriptor = sound::StreamDescriptor::FromBytes(soundtest::SEWAVE_EXAMPLE.data());
    Header written{};
    sound::WriteSeWaveHeader(descriptor, written.data());
    EXPECT_EQ(written, soundtest::SEWAVE_EXAMPLE);
    // Overwrites the first result, so a byte that the second writer skipped would show as 0xEE.
    written.fill(0xEE);
    sound::WriteBgmStreamHeader(descriptor, written.data());
    EXPECT_EQ(written, soundtest::BGMSTREAM_EXAMPLE);
}

// Distinct bytes in every field come back through the matching reader, and only the bytes a
// layout has are carried: the SeWave magic is the writer's own.
TEST(HeaderWriters, WhatTheReadersReadBack) {
    Header distinct{};
    // Runs through the magic as well, so a writer that copied the descriptor's magic would put
    // 0x80 first instead of 'S'.
    for (int i = 0; i < 48; ++i) distinct[i] = static_cast<std::uint8_t>(0x80 + i);
    const auto descriptor = sound::StreamDescriptor::FromBytes(distinct.data());

    Header header{};
    sound::WriteSeWaveHeader(descriptor, header.data());
    // All 48 bytes are expected back except the first 8, which must be the SeWave magic.
    EXPECT_EQ(Header(header), ([&] {
                  Header expected = distinct;
                  std::copy(soundtest::SEWAVE_EXAMPLE.begin(), soundtest::SEWAVE_EXAMPLE.begin() + 8, expected.begin());
                  return expected;
              }()));

    sound::WriteBgmStreamHeader(descriptor, header.data());
    SoundDecoder decoder;
    // The values break the rules, so the return value says nothing here; what counts is the
    // descriptor that was loaded.
    decoder.LoadBgmStreamHeader(header.data());
    // The BGMStream layout has no place for the 8-byte magic, reserved3 or reserved4, so these
    // come back as zero and the rest unchanged.
    sound::StreamDescriptor expected = descriptor;
    std::fill(std::begin(expected.magic), std::end(expected.magic), std::uint8_t{0});
    expected.reserved3 = 0;
    std::fill(std::begin(expected.reserved4), std::end(expected.reserved4), std::uint8_t{0});
    EXPECT_EQ(decoder.descriptor, expected);
    EXPECT_TRUE(std::equal(header.begin(), header.begin() + 12, soundtest::BGMSTREAM_EXAMPLE.begin()));
}

struct WrongLeadCase {
    const char* name;
    Header header;
    // Selects the reader under test, so both loaders share the one test below.
    bool (SoundDecoder::*load)(const std::uint8_t*);
};

void PrintTo(const WrongLeadCase& c, std::ostream* os) { *os << c.name; }

class HeaderReaderRefusal : public testing::TestWithParam<WrongLeadCase> {};

// A refused lead byte leaves the stream that was loaded before as it was.
TEST_P(HeaderReaderRefusal, WrongFirstByteKeepsThePreviousDescriptor) {
    SoundDecoder decoder;
    // Loads a valid stream first: with an empty descriptor, a loader that cleared it on refusal
    // would still pass.
    ASSERT_TRUE(decoder.LoadSeWaveHeader(soundtest::SEWAVE_EXAMPLE.data()));
    const sound::StreamDescriptor before = decoder.descriptor;
    // The inner parentheses are needed, because a call binds more tightly than the .* operator.
    EXPECT_FALSE((decoder.*GetParam().load)(GetParam().header.data()));
    EXPECT_EQ(decoder.descriptor, before);
}

// Takes the header by value, so the shared example stays as it is.
Header WithFirstByte(Header header, std::uint8_t first) {
    header[0] = first;
    return header;
}

// Both loaders are given the other kind's valid header, then their own header with a changed first
// byte, so the lead byte alone has to decide.
INSTANTIATE_TEST_SUITE_P(Readers, HeaderReaderRefusal,
                         testing::Values(WrongLeadCase{"SeWaveGivenBgmStream", soundtest::BGMSTREAM_EXAMPLE,
                                                       &SoundDecoder::LoadSeWaveHeader},
                                         WrongLeadCase{"SeWaveLowerCase", WithFirstByte(soundtest::SEWAVE_EXAMPLE, 's'),
                                                       &SoundDecoder::LoadSeWaveHeader},
                                         WrongLeadCase{"BgmStreamGivenSeWave", soundtest::SEWAVE_EXAMPLE,
                                                       &SoundDecoder::LoadBgmStreamHeader},
                                         WrongLeadCase{"BgmStreamZero", WithFirstByte(soundtest::BGMSTREAM_EXAMPLE, 0),
                                                       &SoundDecoder::LoadBgmStreamHeader}),
                         [](const testing::TestParamInfo<WrongLeadCase>& info) { return info.param.name; });

// A header that fails the rules is still loaded: the caller sees what was refused.
TEST(LoadSeWaveHeader, RefusedByTheRulesKeepsTheLoadedFields) {
    Header header = soundtest::SEWAVE_EXAMPLE;
    header[42] = 7;  // channels
    // This byte must turn up in the descriptor, since a SeWave load keeps the file's magic where a
    // BGMStream load zeroes it.
    header[4] = 'X';
    SoundDecoder decoder;
    EXPECT_FALSE(decoder.LoadSeWaveHeader(header.data()));
    Header loaded{};
    decoder.descriptor.ToBytes(loaded.data());
    EXPECT_EQ(loaded, header);
}

// Loading a header does not start the predictor afresh; for a new stream that takes a separate
// ResetHistory. Entries 0 and 5 belong to the first and last of the six possible channels.
TEST(HeaderReaders, LeaveTheHistoryAlone) {
    SoundDecoder decoder;
    decoder.history[0] = {5, 6};
    decoder.history[5] = {-7, -8};
    ASSERT_TRUE(decoder.LoadSeWaveHeader(soundtest::SEWAVE_EXAMPLE.data()));
    ASSERT_TRUE(decoder.LoadBgmStreamHeader(soundtest::BGMSTREAM_EXAMPLE.data()));
    EXPECT_EQ(decoder.history[0], (sound::PredictorHistory{5, 6}));
    EXPECT_EQ(decoder.history[5], (sound::PredictorHistory{-7, -8}));
}

}  // namespace
