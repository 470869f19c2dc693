// Every pass through a loop decodes to the same samples as the first, although a player
// enters the loop start from the stream's end with its history unchanged; without the
// exact loop the passes differ, which shows the comparison can tell.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/Synthesis.h"
#include "tools/encoder/AdpcmEncoder.h"
#include "tools/encoder/LoopPasses.h"

namespace {

using Samples = std::vector<std::int16_t>;
using nalodec::Effort;

constexpr std::uint32_t RATE = 22050;
constexpr unsigned FRAMES_PER_BLOCK = 28;

// Any number of channels from a stereo piece: channel c plays stereo channel c % 2, c
// frames late, so that no two channels are alike.
Samples Spread(const Samples& stereo, unsigned channels) {
    const std::size_t frames = stereo.size() / 2;
    Samples samples(frames * channels);
    for (std::size_t frame = 0; frame < frames; ++frame)
        for (unsigned c = 0; c < channels; ++c)
            samples[frame * channels + c] = frame >= c ? stereo[(frame - c) * 2 + c % 2] : std::int16_t{0};
    return samples;
}

struct Material {
    const char* name;
    std::function<Samples()> stereo;
};

void PrintTo(const Material& m, std::ostream* os) { *os << m.name; }

const Material MATERIALS[] = {
    {"chords", [] { return nalodec::SynthesiseChordPiece(RATE, 1); }},
    {"sweep", [] { return nalodec::SynthesiseSweep(RATE, 0.5); }},
    {"noise", [] { return nalodec::SynthesiseNoise(RATE, 0.3, 9); }},
    {"plucked", [] { return nalodec::SynthesisePluckedTones(RATE, 0.6); }},
    {"sine_mix",
     [] {
         return nalodec::SynthesiseSineMix(RATE, 2, 9000, {110, 440, 3300}, 0.9);
     }},
};

// The same loop points on every platform, spread over the whole stream.
std::uint32_t LoopPointFor(std::uint32_t blocks, std::uint32_t seed) {
    std::uint32_t state = seed * 2654435761u + 12345u;
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % blocks;
}

class ExactLoop : public ::testing::TestWithParam<std::tuple<Material, unsigned, Effort>> {};

TEST_P(ExactLoop, EveryPassDecodesAsTheFirst) {
    const auto& [material, channels, effort] = GetParam();
    const Samples samples = Spread(material.stereo(), channels);
    const auto blocks =
        static_cast<std::uint32_t>((samples.size() / channels + FRAMES_PER_BLOCK - 1) / FRAMES_PER_BLOCK);
    const std::uint32_t loopStart =
        LoopPointFor(blocks, channels * 7 + static_cast<std::uint32_t>(effort) * 3 + material.name[0]);
    const nalodec::EncodedSound encoded = nalodec::EncodeAdpcm(
        samples, channels, FRAMES_PER_BLOCK, {.effort = effort, .loopStart = static_cast<std::int32_t>(loopStart)});
    const nalodec::LoopPassComparison passes =
        nalodec::CompareLoopPasses(encoded, channels, FRAMES_PER_BLOCK, loopStart, 3);
    EXPECT_TRUE(passes.Exact()) << "loop from block " << loopStart << ": " << passes.differingSamples
                                << " samples differ, by up to " << passes.largestDifference;
}

INSTANTIATE_TEST_SUITE_P(MaterialsChannelsEfforts, ExactLoop,
                         ::testing::Combine(::testing::ValuesIn(MATERIALS), ::testing::Range(1u, 7u),
                                            ::testing::Values(Effort::Fast, Effort::Default, Effort::Best)),
                         [](const auto& info) {
                             const Effort effort = std::get<2>(info.param);
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(std::get<1>(info.param)) + "ch_" +
                                    (effort == Effort::Fast      ? "fast"
                                     : effort == Effort::Default ? "default"
                                                                 : "best");
                         });

// The first and the last block are loop starts too: the stream's end then enters
// itself, or the whole stream repeats.
TEST(ExactLoopEdges, FirstAndLastBlockRepeatExactly) {
    const Samples samples = nalodec::SynthesiseChordPiece(RATE, 1);
    const auto blocks = static_cast<std::uint32_t>((samples.size() / 2 + FRAMES_PER_BLOCK - 1) / FRAMES_PER_BLOCK);
    for (const std::uint32_t loopStart : {0u, blocks - 1}) {
        const nalodec::EncodedSound encoded =
            nalodec::EncodeAdpcm(samples, 2, FRAMES_PER_BLOCK, {.loopStart = static_cast<std::int32_t>(loopStart)});
        EXPECT_TRUE(nalodec::CompareLoopPasses(encoded, 2, FRAMES_PER_BLOCK, loopStart, 3).Exact()) << loopStart;
    }
}

// A loop start in the middle of a ringing chord: predicted from the stream's faded end
// instead of the ringing, the later passes come out differently.
TEST(LooseLoop, LaterPassesDiffer) {
    const Samples samples = nalodec::SynthesiseChordPiece(RATE, 2);
    const std::uint32_t loopStart = RATE / 10 / FRAMES_PER_BLOCK;
    const nalodec::EncodedSound encoded = nalodec::EncodeAdpcm(
        samples, 2, FRAMES_PER_BLOCK, {.loopStart = static_cast<std::int32_t>(loopStart), .exactLoop = false});
    const nalodec::LoopPassComparison passes = nalodec::CompareLoopPasses(encoded, 2, FRAMES_PER_BLOCK, loopStart, 2);
    EXPECT_FALSE(passes.Exact());
    EXPECT_GT(passes.largestDifference, 10u);
}

// The channels are searched on threads of their own; how many run at once changes nothing.
TEST(EncoderThreads, AnyNumberGivesTheSameStream) {
    const Samples samples = Spread(nalodec::SynthesiseSweep(RATE, 0.3), 6);
    const nalodec::EncodedSound one =
        nalodec::EncodeAdpcm(samples, 6, FRAMES_PER_BLOCK, {.loopStart = 20, .threads = 1});
    for (const unsigned threads : {0u, 4u}) {
        const nalodec::EncodedSound many =
            nalodec::EncodeAdpcm(samples, 6, FRAMES_PER_BLOCK, {.loopStart = 20, .threads = threads});
        EXPECT_EQ(many.data, one.data) << threads;
        EXPECT_EQ(many.predicted, one.predicted) << threads;
    }
}

}  // namespace
