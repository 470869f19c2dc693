// The encoder must predict the decoder exactly, wrap-around included, at every effort;
// loops must repeat exactly; and it must sound good enough to be worth using.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/SoundFixtures.h"
#include "tools/Synthesis.h"
#include "tools/encoder/AdpcmEncoder.h"
#include "tools/encoder/BlockCoding.h"
#include "tools/encoder/LoopPasses.h"

namespace {

using Samples = std::vector<std::int16_t>;
using nalodec::Effort;

constexpr Effort EFFORTS[] = {Effort::Fast, Effort::Default, Effort::Best};

std::string EffortName(Effort effort) {
    return effort == Effort::Fast ? "fast" : effort == Effort::Default ? "default" : "best";
}

struct Decoded {
    Samples samples;
    sound::PredictorHistory history[sound::MAX_CHANNELS]{};
};

// Decodes the stream in calls of 1, 2, 3, ... blocks, so the history has to carry over.
Decoded DecodeInUnevenRuns(const nalodec::EncodedSound& encoded, unsigned channels, unsigned samplesPerBlock) {
    sound::SoundDecoder decoder = fixtures::MakeDecoder({.channels = static_cast<std::uint8_t>(channels),
                                                         .samplesPerBlock = static_cast<std::uint8_t>(samplesPerBlock),
                                                         .blockCount = encoded.blockCount});
    Decoded decoded;
    decoded.samples.resize(encoded.predicted.size());
    std::uint32_t block = 0;
    for (std::uint32_t run = 1; block < encoded.blockCount; ++run) {
        const std::uint32_t blocks = std::min(run, encoded.blockCount - block);
        decoder.DecodeBlocks(static_cast<std::int32_t>(blocks), encoded.data.data() + decoder.FileBytes(block),
                             reinterpret_cast<std::uint8_t*>(decoded.samples.data()) + decoder.OutputBytes(block));
        block += blocks;
    }
    for (std::size_t i = 0; i < decoded.samples.size(); ++i) {
        // The decoder writes little-endian bytes; read them back as values on any host.
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&decoded.samples[i]);
        decoded.samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8));
    }
    std::copy(std::begin(decoder.history), std::end(decoder.history), std::begin(decoded.history));
    return decoded;
}

// Deterministic noise on every platform.
Samples Noise(std::size_t count, std::uint32_t seed) {
    Samples samples(count);
    for (auto& sample : samples) {
        seed = seed * 1664525u + 1013904223u;
        sample = static_cast<std::int16_t>(static_cast<std::uint16_t>(seed >> 16));
    }
    return samples;
}

struct Signal {
    const char* name;
    std::function<Samples(unsigned channels, std::size_t frames)> make;
};

void PrintTo(const Signal& c, std::ostream* os) { *os << c.name; }

const Signal SIGNALS[] = {
    {"silence", [](unsigned c, std::size_t f) { return Samples(c * f, 0); }},
    {"sine_mix",
     [](unsigned c, std::size_t f) {
         return nalodec::SynthesiseSineMix(22050, c, f, {220, 330, 1250}, 0.8);
     }},
    {"full_scale_noise", [](unsigned c, std::size_t f) { return Noise(c * f, 7); }},
    // Jumps between the extremes drive the history far past 16 bits and make the
    // nearest output a wrapped one.
    {"full_scale_square",
     [](unsigned c, std::size_t f) {
         Samples s(c * f);
         for (std::size_t i = 0; i < s.size(); ++i) s[i] = (i / c / 5) % 2 ? std::int16_t{-32768} : std::int16_t{32767};
         return s;
     }},
    {"rising_saw_that_wraps",
     [](unsigned c, std::size_t f) {
         Samples s(c * f);
         for (std::size_t i = 0; i < s.size(); ++i)
             s[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(i / c * 3001));
         return s;
     }},
};

struct Layout {
    unsigned channels;
    unsigned samplesPerBlock;
    std::size_t frames;  // not always whole blocks: the last one is padded
};

void PrintTo(const Layout& l, std::ostream* os) { *os << l.channels << "ch_" << l.samplesPerBlock << "fpb"; }

const Layout LAYOUTS[] = {{1, 2, 301}, {2, 28, 1000}, {6, 254, 800}, {3, 16, 160}};

class EncoderPrediction : public ::testing::TestWithParam<std::tuple<Signal, Layout, Effort>> {};

// With a loop start a third into the stream, so that its history-free block is covered too.
TEST_P(EncoderPrediction, DecoderProducesExactlyThePredictedSamples) {
    const auto& [signal, layout, effort] = GetParam();
    const Samples input = signal.make(layout.channels, layout.frames);
    const std::uint32_t wholeBlocks =
        static_cast<std::uint32_t>((layout.frames + layout.samplesPerBlock - 1) / layout.samplesPerBlock);
    const nalodec::EncodedSound encoded =
        nalodec::EncodeAdpcm(input, layout.channels, layout.samplesPerBlock,
                             {.effort = effort, .loopStart = static_cast<std::int32_t>(wholeBlocks / 3)});
    ASSERT_EQ(encoded.blockCount, wholeBlocks);
    ASSERT_EQ(encoded.data.size(), wholeBlocks * layout.channels * (1 + layout.samplesPerBlock / 2));
    ASSERT_EQ(encoded.predicted.size(), wholeBlocks * layout.samplesPerBlock * layout.channels);
    EXPECT_EQ(DecodeInUnevenRuns(encoded, layout.channels, layout.samplesPerBlock).samples, encoded.predicted);
}

INSTANTIATE_TEST_SUITE_P(SignalsAndLayouts, EncoderPrediction,
                         ::testing::Combine(::testing::ValuesIn(SIGNALS), ::testing::ValuesIn(LAYOUTS),
                                            ::testing::ValuesIn(EFFORTS)),
                         [](const auto& info) {
                             const Layout& l = std::get<1>(info.param);
                             return std::string(std::get<0>(info.param).name) + "_" + std::to_string(l.channels) +
                                    "ch_" + std::to_string(l.samplesPerBlock) + "fpb_" +
                                    EffortName(std::get<2>(info.param));
                         });

// Streams some block coding produces exactly, from a zero history: the search must find
// a zero-error coding, also where the exact output is a wrapped 32-bit value.
struct ExactCase {
    const char* name;
    unsigned channels;
    unsigned samplesPerBlock;
    Samples samples;
};

void PrintTo(const ExactCase& c, std::ostream* os) { *os << c.name; }

class ExactlyCodable : public ::testing::TestWithParam<std::tuple<ExactCase, Effort>> {};

TEST_P(ExactlyCodable, ReencodesWithoutError) {
    const auto& [c, effort] = GetParam();
    const nalodec::EncodedSound encoded =
        nalodec::EncodeAdpcm(c.samples, c.channels, c.samplesPerBlock, {.effort = effort});
    EXPECT_EQ(encoded.predicted, c.samples);
    EXPECT_EQ(DecodeInUnevenRuns(encoded, c.channels, c.samplesPerBlock).samples, c.samples);
}

INSTANTIATE_TEST_SUITE_P(
    DecodedBlocksSearchedFully, ExactlyCodable,
    ::testing::Combine(
        ::testing::Values(
            ExactCase{"filter1_shift10", 1, 16, {4, 11, 22, 36, 53, 73, 96, 90, 52, 20, -6, -26, -41, -51, -56, -57}},
            ExactCase{"filter4_wrapping_history",
                      1,
                      16,
                      {28672, 17792, 892, -23172, 10288, -30345, -14243, -6895, -7983, -16946, 32524, 10301, -16999,
                       17330, -16565, 13616}},
            ExactCase{"two_channels_two_blocks", 2, 4, {4, -1, 11, -8, 22, 1, 36, 0, 53, 0, 73, 1, 96, 2, 90, 3}}),
        ::testing::Values(Effort::Default, Effort::Best)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + EffortName(std::get<1>(info.param));
    });

// Fast tries only the two likeliest filters, so it may miss an exact coding by another.
INSTANTIATE_TEST_SUITE_P(
    DecodedBlocksFastEffort, ExactlyCodable,
    ::testing::Combine(::testing::Values(ExactCase{"filter4_wrapping_history",
                                                   1,
                                                   16,
                                                   {28672, 17792, 892, -23172, 10288, -30345, -14243, -6895, -7983,
                                                    -16946, 32524, 10301, -16999, 17330, -16565, 13616}}),
                       ::testing::Values(Effort::Fast)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + EffortName(std::get<1>(info.param));
    });

// Every ending the trellis offers is carried into the next block as it stands, so each
// must decode, from the history it was coded from, to the error and history it claims;
// they come cheapest first, in histories of their own, the first no worse than greedy.
struct TrellisCase {
    const char* name;
    unsigned filter;
    unsigned shift;
    sound::PredictorHistory entering;
    Samples targets;
};

void PrintTo(const TrellisCase& c, std::ostream* os) { *os << c.name; }

class TrellisEndings : public ::testing::TestWithParam<TrellisCase> {};

TEST_P(TrellisEndings, EachDecodesToWhatItClaims) {
    const TrellisCase& c = GetParam();
    const auto frames = static_cast<unsigned>(c.targets.size());
    nalodec::adpcm::BlockCoding endings[nalodec::adpcm::MAX_TRELLIS_WIDTH];
    const unsigned written = nalodec::adpcm::CodeByTrellis(c.targets, c.entering, c.filter, c.shift,
                                                           nalodec::adpcm::MAX_TRELLIS_WIDTH, endings);
    ASSERT_GE(written, 2u);
    const nalodec::adpcm::BlockCoding greedy =
        nalodec::adpcm::CodeGreedily(c.targets, c.entering, c.filter, c.shift, UINT64_MAX);
    EXPECT_LE(endings[0].squaredError, greedy.squaredError);
    for (unsigned e = 0; e < written; ++e) {
        SCOPED_TRACE("ending " + std::to_string(e));
        const nalodec::adpcm::BlockCoding& ending = endings[e];
        if (e > 0) {
            EXPECT_GE(ending.squaredError, endings[e - 1].squaredError);
        }
        for (unsigned other = 0; other < e; ++other) EXPECT_NE(ending.end, endings[other].end);

        sound::SoundDecoder decoder = fixtures::MakeDecoder(
            {.channels = 1, .samplesPerBlock = static_cast<std::uint8_t>(frames), .blockCount = 1});
        decoder.history[0] = c.entering;
        std::vector<std::uint8_t> part{ending.header};
        part.insert(part.end(), ending.codes, ending.codes + frames / 2);
        std::vector<std::uint8_t> output(decoder.OutputBytes(1));
        decoder.DecodeBlocks(1, part.data(), output.data());
        std::uint64_t squaredError = 0;
        for (unsigned k = 0; k < frames; ++k) {
            const auto decoded =
                static_cast<std::int16_t>(static_cast<std::uint16_t>(output[2 * k] | output[2 * k + 1] << 8));
            const std::int64_t difference = c.targets[k] - decoded;
            squaredError += static_cast<std::uint64_t>(difference * difference);
        }
        EXPECT_EQ(squaredError, ending.squaredError);
        EXPECT_EQ(decoder.history[0], ending.end);
    }
}

INSTANTIATE_TEST_SUITE_P(
    FiltersAndHistories, TrellisEndings,
    ::testing::Values(
        TrellisCase{"sine_filter4", 4, 8, {1200, 1100}, nalodec::SynthesiseSineMix(22050, 1, 28, {440, 1250}, 0.1)},
        TrellisCase{"noise_filter2_coarse", 2, 2, {-300, 500}, Noise(28, 11)},
        // A history far past 16 bits: predictions and outputs wrap.
        TrellisCase{"noise_filter3_wrapping_history", 3, 5, {0x3FFF0000, -0x2FFF0000}, Noise(254, 3)},
        TrellisCase{"two_frames_filter1", 1, 12, {7, 3}, {9, 12}}),
    [](const auto& info) { return std::string(info.param.name); });

// Floors a few dB under what each effort measures (fast, default, best: sine mix 47.9,
// 48.6, 49.0 dB; chords 56.0, 56.6, 57.2 at 28 frames per block and 51.1, 51.5, 52.1 at
// 254; sweep 30.8, 30.9, 31.0; plucked 26.5, 26.7, 26.9; noise 20.8 to 20.9 and clicks
// 20.6 at every effort). A second-order predictor on tonal sound leaves small residuals, so 4-bit
// codes with a per-block step do far better than their 24 dB of range; an encoder that
// chooses its filter or shift badly, or loses track of the decoder's history, drops well
// below. Noise and clicks cannot be predicted and sit near the codes' own range.
struct SnrCase {
    const char* name;
    unsigned samplesPerBlock;
    std::function<Samples()> make;
    double floorDb[3];  // fast, default, best
};

void PrintTo(const SnrCase& c, std::ostream* os) { *os << c.name; }

class RoundTripQuality : public ::testing::TestWithParam<std::tuple<SnrCase, Effort>> {};

TEST_P(RoundTripQuality, ReachesItsSnrFloor) {
    const auto& [c, effort] = GetParam();
    const Samples input = c.make();
    const nalodec::EncodedSound encoded = nalodec::EncodeAdpcm(input, 2, c.samplesPerBlock, {.effort = effort});
    const double snr = nalodec::SignalToNoiseDb(input, encoded.predicted);
    RecordProperty("snr_db", std::to_string(snr));
    EXPECT_GE(snr, c.floorDb[static_cast<int>(effort)]);
}

constexpr std::uint32_t QUALITY_RATE = 22050;

INSTANTIATE_TEST_SUITE_P(
    SynthesisedPieces, RoundTripQuality,
    ::testing::Combine(
        ::testing::Values(
            SnrCase{"sine_mix_28fpb",
                    28,
                    [] {
                        return nalodec::SynthesiseSineMix(QUALITY_RATE, 2, 22050, {261.6, 329.6, 392.0, 1046.5}, 0.7);
                    },
                    {45, 45, 45.5}},
            SnrCase{"chords_28fpb", 28, [] { return nalodec::SynthesiseChordPiece(QUALITY_RATE, 2); }, {53, 53, 54}},
            SnrCase{
                "chords_254fpb", 254, [] { return nalodec::SynthesiseChordPiece(QUALITY_RATE, 2); }, {48, 48.5, 49}},
            SnrCase{"sweep_28fpb", 28, [] { return nalodec::SynthesiseSweep(QUALITY_RATE, 1.0); }, {28, 28, 28}},
            SnrCase{
                "plucked_28fpb", 28, [] { return nalodec::SynthesisePluckedTones(QUALITY_RATE, 1.0); }, {24, 24, 24}},
            SnrCase{"noise_28fpb", 28, [] { return nalodec::SynthesiseNoise(QUALITY_RATE, 1.0, 3); }, {18, 18, 18}},
            SnrCase{"clicks_28fpb", 28, [] { return nalodec::SynthesiseClicks(QUALITY_RATE, 1.0); }, {18, 18, 18}}),
        ::testing::ValuesIn(EFFORTS)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + EffortName(std::get<1>(info.param));
    });

}  // namespace
