// The checks the tool makes of a stream as its encoder settles it, run block run by block
// run, must come out as they do over the whole stream at once, wherever the runs are cut;
// and a settled run that does not decode to its prediction is caught at its first sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/Synthesis.h"
#include "tools/encoder/AdpcmEncoder.h"
#include "tools/encoder/EncodedStreamCheck.h"
#include "tools/encoder/LoopPasses.h"

namespace {

using Samples = std::vector<std::int16_t>;

constexpr std::uint32_t RATE = 22050;
constexpr unsigned CHANNELS = 2;
constexpr unsigned FRAMES_PER_BLOCK = 28;
constexpr unsigned PART_BYTES = CHANNELS * (1 + FRAMES_PER_BLOCK / 2);

// A stream whose later loop passes differ from the first, so that the comparison has
// something to find, and whose last block is padded.
struct Coded {
    Samples original;
    nalodec::EncodedSound sound;
};

const Coded& LooseLoopStream(std::int32_t loopStart) {
    static std::map<std::int32_t, Coded> made;
    if (const auto found = made.find(loopStart); found != made.end()) return found->second;
    Coded coded;
    coded.original = nalodec::SynthesiseChordPiece(RATE, 2);
    coded.original.resize(coded.original.size() - 10 * CHANNELS);
    coded.sound = nalodec::EncodeAdpcm(coded.original, CHANNELS, FRAMES_PER_BLOCK,
                                       {.effort = nalodec::Effort::Fast, .loopStart = loopStart, .exactLoop = false});
    return made.emplace(loopStart, std::move(coded)).first->second;
}

// The blocks from first, count of them, as an encoder would settle them.
nalodec::EncodedBlocks SettledRun(const nalodec::EncodedSound& sound, std::uint32_t first, std::uint32_t count) {
    nalodec::EncodedBlocks blocks;
    blocks.blockCount = count;
    blocks.data.assign(sound.data.begin() + first * PART_BYTES, sound.data.begin() + (first + count) * PART_BYTES);
    const std::size_t samplesPerBlock = std::size_t{FRAMES_PER_BLOCK} * CHANNELS;
    blocks.predicted.assign(sound.predicted.begin() + static_cast<std::ptrdiff_t>(first * samplesPerBlock),
                            sound.predicted.begin() + static_cast<std::ptrdiff_t>((first + count) * samplesPerBlock));
    return blocks;
}

struct RunCase {
    const char* name;
    std::int32_t loopStart;
    std::uint32_t blocksPerRun;  // 0: the whole stream in one run
    std::uint32_t firstRun;      // a first run of other length, to cut elsewhere; 0: none
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class RunByRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunByRun, ChecksAsTheWholeStreamDoes) {
    const RunCase& c = GetParam();
    const Coded& coded = LooseLoopStream(c.loopStart);
    const nalodec::EncodedSound& sound = coded.sound;
    nalodec::EncodedStreamCheck check(sound::CODEC_ADPCM, CHANNELS, FRAMES_PER_BLOCK, c.loopStart);
    check.AddOriginal(coded.original);
    std::uint32_t block = 0;
    for (bool first = true; block < sound.blockCount; first = false) {
        const std::uint32_t wanted = first && c.firstRun ? c.firstRun
                                     : c.blocksPerRun    ? c.blocksPerRun
                                                         : sound.blockCount;
        const std::uint32_t count = std::min(wanted, sound.blockCount - block);
        ASSERT_FALSE(check.Check(SettledRun(sound, block, count))) << "at block " << block;
        block += count;
    }
    EXPECT_EQ(check.BlocksChecked(), sound.blockCount);
    EXPECT_EQ(check.SignalToNoiseDb(), nalodec::SignalToNoiseDb(coded.original, sound.predicted));

    const auto loopStart = static_cast<std::uint32_t>(c.loopStart);
    const nalodec::SoundDataReader read = [&](std::uint32_t first, std::uint32_t count, std::uint8_t* destination) {
        std::memcpy(destination, sound.data.data() + first * PART_BYTES, count * PART_BYTES);
    };
    ASSERT_TRUE(check.LoopEntryHistory());
    const nalodec::LoopPassComparison streamed = nalodec::CompareLoopPasses(
        read, CHANNELS, FRAMES_PER_BLOCK, sound.blockCount, loopStart, *check.LoopEntryHistory(), check.History(), 3);
    const nalodec::LoopPassComparison whole =
        nalodec::CompareLoopPasses(sound, CHANNELS, FRAMES_PER_BLOCK, loopStart, 3);
    EXPECT_FALSE(whole.Exact());
    EXPECT_EQ(streamed.largestDifference, whole.largestDifference);
    EXPECT_EQ(streamed.differingSamples, whole.differingSamples);
    EXPECT_EQ(streamed.lastDifferingFrame, whole.lastDifferingFrame);
}

INSTANTIATE_TEST_SUITE_P(Cuts, RunByRun,
                         ::testing::Values(RunCase{"WholeStream", 100, 0, 0}, RunCase{"BlockByBlock", 100, 1, 0},
                                           RunCase{"UnevenRuns", 100, 7, 3},
                                           RunCase{"RunEndsAtTheLoopBlock", 100, 50, 100},
                                           RunCase{"RunStartsAfterTheLoopBlock", 100, 50, 101},
                                           RunCase{"LoopAtTheFirstBlock", 0, 64, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A sample the decoder gives otherwise than predicted, in the second of two runs, is
// named by its place in the stream.
TEST(RunByRunFault, NamesTheFirstSampleThatDiffers) {
    const nalodec::EncodedSound& sound = LooseLoopStream(100).sound;
    nalodec::EncodedStreamCheck check(sound::CODEC_ADPCM, CHANNELS, FRAMES_PER_BLOCK, 100);
    ASSERT_FALSE(check.Check(SettledRun(sound, 0, 10)));
    nalodec::EncodedBlocks second = SettledRun(sound, 10, 10);
    second.predicted[37] = static_cast<std::int16_t>(second.predicted[37] ^ 1);
    second.predicted[90] = static_cast<std::int16_t>(second.predicted[90] ^ 1);
    EXPECT_EQ(check.Check(second), std::optional<std::uint64_t>(10 * FRAMES_PER_BLOCK * CHANNELS + 37));
}

// PCM16 is checked as it is stored: every sample exact, in runs of any length.
TEST(RunByRunPcm, ComesOutExact) {
    const Samples original = nalodec::SynthesiseChordPiece(RATE, 1);
    nalodec::EncodedStreamCheck check(sound::CODEC_PCM16, CHANNELS, 1, -1);
    check.AddOriginal(original);
    for (std::size_t at = 0; at < original.size(); at += 1000 * CHANNELS) {
        const std::size_t size = std::min<std::size_t>(1000 * CHANNELS, original.size() - at);
        ASSERT_FALSE(check.Check(nalodec::EncodePcm16Blocks(std::span(original).subspan(at, size), CHANNELS)));
    }
    EXPECT_EQ(check.BlocksChecked(), original.size() / CHANNELS);
    EXPECT_EQ(check.SignalToNoiseDb(), std::numeric_limits<double>::infinity());
}

}  // namespace
