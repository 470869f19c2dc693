// The encoder's bytes, pinned: material made in integer arithmetic alone, so that every
// platform encodes the same samples, and the digest of what each effort made of it when
// the search still held the whole stream. A change to how the search settles its blocks,
// or to what it chooses, shows here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ios>
#include <sstream>
#include <string>
#include <vector>

#include "tools/encoder/AdpcmEncoder.h"

namespace {

using Samples = std::vector<std::int16_t>;
using nalodec::Effort;

// Per channel two resonators (y[n] = c y[n-1] - y[n-2], c = 2 cos w in units of 2^-14),
// retuned at every note, and a little noise: tonal enough that the search's kept paths
// disagree for a while, the same bytes on every platform.
Samples IntegerTones(unsigned channels, std::size_t frames, std::uint32_t seed) {
    constexpr std::size_t NOTE_FRAMES = 1500;
    Samples samples(frames * channels);
    for (unsigned channel = 0; channel < channels; ++channel) {
        std::uint32_t state = seed * 2654435761u + channel * 40503u + 1u;
        const auto next = [&state] {
            state = state * 1664525u + 1013904223u;
            return state >> 8;
        };
        std::int64_t c[2]{};
        std::int64_t y1[2]{};
        std::int64_t y2[2]{};
        for (std::size_t frame = 0; frame < frames; ++frame) {
            if (frame % NOTE_FRAMES == 0) {
                for (int r = 0; r < 2; ++r) {
                    c[r] = 32768 - 20 - static_cast<std::int64_t>(next() % 3000);
                    const auto amplitude = static_cast<std::int64_t>(2000 + next() % 9000);
                    y1[r] = amplitude;
                    y2[r] = (c[r] * amplitude) >> 15;  // amplitude cos w: a cosine from its peak
                }
            }
            std::int64_t sum = static_cast<std::int64_t>(next() % 257) - 128;
            for (int r = 0; r < 2; ++r) {
                const std::int64_t y = ((c[r] * y1[r]) >> 14) - y2[r];
                y2[r] = y1[r];
                y1[r] = y;
                sum += y;
            }
            samples[frame * channels + channel] =
                static_cast<std::int16_t>(std::clamp<std::int64_t>(sum, -32768, 32767));
        }
    }
    return samples;
}

// FNV-1a over the sound data, then the predicted samples as little-endian bytes.
std::uint64_t Digest(const std::vector<std::uint8_t>& data, const Samples& predicted) {
    std::uint64_t hash = 14695981039346656037u;
    const auto add = [&hash](std::uint8_t byte) {
        hash ^= byte;
        hash *= 1099511628211u;
    };
    for (std::uint8_t byte : data) add(byte);
    for (std::int16_t sample : predicted) {
        const auto bits = static_cast<std::uint16_t>(sample);
        add(static_cast<std::uint8_t>(bits & 0xFF));
        add(static_cast<std::uint8_t>(bits >> 8));
    }
    return hash;
}

struct PinnedCase {
    const char* name;
    Effort effort;
    unsigned channels;
    unsigned samplesPerBlock;
    std::size_t frames;
    std::int32_t loopStart;
    bool exactLoop;
    std::uint64_t digest;
};

void PrintTo(const PinnedCase& c, std::ostream* os) { *os << c.name; }

const PinnedCase PINNED[] = {
    {"fast_2ch_28fpb_loop", Effort::Fast, 2, 28, 20000, 300, true, 0x325a840d3f93d54a},
    {"default_1ch_28fpb", Effort::Default, 1, 28, 20000, -1, true, 0x161628cfbdfaeae8},
    {"default_2ch_28fpb_loop", Effort::Default, 2, 28, 20000, 300, true, 0xa15255a51a07f35b},
    {"default_6ch_16fpb_loop", Effort::Default, 6, 16, 6001, 100, true, 0x5e1a01371fba1c8a},
    {"best_2ch_28fpb_loop", Effort::Best, 2, 28, 8000, 100, true, 0xb3094ab06e0636cd},
    {"best_1ch_254fpb_loose_loop", Effort::Best, 1, 254, 8000, 10, false, 0x2b9d587f7074b0a0},
    {"best_6ch_2fpb_loop", Effort::Best, 6, 2, 1501, 7, true, 0x320ff2717744fcff},
};

class PinnedBytes : public ::testing::TestWithParam<PinnedCase> {};

TEST_P(PinnedBytes, WholeStreamEncodeGivesThePinnedDigest) {
    const PinnedCase& c = GetParam();
    const Samples input = IntegerTones(c.channels, c.frames, c.channels * 31 + c.samplesPerBlock);
    const nalodec::EncodedSound encoded = nalodec::EncodeAdpcm(
        input, c.channels, c.samplesPerBlock, {.effort = c.effort, .loopStart = c.loopStart, .exactLoop = c.exactLoop});
    std::ostringstream digest;
    digest << "0x" << std::hex << Digest(encoded.data, encoded.predicted);
    std::ostringstream pinned;
    pinned << "0x" << std::hex << c.digest;
    EXPECT_EQ(digest.str(), pinned.str());
}

INSTANTIATE_TEST_SUITE_P(IntegerTones, PinnedBytes, ::testing::ValuesIn(PINNED),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
