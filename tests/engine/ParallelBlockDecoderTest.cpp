// Buffers decoded on several threads against the decoder alone: the same bytes and the same
// history after every call, whether the segments' guessed histories are right, wrong and
// soon corrected, or wrong for good.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sound/SoundDecoder.h"
#include "fixtures/SoundFixtures.h"
#include "engine/ParallelBlockDecoder.h"
#include "tools/Synthesis.h"
#include "tools/encoder/AdpcmEncoder.h"

namespace {

using engine::ParallelBlockDecoder;
using engine::ParallelDecodeShape;
using fixtures::Bytes;
using fixtures::HeaderParams;
using sound::PredictorHistory;
using sound::SoundDecoder;

// Runs the same block data through a plain SoundDecoder and through a ParallelBlockDecoder, in the
// same sequence of calls, and demands equal output and equal predictor history. DecodeInCalls
// drives both runs: each starts from a fresh decoder with the case's history, and each call
// continues where the last one stopped, so a wrong final history can spread into the next call.
// One ParallelBlockDecoder serves the whole sequence, which also tests whatever it keeps between
// calls. Its figures then show whether a case took the path it was written for, since equal bytes
// alone cannot tell.
constexpr std::uint8_t UNTOUCHED = 0xA5;

struct Decoded {
    Bytes pcm;
    // One entry per call, each with all MAX_CHANNELS histories, so a write to a channel the stream
    // lacks shows up too.
    std::vector<std::vector<PredictorHistory>> historyAfterEachCall;
};

using CallDecode = std::function<void(SoundDecoder&, std::uint32_t, const std::uint8_t*, std::uint8_t*)>;

// The calls must add up to no more blocks than data holds, as the input pointer moves on by
// FileBytes(done) without a check. Only the first params.channels histories get the start value;
// the rest stay as MakeDecoder left them.
Decoded DecodeInCalls(const HeaderParams& params, PredictorHistory start, const Bytes& data,
                      const std::vector<std::uint32_t>& calls, const CallDecode& decode) {
    SoundDecoder decoder = fixtures::MakeDecoder(params);
    std::fill_n(decoder.history, params.channels, start);
    Decoded decoded;
    std::uint32_t done = 0;
    for (std::uint32_t blocks : calls) {
        // Both runs begin with the same filler, so blocks that only the split run skips keep 0xA5
        // bytes and show up as a difference.
        Bytes out(decoder.OutputBytes(blocks), UNTOUCHED);
        decode(decoder, blocks, data.data() + decoder.FileBytes(done), out.data());
        decoded.pcm.insert(decoded.pcm.end(), out.begin(), out.end());
        // Copies the histories by pointer range, since the decoder goes on to change its own in
        // the next call.
        decoded.historyAfterEachCall.emplace_back(decoder.history, decoder.history + sound::MAX_CHANNELS);
        done += blocks;
    }
    return decoded;
}

// The chord piece as the encoder codes it: blocks of every filter, as real music has them.
Bytes EncodedMusic(unsigned channels, unsigned samplesPerBlock, std::uint32_t blocks) {
    const std::size_t frames = std::size_t{blocks} * samplesPerBlock;
    const std::vector<std::int16_t> stereo = nalodec::SynthesiseChordPiece(22050, 4);
    std::vector<std::int16_t> interleaved(frames * channels);
    for (std::size_t f = 0; f < frames; ++f) {
        for (unsigned c = 0; c < channels; ++c) {
            // Even channels take the left sample and odd ones the right: with six channels, 0, 2
            // and 4 read sample 2f and 1, 3 and 5 read 2f + 1. The modulo starts the piece again
            // when a case needs more frames than it has.
            interleaved[f * channels + c] = stereo[(f * 2 + c % 2) % stereo.size()];
        }
    }
    return nalodec::EncodeAdpcm(interleaved, channels, samplesPerBlock, {.effort = nalodec::Effort::Fast}).data;
}

// Filter 1 with the largest shift holds any level from -1 to -15 (60/64 of it rounds down
// to itself) and lets a positive one fall to 0; every STEP_EVERY blocks one code of -1 takes
// the level a step down. A run from a negative history and one from silence take the same
// steps, so they never meet.
constexpr std::uint32_t STEP_EVERY = 300;
// Works only while the levels stay at -15 or above. The case's 3072 blocks contain 10 steps
// (blocks 299, 599 and so on to 2999), so a start of -1 ends at -11 and silence at -10. A
// fifteenth step, at block 4499, would take -1 to -16, whose 60/64 is exactly -15, and the two
// runs could meet; a case that long needs a larger STEP_EVERY.
Bytes HeldLevelsStepDown(unsigned channels, std::uint32_t blocks) {
    // One header byte and 28 codes of four bits: 15 bytes for one channel's part of a block.
    const unsigned partBytes = 1 + 28 / 2;
    Bytes data(std::size_t{blocks} * channels * partBytes, 0);
    for (std::uint32_t b = 0; b < blocks; ++b) {
        for (unsigned c = 0; c < channels; ++c) {
            std::uint8_t* part = &data[(std::size_t{b} * channels + c) * partBytes];
            // Filter 1 in the high four bits, shift 15 in the low four. With the codes left at 0,
            // the filter alone carries the level on.
            part[0] = 0x1F;
            if (b % STEP_EVERY == STEP_EVERY - 1) part[1] = 8;  // the block's first code: -1
        }
    }
    return data;
}

// Selects the generator in the test's switch. A new value needs a branch there, or data stays
// empty and the size check stops the test.
enum class Material { Music, RandomBlocks, HeldLevels };

struct Case {
    // Becomes part of the gtest name, so it may hold only letters, digits and underscores, and no
    // two cases may share one.
    std::string name;
    Material material;
    std::uint8_t channels;
    std::uint8_t samplesPerBlock;
    // Given to each channel of the stream before the first call; later calls go on from the
    // history the decoder holds.
    PredictorHistory start;
    ParallelDecodeShape shape;
    // Blocks per call, in order; their sum decides how much data is made.
    std::vector<std::uint32_t> calls;
    // What the figures must show, so that each path of the reconciliation is taken.
    enum class Guesses { Any, AllRight, CorrectedPartWay, AllRedecodedWhole } guesses;
};
using Guesses = Case::Guesses;

// 37 and 90 share no factor, so the first 90 calls take each size from 10 to 99 once, jumping up
// by 37 or down by 53: 10, 47, 84, 31. In the case that uses them a block has 56 samples, so 10
// blocks are exactly one minimum segment of 560, and 99 blocks are more than nine, which the 8
// threads cap.
std::vector<std::uint32_t> ChangingSizes() {
    std::vector<std::uint32_t> sizes;
    for (std::uint32_t i = 0; i < 400; ++i) sizes.push_back(10 + (i * 37) % 90);  // 1 to 8 segments
    return sizes;
}

// A stereo block of 28 frames has 56 samples, so a minimum of 3584 is 64 blocks, and the last
// case's 1023 blocks fall one short of two segments of 28672. Warm-up and checkpoint lengths need
// not be whole blocks: the mono case pairs 254-frame blocks with 500 and 1. The last case also
// ends with an empty call, after which the history must still match.
const Case CASES[] = {
    {"MusicStereoDefaultShape", Material::Music, 2, 28, {0, 0}, {.threads = 4}, {4000, 4000, 1500, 300}, Guesses::Any},
    {"MusicWithoutWarmUpIsCorrectedPartWay",
     Material::Music,
     2,
     28,
     {0, 0},
     {.threads = 4, .warmUpFrames = 0, .checkpointFrames = 112, .minSegmentSamples = 3584},
     {3000, 2000},
     Guesses::CorrectedPartWay},
    {"MusicSixChannelsEightThreads",
     Material::Music,
     6,
     28,
     {0, 0},
     {.threads = 8, .warmUpFrames = 224, .checkpointFrames = 448, .minSegmentSamples = 10752},
     {2500, 700},
     Guesses::Any},
    {"MusicMonoLongBlocks",
     Material::Music,
     1,
     254,
     {0, 0},
     {.threads = 3, .warmUpFrames = 500, .checkpointFrames = 1, .minSegmentSamples = 4064},
     {900, 901},
     Guesses::Any},
    {"RandomBlocksFromWrappingHistory",
     Material::RandomBlocks,
     2,
     28,
     {INT32_MAX, INT32_MIN},
     {.threads = 5, .warmUpFrames = 0, .checkpointFrames = 84, .minSegmentSamples = 1792},
     {1000, 999, 17},
     Guesses::CorrectedPartWay},
    {"RandomBlocksTwoFramesEach",
     Material::RandomBlocks,
     3,
     2,
     {-7, 7},
     {.threads = 4, .warmUpFrames = 32, .checkpointFrames = 128, .minSegmentSamples = 600},
     {5000, 401},
     Guesses::Any},
    {"HeldLevelsNeverMeetTheGuess",
     Material::HeldLevels,
     2,
     28,
     {-1, -1},
     {.threads = 4, .warmUpFrames = 896, .checkpointFrames = 448, .minSegmentSamples = 3584},
     {2048, 1024},
     Guesses::AllRedecodedWhole},
    // Buffers that keep changing how many threads they have work for: a thread left out of
    // one must not take part in the next with the last one's count.
    {"BuffersOfChangingSizes",
     Material::RandomBlocks,
     2,
     28,
     {3, 3},
     {.threads = 8, .warmUpFrames = 56, .checkpointFrames = 56, .minSegmentSamples = 560},
     ChangingSizes(),
     Guesses::Any},
    {"FewerBlocksThanThreads",
     Material::RandomBlocks,
     6,
     2,
     {9, -9},
     {.threads = 8, .warmUpFrames = 2, .checkpointFrames = 2, .minSegmentSamples = 1},
     {3, 1, 7},
     Guesses::Any},
    {"TooShortForSegments",
     Material::Music,
     2,
     28,
     {5, -5},
     {.threads = 4, .minSegmentSamples = 28672},
     {1023, 1, 0},
     Guesses::AllRight},
};

class ParallelBlockDecoderTest : public testing::TestWithParam<Case> {};

// The comparisons of bytes and history do not end the test, so a case with wrong output still
// reports how its guesses went.
TEST_P(ParallelBlockDecoderTest, GivesTheDecodersBytesAndHistory) {
    const Case& c = GetParam();
    const HeaderParams params{.channels = c.channels, .samplesPerBlock = c.samplesPerBlock};
    std::uint32_t blocks = 0;
    for (std::uint32_t call : c.calls) blocks += call;
    Bytes data;
    switch (c.material) {
        case Material::Music: data = EncodedMusic(c.channels, c.samplesPerBlock, blocks); break;
        case Material::RandomBlocks: data = fixtures::MakeRandomBlocks(params, blocks, 77u); break;
        case Material::HeldLevels: data = HeldLevelsStepDown(c.channels, blocks); break;
    }
    // Fatal, because DecodeInCalls would otherwise read past the end of data.
    ASSERT_GE(data.size(), fixtures::MakeDecoder(params).FileBytes(blocks));

    const Decoded alone =
        DecodeInCalls(params, c.start, data, c.calls,
                      [](SoundDecoder& decoder, std::uint32_t n, const std::uint8_t* in, std::uint8_t* out) {
                          decoder.DecodeBlocks(static_cast<std::int32_t>(n), in, out);
                      });
    ParallelBlockDecoder parallel(c.shape);
    const Decoded split =
        DecodeInCalls(params, c.start, data, c.calls,
                      [&](SoundDecoder& decoder, std::uint32_t n, const std::uint8_t* in, std::uint8_t* out) {
                          parallel.DecodeBlocks(decoder, static_cast<std::int32_t>(n), in, out);
                      });

    // Has to stop the test on a difference: std::mismatch below reads as many bytes of split as
    // alone has.
    ASSERT_EQ(split.pcm.size(), alone.pcm.size());
    const auto differs = std::mismatch(alone.pcm.begin(), alone.pcm.end(), split.pcm.begin());
    EXPECT_EQ(differs.first, alone.pcm.end())
        << "first difference at output byte " << differs.first - alone.pcm.begin() << " of " << alone.pcm.size();
    EXPECT_EQ(split.historyAfterEachCall, alone.historyAfterEachCall);

    const engine::SpeculationFigures& figures = parallel.Figures();
    const std::string said = std::to_string(figures.wrongGuesses) + " of " + std::to_string(figures.guessedSegments) +
                             " guesses wrong, " + std::to_string(figures.redecodedBlocks) + " of their " +
                             std::to_string(figures.blocksOfWrongGuesses) + " blocks decoded again";
    switch (c.guesses) {
        case Guesses::Any: break;
        // Also holds when nothing was guessed, as with buffers too short to split.
        case Guesses::AllRight: EXPECT_EQ(figures.wrongGuesses, 0u) << said; break;
        case Guesses::CorrectedPartWay:
            EXPECT_GT(figures.wrongGuesses, 0u) << said;
            // Strictly fewer means that for some wrong guess part of the segment could be kept
            // instead of being decoded again.
            EXPECT_LT(figures.redecodedBlocks, figures.blocksOfWrongGuesses) << said;
            break;
        case Guesses::AllRedecodedWhole:
            // Without this, the two equalities below would hold as 0 = 0 in a case that never
            // split.
            EXPECT_GT(figures.guessedSegments, 0u) << said;
            EXPECT_EQ(figures.wrongGuesses, figures.guessedSegments) << said;
            EXPECT_EQ(figures.redecodedBlocks, figures.blocksOfWrongGuesses) << said;
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ParallelBlockDecoderTest, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// PCM, and ADPCM blocks the decoder leaves undecoded.
TEST(ParallelBlockDecoderPassThrough, LeavesToTheDecoderWhatItCannotSplit) {
    struct Shape {
        const char* name;
        HeaderParams params;
    };
    // 27 codes of four bits do not fill whole bytes, unlike the even counts in the cases above.
    const Shape shapes[] = {
        {"pcm", {.codec = sound::CODEC_PCM16, .channels = 2, .samplesPerBlock = 1}},
        {"odd frames per block", {.channels = 2, .samplesPerBlock = 27}},
    };
    for (const Shape& shape : shapes) {
        const std::uint32_t blocks = 5000;
        const Bytes data = fixtures::MakeRandomBlocks(shape.params, blocks, 3u);
        // Both streams are long enough to split, so length is not what keeps them whole: 5000 PCM
        // blocks of 2 samples make 10,000, over two segments of 3584.
        ParallelBlockDecoder parallel({.threads = 4, .minSegmentSamples = 3584});
        const auto run = [&](const CallDecode& decode) {
            // Starting from {1, 2} rather than silence exposes a history that only one of the two
            // paths clears or changes.
            return DecodeInCalls(shape.params, {1, 2}, data, {blocks}, decode);
        };
        const Decoded alone = run([](SoundDecoder& d, std::uint32_t n, const std::uint8_t* in, std::uint8_t* out) {
            d.DecodeBlocks(static_cast<std::int32_t>(n), in, out);
        });
        const Decoded split = run([&](SoundDecoder& d, std::uint32_t n, const std::uint8_t* in, std::uint8_t* out) {
            parallel.DecodeBlocks(d, static_cast<std::int32_t>(n), in, out);
        });
        EXPECT_EQ(split.pcm, alone.pcm) << shape.name;
        EXPECT_EQ(split.historyAfterEachCall, alone.historyAfterEachCall) << shape.name;
        // PCM has no history to guess: it is copied on the calling thread.
        if (shape.params.codec == sound::CODEC_PCM16) {
            EXPECT_EQ(parallel.Figures().guessedSegments, 0u);
        }
    }
}

}  // namespace
