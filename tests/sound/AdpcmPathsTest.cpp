// Every ADPCM path (the scalar decoder and the AVX2 lane decoders), for every channel count it
// takes, against the plain per-sample decoder that defines the format: the same bytes and the
// same history on the same input, whatever the descriptor, history and data. The lanes' stores
// overlap and their reads run ahead of each channel's part, so every decode also checks that
// nothing is written past the output and (under the sanitizers) nothing read past the source.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "sound/x86/AdpcmPath.h"
#include "sound/BlockDecoder.h"
#include "sound/SoundDecoder.h"
#include "fixtures/SoundFixtures.h"

namespace {

using fixtures::Bytes;
using sound::AdpcmPath;
using sound::PredictorHistory;
using sound::SoundDecoder;

constexpr std::uint8_t UNTOUCHED = 0xA5;
constexpr std::size_t GUARD_BYTES = 32;

struct Decoded {
    Bytes pcm;
    std::vector<PredictorHistory> history;
};

using DecodeCall = std::function<void(SoundDecoder&, std::int32_t, const std::uint8_t*, std::uint8_t*)>;

// The stream decoded by decode in calls of the given block counts, from the given history.
Decoded DecodeWith(const DecodeCall& decode, std::uint8_t channels, std::uint8_t samplesPerBlock,
                   const std::vector<PredictorHistory>& history, const Bytes& source,
                   const std::vector<std::uint32_t>& calls) {
    SoundDecoder decoder = fixtures::MakeDecoder({.channels = channels, .samplesPerBlock = samplesPerBlock});
    std::copy(history.begin(), history.end(), decoder.history);
    Decoded decoded;
    std::uint32_t done = 0;
    for (std::uint32_t blocks : calls) {
        // A copy of exactly the call's bytes, so that a read beyond them leaves the allocation.
        const Bytes input(source.begin() + decoder.FileBytes(done), source.begin() + decoder.FileBytes(done + blocks));
        const std::uint32_t size = decoder.OutputBytes(blocks);
        Bytes out(size + GUARD_BYTES, UNTOUCHED);
        decode(decoder, static_cast<std::int32_t>(blocks), input.data(), out.data());
        const auto written = std::find_if(out.begin() + size, out.end(), [](std::uint8_t b) { return b != UNTOUCHED; });
        EXPECT_EQ(written, out.end()) << "written at " << written - out.begin() - size << " bytes past the output";
        decoded.pcm.insert(decoded.pcm.end(), out.begin(), out.begin() + size);
        done += blocks;
    }
    decoded.history.assign(decoder.history, decoder.history + sound::MAX_CHANNELS);
    return decoded;
}

// A path, and a channel count it takes.
struct PathCase {
    AdpcmPath path;
    std::uint8_t channels;
};

std::vector<PathCase> PathCases() {
    std::vector<PathCase> cases;
    for (const AdpcmPath path : sound::ADPCM_PATHS) {
        for (std::uint8_t channels = 1; channels <= sound::MAX_CHANNELS; ++channels) {
            if (sound::AdpcmPathTakes(path, channels)) cases.push_back({path, channels});
        }
    }
    return cases;
}

// "shifted lanes", 4 channels: "ShiftedLanes4Channels"; 1 channel: "Scalar1Channel".
std::string PathCaseName(const PathCase& c) {
    std::string name;
    bool wordStart = true;
    for (const char* letter = sound::AdpcmPathName(c.path); *letter != 0; ++letter) {
        if (*letter == ' ') {
            wordStart = true;
        } else {
            name += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(*letter))) : *letter;
            wordStart = false;
        }
    }
    return name + std::to_string(c.channels) + (c.channels == 1 ? "Channel" : "Channels");
}

void PrintTo(const PathCase& c, std::ostream* os) { *os << PathCaseName(c); }

// The stream decoded on path and on the plain decoder: the same bytes and the same history.
void ExpectSame(AdpcmPath path, std::uint8_t channels, std::uint8_t samplesPerBlock,
                const std::vector<PredictorHistory>& history, const Bytes& source,
                const std::vector<std::uint32_t>& calls, const std::string& what) {
    const Decoded plain = DecodeWith(&sound::DecodeBlocksPlainly, channels, samplesPerBlock, history, source, calls);
    const char* name = sound::AdpcmPathName(path);
    const Decoded onPath = DecodeWith([path](SoundDecoder& decoder, std::int32_t n, const std::uint8_t* in,
                                             std::uint8_t* out) { sound::DecodeBlocksOn(path, decoder, n, in, out); },
                                      channels, samplesPerBlock, history, source, calls);
    ASSERT_EQ(onPath.pcm.size(), plain.pcm.size()) << what << ", " << name;
    for (std::size_t i = 0; i < plain.pcm.size(); ++i) {
        ASSERT_EQ(onPath.pcm[i], plain.pcm[i]) << what << ", " << name << ": first difference at output byte " << i;
    }
    EXPECT_EQ(onPath.history, plain.history) << what << ", " << name;
}

class AdpcmPaths : public testing::TestWithParam<PathCase> {
protected:
    void SetUp() override {
        if (!sound::AdpcmPathAvailable(GetParam().path)) GTEST_SKIP() << "this processor has no AVX2";
    }
};

// A fixed generator (the standard's distributions differ between libraries).
class Random {
public:
    explicit Random(std::uint32_t seed) : engine(seed) {}
    std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(engine() % n); }
    std::uint8_t Byte() { return static_cast<std::uint8_t>(engine()); }
    // Any 32 bits, or one of the values where products and sums wrap soonest.
    std::int32_t HistoryValue() {
        static constexpr std::int32_t EDGES[] = {INT32_MIN, INT32_MIN + 1, -1, 0, 1, INT32_MAX - 1, INT32_MAX};
        if (Below(3) == 0) return EDGES[Below(std::size(EDGES))];
        return static_cast<std::int32_t>(engine());
    }

private:
    std::mt19937 engine;
};

// Random shapes, histories and bytes: every header byte (filters 0 to 15, shifts 0 to 15),
// every even block length, block counts odd and even, split over one to three calls. Every
// path sees the same streams for a channel count.
TEST_P(AdpcmPaths, GiveTheSameOnRandomStreams) {
    const auto [path, channels] = GetParam();
    Random random(20240617u + channels);
    for (int round = 0; round < 500; ++round) {
        const auto samplesPerBlock = static_cast<std::uint8_t>(2 * random.Below(128));
        std::vector<std::uint32_t> calls(1 + random.Below(3));
        std::uint32_t blocks = 0;
        for (std::uint32_t& call : calls) blocks += call = random.Below(6);
        if (blocks == 0) calls.push_back(blocks = 1);

        std::vector<PredictorHistory> history(channels);
        for (PredictorHistory& h : history) h = {random.HistoryValue(), random.HistoryValue()};
        const std::uint32_t blockBytes = channels * (1u + samplesPerBlock / 2u);
        Bytes source(std::size_t{blocks} * blockBytes);
        for (std::uint8_t& byte : source) byte = random.Byte();

        ExpectSame(path, channels, samplesPerBlock, history, source, calls,
                   "round " + std::to_string(round) + ": " + std::to_string(channels) + " channels, " +
                       std::to_string(samplesPerBlock) + " frames, " + std::to_string(blocks) + " blocks");
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(PathsAndChannels, AdpcmPaths, testing::ValuesIn(PathCases()),
                         [](const testing::TestParamInfo<PathCase>& info) { return PathCaseName(info.param); });

struct ExtremeCase {
    const char* name;
    std::uint8_t header;       // every channel part's
    std::uint8_t data;         // every data byte
    PredictorHistory history;  // every channel's
};

void PrintTo(const ExtremeCase& c, std::ostream* os) { *os << c.name; }

class AdpcmPathExtremes : public testing::TestWithParam<ExtremeCase> {};

// Filters, shifts and codes at their ends, from histories at the 32-bit limits, over blocks
// long enough for the values to wrap many times; each path the processor runs, for each
// channel count it takes.
TEST_P(AdpcmPathExtremes, GiveTheSame) {
    const ExtremeCase& c = GetParam();
    for (const auto& [path, channels] : PathCases()) {
        if (!sound::AdpcmPathAvailable(path)) continue;
        for (std::uint8_t samplesPerBlock : {2, 6, 8, 254}) {
            const std::uint32_t blocks = 3;
            const std::uint32_t partBytes = 1u + samplesPerBlock / 2u;
            Bytes source(std::size_t{blocks} * channels * partBytes, c.data);
            for (std::size_t part = 0; part < std::size_t{blocks} * channels; ++part)
                source[part * partBytes] = c.header;
            ExpectSame(path, channels, samplesPerBlock, std::vector<PredictorHistory>(channels, c.history), source,
                       {blocks},
                       std::to_string(channels) + " channels, " + std::to_string(samplesPerBlock) + " frames");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdpcmPathExtremes,
    testing::Values(ExtremeCase{"LargestCoefficientsNoShiftMostPositiveCodes", 0x40, 0x77, {INT32_MAX, INT32_MAX}},
                    ExtremeCase{"LargestCoefficientsNoShiftMostNegativeCodes", 0x40, 0x88, {INT32_MIN, INT32_MIN}},
                    ExtremeCase{"NegativeC1FromOppositeLimits", 0x30, 0x78, {INT32_MAX, INT32_MIN}},
                    ExtremeCase{"Shift15RoundsDown", 0x2F, 0x99, {-1, -1}},
                    ExtremeCase{"FilterIndex15PredictsNothing", 0xF0, 0x87, {INT32_MAX, INT32_MIN}},
                    ExtremeCase{"FilterIndex7PredictsNothing", 0x73, 0x7F, {12345, -54321}},
                    ExtremeCase{"FilterIndex1FromMinusOne", 0x1C, 0xF1, {-1, 0}}),
    [](const testing::TestParamInfo<ExtremeCase>& info) { return info.param.name; });

}  // namespace

namespace {

// The choice is made once per channel count and only among the paths there are.
TEST(AdpcmPathChoice, IsAnAvailablePathAndStays) {
    for (unsigned channels = 0; channels <= sound::MAX_CHANNELS + 1; ++channels) {
        const AdpcmPath chosen = sound::ChosenAdpcmPath(channels);
        EXPECT_TRUE(sound::AdpcmPathAvailable(chosen)) << channels << " channels";
        for (int again = 0; again < 3; ++again)
            EXPECT_EQ(sound::ChosenAdpcmPath(channels), chosen) << channels << " channels";
        if (channels < 3 || channels > sound::MAX_CHANNELS) {
            EXPECT_EQ(chosen, AdpcmPath::Scalar) << channels << " channels";
        }
    }
}

}  // namespace
