/*
 * Runs hand-worked and generated ADPCM blocks, and PCM16 data, through SoundDecoder and compares
 * the samples, the predictor history and the bytes around the output. A case's shape goes through
 * fixtures::MakeDecoder to a decoder, then Decode sizes and guards the buffer, and Samples and
 * HistoryOf turn the result into comparable values. The decoder's history links one call to the
 * next, so tests that split a stream keep one decoder and pass the pieces in stream order. Counts
 * and shapes that must decode to nothing go straight to DecodeBlocks with fixed buffers.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sound/BlockDecoder.h"
#include "sound/ByteOrder.h"
#include "sound/SoundDecoder.h"
#include "fixtures/SoundFixtures.h"

namespace {

using fixtures::Bytes;
using fixtures::HeaderParams;
using sound::PredictorHistory;
using sound::SoundDecoder;

// Fill value for bytes that must stay unwritten. It is not zero, so silence written by mistake
// shows up as a change.
constexpr std::uint8_t UNTOUCHED = 0xA5;

// Leaves the codec and sample width to the HeaderParams defaults, which describe 16-bit ADPCM.
HeaderParams Adpcm(std::uint8_t channels, std::uint8_t samplesPerBlock) {
    return HeaderParams{.channels = channels, .samplesPerBlock = samplesPerBlock};
}

using DecodeFunction = void (*)(SoundDecoder&, std::int32_t, const std::uint8_t*, std::uint8_t*);

// Gives the member function the free-function signature of DecodeFunction, so Decode can drive it
// and sound::DecodeBlocksPlainly with the same checks.
void DecodeBlocks(SoundDecoder& decoder, std::int32_t n, const std::uint8_t* source, std::uint8_t* destination) {
    decoder.DecodeBlocks(n, source, destination);
}

// Decodes n blocks into a buffer of exactly OutputBytes(n), and checks that nothing is
// written past it.
Bytes Decode(SoundDecoder& decoder, std::uint32_t blocks, const std::uint8_t* source,
             DecodeFunction decode = &DecodeBlocks) {
    // Taken from the decoder under test: an OutputBytes that is too small trips the guard check
    // below, and one too large leaves fill values in the returned PCM.
    const std::uint32_t size = decoder.OutputBytes(blocks);
    Bytes out(size + 8, UNTOUCHED);
    decode(decoder, static_cast<std::int32_t>(blocks), source, out.data());
    // EXPECT and not ASSERT, because GoogleTest's ASSERT macros need a function that returns void.
    for (std::uint32_t i = size; i < out.size(); ++i) EXPECT_EQ(out[i], UNTOUCHED) << "written past the end at " << i;
    out.resize(size);
    return out;
}

// Reads through ReadU16LE so the result does not depend on the host's byte order. The cast turns
// the upper half of the range negative: bytes C7 FF are 0xFFC7, and 65479 - 65536 = -57.
std::vector<std::int16_t> Samples(const Bytes& pcm) {
    std::vector<std::int16_t> samples(pcm.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::int16_t>(sound::ReadU16LE(&pcm[2 * i]));
    }
    return samples;
}

// Copies the entries, so later decoding does not alter the result. The channel count must stay
// within the decoder's history array.
std::vector<PredictorHistory> HistoryOf(const SoundDecoder& decoder, unsigned channels) {
    return {decoder.history, decoder.history + channels};
}

struct VectorCase {
    const char* name;
    std::uint8_t channels;
    std::uint8_t samplesPerBlock;
    // One entry per channel, newest sample first: after 22 and 36 an entry is {36, 22}. An empty
    // list leaves the new decoder's zero history in place.
    std::vector<PredictorHistory> startHistory;
    // For each channel in turn, a header byte and then samplesPerBlock / 2 bytes of codes; 2
    // channels of 4 samples take 2 * (1 + 2) = 6 bytes.
    Bytes block;
    std::vector<std::int16_t> samples;  // in output order
    std::vector<PredictorHistory> endHistory;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// VectorCase.
void PrintTo(const VectorCase& c, std::ostream* os) { *os << c.name; }

class DecodeVectors : public testing::TestWithParam<VectorCase> {};

TEST_P(DecodeVectors, GiveTheirSamplesAndHistory) {
    const VectorCase& c = GetParam();
    SoundDecoder decoder = fixtures::MakeDecoder(Adpcm(c.channels, c.samplesPerBlock));
    // Stops before decoding if the block is not the length the decoder will read, since a shorter
    // one would be read past its end.
    ASSERT_EQ(decoder.FileBytes(1), c.block.size());
    // Has to come before Decode, because a block's first samples are predicted from the history.
    std::copy(c.startHistory.begin(), c.startHistory.end(), decoder.history);

    EXPECT_EQ(Samples(Decode(decoder, 1, c.block.data())), c.samples);
    EXPECT_EQ(HistoryOf(decoder, c.channels), c.endHistory);
}

// The plain per-sample decoder, the format's definition, gives them too.
TEST_P(DecodeVectors, AreWhatThePlainDecoderGives) {
    const VectorCase& c = GetParam();
    SoundDecoder decoder = fixtures::MakeDecoder(Adpcm(c.channels, c.samplesPerBlock));
    std::copy(c.startHistory.begin(), c.startHistory.end(), decoder.history);

    EXPECT_EQ(Samples(Decode(decoder, 1, c.block.data(), &sound::DecodeBlocksPlainly)), c.samples);
    // The history holds 32-bit values, so it can differ where the 16-bit samples agree.
    EXPECT_EQ(HistoryOf(decoder, c.channels), c.endHistory);
}

// In header 0x1A the low nibble, 10, is the shift and the high nibble, 1, picks the filter that
// adds 60/64 of the last sample. Code 1 gives 4096 >> 10 = 4; code 2 gives 8192 >> 10 = 8 plus (4
// * 60) >> 6 = 3, so 11; code 3 gives 12 + 10 = 22.
const Bytes RISING_BLOCK = {0x1A, 0x21, 0x43, 0x65, 0x07, 0x98, 0xBA, 0xDC, 0xFE};
const std::vector<std::int16_t> RISING_SAMPLES = {4, 11, 22, 36, 53, 73, 96, 90, 52, 20, -6, -26, -41, -51, -56, -57};
// Channel 1 has header 0x0C and codes 15, 8, 1, 0. With filter 0 and shift 12 a code is its own
// sample, so they give -1, -8, 1, 0.
const Bytes STEREO_FIRST_BLOCK = {0x1A, 0x21, 0x43, 0x0C, 0x8F, 0x01};
// Continues STEREO_FIRST_BLOCK: channel 0 opens with code 5, which is 20480 >> 10 = 20, plus (36 *
// 60) >> 6 = 33 from the history, so 53.
const Bytes STEREO_SECOND_BLOCK = {0x1A, 0x65, 0x07, 0x0C, 0x10, 0x32};

// Beyond 16 bits, filter 4 with shift 0 gives 7 * 4096 = 28672, then 28672 + ((28672 * 122) >> 6)
// = 28672 + 54656 = 83328. With shift 15, code 15 is -4096 >> 15 = -1 but code 1 is 4096 >> 15 =
// 0, so division that truncates toward zero would fail. At the 32-bit limits the wrapped sum gives
// -122 >> 6 = -2 as the first sample. Case names become test names, so they must be unique.
INSTANTIATE_TEST_SUITE_P(
    Blocks, DecodeVectors,
    testing::Values(
        // Low nibble first, codes 8 to 15 negative, and floor rounding: -360 >> 6 is -6.
        VectorCase{"MonoLowNibbleFirstAndFloorRounding", 1, 16, {}, RISING_BLOCK, RISING_SAMPLES, {{-57, -56}}},
        // 83328 is output as its low 16 bits, 17792, and the history keeps all 32 bits.
        VectorCase{"MonoHistoryKeepsValuesBeyond16Bits",
                   1,
                   16,
                   {},
                   {0x40, 0x77, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
                   {28672, 17792, 892, -23172, 10288, -30345, -14243, -6895, -7983, -16946, 32524, 10301, -16999, 17330,
                    -16565, 13616},
                   {{79152, 114507}}},
        VectorCase{"StereoInterleavesChannelParts",
                   2,
                   4,
                   {},
                   STEREO_FIRST_BLOCK,
                   {4, -1, 11, -8, 22, 1, 36, 0},
                   {{36, 22}, {0, 1}}},
        VectorCase{"StereoContinuesFromTheHistory",
                   2,
                   4,
                   {{36, 22}, {0, 1}},
                   STEREO_SECOND_BLOCK,
                   {53, 0, 73, 1, 96, 2, 90, 3},
                   {{90, 96}, {3, 2}}},
        VectorCase{"FilterIndex5PredictsNothing", 1, 4, {}, {0x5C, 0x8F, 0x01}, {-1, -8, 1, 0}, {{0, 1}}},
        VectorCase{"FilterIndex15PredictsNothing", 1, 4, {{1000, 2000}}, {0xFC, 0x8F, 0x01}, {-1, -8, 1, 0}, {{0, 1}}},
        VectorCase{"Shift15RoundsTowardMinusInfinity", 1, 4, {}, {0x0F, 0x1F, 0xF1}, {-1, 0, 0, -1}, {{-1, 0}}},
        VectorCase{"MonoDecodedAgainWithoutReset",
                   1,
                   16,
                   {{-57, -56}},
                   RISING_BLOCK,
                   {-50, -39, -25, -8, 12, 35, 60, 56, 20, -10, -34, -52, -65, -73, -77, -77},
                   {{-77, -77}}},
        // Products and sums wrap at 32 bits: 0x7FFFFFFF * 122 - 2^31 * -60 is -122 modulo 2^32.
        VectorCase{"HistoryAtThe32BitLimitsWraps",
                   1,
                   4,
                   {{0x7FFFFFFF, INT32_MIN}},
                   {0x40, 0x00, 0x87},
                   {-2, -3, 28668, 21883},
                   {{21883, 28668}}},
        VectorCase{"NegativeProductsWrap",
                   1,
                   4,
                   {{INT32_MIN, 0x7FFFFFFF}},
                   {0x30, 0x00, 0x00},
                   {0, 0, -32768, -17408},
                   {{17677312, 1540096}}}),
    [](const testing::TestParamInfo<VectorCase>& info) { return info.param.name; });

TEST(DecodeBlocks, TwoCallsGiveWhatOneCallGives) {
    Bytes stream = STEREO_FIRST_BLOCK;
    stream.insert(stream.end(), STEREO_SECOND_BLOCK.begin(), STEREO_SECOND_BLOCK.end());

    SoundDecoder whole = fixtures::MakeDecoder(Adpcm(2, 4));
    const std::vector<std::int16_t> expected = {4, -1, 11, -8, 22, 1, 36, 0, 53, 0, 73, 1, 96, 2, 90, 3};
    EXPECT_EQ(Samples(Decode(whole, 2, stream.data())), expected);

    // One decoder serves both calls. If the history were lost between them, the second block would
    // open with 20 instead of 53.
    SoundDecoder pieces = fixtures::MakeDecoder(Adpcm(2, 4));
    Bytes pcm = Decode(pieces, 1, stream.data());
    const Bytes second = Decode(pieces, 1, stream.data() + pieces.FileBytes(1));
    pcm.insert(pcm.end(), second.begin(), second.end());
    EXPECT_EQ(Samples(pcm), expected);
    EXPECT_EQ(HistoryOf(pieces, 2), HistoryOf(whole, 2));
    EXPECT_EQ(HistoryOf(whole, 2), (std::vector<PredictorHistory>{{90, 96}, {3, 2}}));
}

TEST(DecodeBlocks, ResetHistoryStartsAfresh) {
    SoundDecoder decoder = fixtures::MakeDecoder(Adpcm(1, 16));
    Decode(decoder, 1, RISING_BLOCK.data());
    // Without this the second pass would start from {-57, -56} and open with 4 + ((-57 * 60) >> 6)
    // = 4 - 54 = -50 instead of 4.
    decoder.ResetHistory();
    EXPECT_EQ(Samples(Decode(decoder, 1, RISING_BLOCK.data())), RISING_SAMPLES);
}

struct ShapeCase {
    std::uint8_t channels;
    std::uint8_t samplesPerBlock;
};

// Builds a random stream for the shape. The tests compare decodings of it with one another, so
// they need no stored samples.
class StreamShapes : public testing::TestWithParam<ShapeCase> {
protected:
    static constexpr std::uint32_t BLOCKS = 9;
    // Must be declared before stream, whose initialiser reads it: members are initialised in order
    // of declaration.
    HeaderParams shape = Adpcm(GetParam().channels, GetParam().samplesPerBlock);
    Bytes stream = fixtures::MakeRandomBlocks(shape, BLOCKS, 20240611u + GetParam().channels);
};

// Uneven pieces, so that every split point is a block boundary somewhere in a call.
TEST_P(StreamShapes, PiecesGiveWhatOneCallGives) {
    SoundDecoder whole = fixtures::MakeDecoder(shape);
    const Bytes expected = Decode(whole, BLOCKS, stream.data());

    SoundDecoder pieces = fixtures::MakeDecoder(shape);
    Bytes pcm;
    std::uint32_t done = 0;
    // The pieces start at blocks 0, 1, 4, 4 and 6. The piece of 0 must give no output and leave
    // the history intact for the piece after it.
    for (std::uint32_t piece : {1u, 3u, 0u, 2u, 3u}) {
        const Bytes part = Decode(pieces, piece, stream.data() + pieces.FileBytes(done));
        pcm.insert(pcm.end(), part.begin(), part.end());
        done += piece;
    }
    ASSERT_EQ(done, BLOCKS);
    EXPECT_EQ(pcm, expected);
    EXPECT_EQ(HistoryOf(pieces, shape.channels), HistoryOf(whole, shape.channels));
}

// Each channel's parts alone, decoded as a mono stream, give that channel's samples.
TEST_P(StreamShapes, ChannelsAreIndependentAndInterleaved) {
    SoundDecoder all = fixtures::MakeDecoder(shape);
    const std::vector<std::int16_t> interleaved = Samples(Decode(all, BLOCKS, stream.data()));

    // One channel's share of a block: a header byte, then two codes to a byte, so 28 samples take
    // 15 bytes.
    const std::uint32_t partBytes = 1u + shape.samplesPerBlock / 2u;
    for (unsigned c = 0; c < shape.channels; ++c) {
        Bytes mono;
        for (std::uint32_t b = 0; b < BLOCKS; ++b) {
            // Parts lie block by block and, within a block, channel by channel. With 4 channels of
            // 28 samples, channel 1 of block 2 starts at (2 * 4 + 1) * 15 = 135.
            const auto part = stream.begin() + (b * shape.channels + c) * partBytes;
            mono.insert(mono.end(), part, part + partBytes);
        }
        SoundDecoder alone = fixtures::MakeDecoder(Adpcm(1, shape.samplesPerBlock));
        const std::vector<std::int16_t> channel = Samples(Decode(alone, BLOCKS, mono.data()));
        for (std::size_t frame = 0; frame < channel.size(); ++frame) {
            // ASSERT stops at the first wrong sample, because later ones may be predicted from it
            // and be wrong too.
            ASSERT_EQ(interleaved[frame * shape.channels + c], channel[frame]) << "channel " << c << " frame " << frame;
        }
        EXPECT_EQ(all.history[c], alone.history[0]) << "channel " << c;
    }
}

// 2 and 254 are the smallest and largest nonzero even counts that fit the 8-bit field; 1 and 6 are
// the ends of the accepted channel range.
INSTANTIATE_TEST_SUITE_P(ChannelsAndFrames, StreamShapes,
                         testing::Values(ShapeCase{1, 2}, ShapeCase{1, 254}, ShapeCase{2, 28}, ShapeCase{3, 2},
                                         ShapeCase{4, 28}, ShapeCase{5, 254}, ShapeCase{6, 2}, ShapeCase{6, 28},
                                         ShapeCase{6, 254}),
                         [](const testing::TestParamInfo<ShapeCase>& info) {
                             return std::to_string(info.param.channels) + "Channels" +
                                    std::to_string(info.param.samplesPerBlock) + "Frames";
                         });

TEST(DecodeBlocks, PcmIsCopiedAndLeavesTheHistory) {
    const HeaderParams pcm{.codec = sound::CODEC_PCM16, .channels = 2, .samplesPerBlock = 1};
    SoundDecoder decoder = fixtures::MakeDecoder(pcm);
    decoder.history[0] = {11, 12};
    // The six samples make 3 stereo frames of 4 bytes. They include both 16-bit limits, and
    // 0x1234, whose bytes differ, so swapped bytes would show.
    const Bytes source = fixtures::MakePcm16Blocks(std::vector<std::int16_t>{1, -1, 32767, -32768, 0x1234, 0});
    ASSERT_EQ(source.size(), 12u);
    EXPECT_EQ(Decode(decoder, 3, source.data()), source);
    EXPECT_EQ(decoder.history[0], (PredictorHistory{11, 12}));
}

struct NothingCase {
    const char* name;
    HeaderParams shape;
    // Signed like the parameter of DecodeBlocks, so that negative counts can be tried.
    std::int32_t blocks;
};

void PrintTo(const NothingCase& c, std::ostream* os) { *os << c.name; }

class DecodesNothing : public testing::TestWithParam<NothingCase> {};

// Nothing written, history unchanged. The refused shapes would otherwise write past the
// OutputBytes the caller sized for them, or past the history.
TEST_P(DecodesNothing, WritesNothingAndKeepsTheHistory) {
    const NothingCase& c = GetParam();
    SoundDecoder decoder = fixtures::MakeDecoder(c.shape);
    // Two different nonzero values, so zeroing the pair and moving one value into the other's
    // place would both show.
    for (PredictorHistory& h : decoder.history) h = {3, 4};
    const Bytes source(4096, 0x7F);
    // A fixed size, well above what the refused shapes would fill: the widest, 4 blocks of 7
    // channels by 4 samples, comes to 224 bytes.
    Bytes destination(8192, UNTOUCHED);
    decoder.DecodeBlocks(c.blocks, source.data(), destination.data());
    EXPECT_EQ(destination, Bytes(8192, UNTOUCHED));
    for (const PredictorHistory& h : decoder.history) EXPECT_EQ(h, (PredictorHistory{3, 4}));
}

// The refused shapes come with a count of 4, so it is the shape and not the count that stops them.
INSTANTIATE_TEST_SUITE_P(
    Calls, DecodesNothing,
    testing::Values(NothingCase{"AdpcmNoBlocks", Adpcm(2, 28), 0}, NothingCase{"AdpcmNegativeCount", Adpcm(2, 28), -1},
                    NothingCase{"PcmNoBlocks", {.codec = sound::CODEC_PCM16, .channels = 2, .samplesPerBlock = 1}, 0},
                    NothingCase{
                        "PcmNegativeCount", {.codec = sound::CODEC_PCM16, .channels = 2, .samplesPerBlock = 1}, -5},
                    NothingCase{"AdpcmOddFrames", Adpcm(1, 3), 4}, NothingCase{"AdpcmSevenChannels", Adpcm(7, 4), 4},
                    NothingCase{"AdpcmNoChannels", Adpcm(0, 4), 4},
                    NothingCase{"Adpcm8Bits", {.channels = 2, .samplesPerBlock = 4, .bitsPerSample = 8}, 4},
                    NothingCase{"Adpcm24Bits", {.channels = 2, .samplesPerBlock = 4, .bitsPerSample = 24}, 4}),
    [](const testing::TestParamInfo<NothingCase>& info) { return info.param.name; });

}  // namespace
