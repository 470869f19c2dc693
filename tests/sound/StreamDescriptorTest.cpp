/*
 * Checks that the 48 raw SeWave header bytes become descriptor fields and turn back into the same
 * bytes. One test reads the worked header for realistic values; the other uses a counting pattern,
 * because equal or zero bytes could hide a field taken from the wrong offset.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "sound/StreamDescriptor.h"
#include "tests/sound/WorkedExample.h"

namespace {

using sound::StreamDescriptor;

TEST(StreamDescriptor, ReadsTheWorkedHeaderIntoItsFields) {
    const StreamDescriptor d = StreamDescriptor::FromBytes(soundtest::SEWAVE_EXAMPLE.data());
    EXPECT_EQ(d.dataLimit, 3648u);
    EXPECT_EQ(d.codec, sound::CODEC_ADPCM);
    EXPECT_EQ(d.blockCount, 120u);
    EXPECT_EQ(d.loopStart, 20);
    EXPECT_EQ(d.sampleRate, 22050u);
    EXPECT_EQ(d.rateAdjust, 0u);
    EXPECT_EQ(d.dataOffset, 48u);
    EXPECT_EQ(d.channels, 2);
    EXPECT_EQ(d.bitsPerSample, 16);
    EXPECT_EQ(d.samplesPerBlock, 28);
}

// Every byte distinct, so a field read from the wrong place or in the wrong order shows.
TEST(StreamDescriptor, EachFieldComesFromItsOwnBytesLittleEndian) {
    std::array<std::uint8_t, 48> bytes{};
    // Byte i holds 0x80 + i, so a value shows its own offsets: dataLimit, from bytes 8 to 11,
    // reads as 0x8B8A8988, lowest byte first.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0x80 + i);
    const StreamDescriptor d = StreamDescriptor::FromBytes(bytes.data());

    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(d.magic[i], 0x80 + i);
    EXPECT_EQ(d.dataLimit, 0x8B8A8988u);
    EXPECT_EQ(d.codec, 0x8F8E8D8Cu);
    EXPECT_EQ(d.reserved1, 0x93929190u);
    EXPECT_EQ(d.blockCount, 0x97969594u);
    EXPECT_EQ(static_cast<std::uint32_t>(d.loopStart), 0x9B9A9998u);
    EXPECT_EQ(d.sampleRate, 0x9F9E9D9Cu);
    EXPECT_EQ(d.rateAdjust, 0xA3A2A1A0u);
    EXPECT_EQ(d.dataOffset, 0xA7A6A5A4u);
    EXPECT_EQ(d.reserved2, 0xA8);
    EXPECT_EQ(d.reserved3, 0xA9);
    EXPECT_EQ(d.channels, 0xAA);
    EXPECT_EQ(d.bitsPerSample, 0xAB);
    EXPECT_EQ(d.samplesPerBlock, 0xAC);
    EXPECT_EQ(d.reserved4[0], 0xAD);
    EXPECT_EQ(d.reserved4[2], 0xAF);

    // Writing back also covers reserved4[1], which is not compared above.
    std::array<std::uint8_t, 48> written{};
    d.ToBytes(written.data());
    EXPECT_EQ(written, bytes);
}

}  // namespace
