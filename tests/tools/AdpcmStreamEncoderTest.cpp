// The stream encoder gives the bytes of the whole stream's search however its frames come:
// against the search as it was (WholeStreamEncoder) and against digests of what it made of
// material made in integer arithmetic alone (the same samples on every platform). It hands
// blocks out as it goes, bounds the blocks it leaves waiting, and refuses misuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ios>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "fixtures/SoundFixtures.h"
#include "tests/tools/WholeStreamEncoder.h"
#include "tools/encoder/AdpcmEncoder.h"
#include "tools/encoder/AdpcmStreamEncoder.h"
#include "tools/encoder/LoopPasses.h"
#include "winsupport/Watchdog.h"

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

// Far beyond what any case here takes, under the sanitizers too.
constexpr auto ENCODE_DEADLINE = std::chrono::seconds(300);

// The encoder fed pieces of pieceFrames frames (0: all at once), taking what it settled
// after each.
nalodec::EncodedBlocks EncodeInPieces(const Samples& input, unsigned channels, unsigned samplesPerBlock,
                                      const nalodec::AdpcmOptions& options, std::size_t pieceFrames,
                                      nalodec::SettlingFigures* settling = nullptr) {
    // The channels are searched on threads that wait for work: a lost wake-up must fail.
    winsupport::Watchdog watchdog("the stream encoder", ENCODE_DEADLINE);
    nalodec::AdpcmStreamEncoder encoder(channels, samplesPerBlock, options);
    nalodec::EncodedBlocks all;
    const auto take = [&] {
        nalodec::EncodedBlocks some = encoder.TakeSettled();
        all.blockCount += some.blockCount;
        all.data.insert(all.data.end(), some.data.begin(), some.data.end());
        all.predicted.insert(all.predicted.end(), some.predicted.begin(), some.predicted.end());
    };
    const std::size_t piece = (pieceFrames == 0 ? input.size() / channels : pieceFrames) * channels;
    for (std::size_t at = 0; at < input.size(); at += piece) {
        encoder.Push(std::span(input).subspan(at, std::min(piece, input.size() - at)));
        take();
    }
    encoder.Finish();
    take();
    if (settling != nullptr) *settling = encoder.Settling();
    return all;
}

// What the project's decoder makes of the sound data, from a zero history.
Samples Decode(const std::vector<std::uint8_t>& data, unsigned channels, unsigned samplesPerBlock) {
    const auto blocks = static_cast<std::uint32_t>(data.size() / (channels * (1 + samplesPerBlock / 2)));
    sound::SoundDecoder decoder = fixtures::MakeDecoder({.channels = static_cast<std::uint8_t>(channels),
                                                         .samplesPerBlock = static_cast<std::uint8_t>(samplesPerBlock),
                                                         .blockCount = blocks});
    std::vector<std::uint8_t> bytes(decoder.OutputBytes(blocks));
    decoder.DecodeBlocks(static_cast<std::int32_t>(blocks), data.data(), bytes.data());
    Samples samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8));
    return samples;
}

std::string Hex(std::uint64_t value) {
    std::ostringstream text;
    text << "0x" << std::hex << value;
    return text.str();
}

class PinnedBytes : public ::testing::TestWithParam<PinnedCase> {};

// Whole, and in pieces of an odd size that cut blocks and cross the frames gathered before
// a search.
TEST_P(PinnedBytes, WholeAndInPiecesGiveThePinnedDigest) {
    const PinnedCase& c = GetParam();
    const Samples input = IntegerTones(c.channels, c.frames, c.channels * 31 + c.samplesPerBlock);
    const nalodec::AdpcmOptions options{.effort = c.effort, .loopStart = c.loopStart, .exactLoop = c.exactLoop};
    const nalodec::EncodedSound whole = nalodec::EncodeAdpcm(input, c.channels, c.samplesPerBlock, options);
    EXPECT_EQ(Hex(Digest(whole.data, whole.predicted)), Hex(c.digest));
    const nalodec::EncodedBlocks pieces = EncodeInPieces(input, c.channels, c.samplesPerBlock, options, 997);
    EXPECT_EQ(Hex(Digest(pieces.data, pieces.predicted)), Hex(c.digest));
}

INSTANTIATE_TEST_SUITE_P(IntegerTones, PinnedBytes, ::testing::ValuesIn(PINNED),
                         [](const auto& info) { return std::string(info.param.name); });

std::string EffortName(Effort effort) {
    return effort == Effort::Fast ? "fast" : effort == Effort::Default ? "default" : "best";
}

struct Layout {
    unsigned channels;
    unsigned samplesPerBlock;
};

void PrintTo(const Layout& l, std::ostream* os) { *os << l.channels << "ch_" << l.samplesPerBlock << "fpb"; }

const Layout LAYOUTS[] = {{1, 254}, {2, 28}, {6, 16}};

// Pieces in frames: one frame, an odd few, one block, many blocks and a few frames, more
// than the frames gathered before a search when two come together, all at once (0).
enum class Piece { OneFrame, SevenFrames, OneBlock, ThirteenBlocksAndThree, TwentyThousandAndEleven, Whole };

std::size_t PieceFrames(Piece piece, unsigned samplesPerBlock) {
    switch (piece) {
        case Piece::OneFrame: return 1;
        case Piece::SevenFrames: return 7;
        case Piece::OneBlock: return samplesPerBlock;
        case Piece::ThirteenBlocksAndThree: return 13 * samplesPerBlock + 3;
        case Piece::TwentyThousandAndEleven: return 20011;
        case Piece::Whole: break;
    }
    return 0;
}

std::string PieceName(Piece piece) {
    constexpr const char* NAMES[] = {"1_frame", "7_frames", "1_block", "13_blocks_3_frames", "20011_frames", "whole"};
    return NAMES[static_cast<int>(piece)];
}

constexpr Piece PIECES[] = {
    Piece::OneFrame, Piece::SevenFrames, Piece::OneBlock, Piece::ThirteenBlocksAndThree, Piece::TwentyThousandAndEleven,
    Piece::Whole};

// More frames than are gathered before a search, so that blocks are settled across
// searches; not a whole number of blocks, so that the last is padded. Best effort, many
// times slower, takes a shorter stream: its paths are carried across searches by the same
// code as default's.
std::size_t StreamFrames(Effort effort) {
    return effort == Effort::Best ? 6001 : nalodec::STREAM_GATHERED_FRAMES + 3001;
}

class StreamInPieces : public ::testing::TestWithParam<std::tuple<Effort, Layout, bool, Piece>> {};

// The reference is worked out once for each stream and kept for every way of cutting it.
TEST_P(StreamInPieces, GivesTheWholeStreamSearchsBytes) {
    const auto& [effort, layout, looped, piece] = GetParam();
    const std::size_t frames = StreamFrames(effort);
    const Samples input = IntegerTones(layout.channels, frames, 7 + layout.channels);
    const nalodec::AdpcmOptions options{.effort = effort, .loopStart = looped ? 5 : -1};
    static std::map<std::tuple<Effort, unsigned, bool>, std::vector<std::uint8_t>> references;
    auto [at, added] = references.try_emplace({effort, layout.channels, looped});
    if (added) at->second = enctest::WholeStreamAdpcm(input, layout.channels, layout.samplesPerBlock, options);
    const std::vector<std::uint8_t>& reference = at->second;

    const nalodec::EncodedBlocks encoded = EncodeInPieces(input, layout.channels, layout.samplesPerBlock, options,
                                                          PieceFrames(piece, layout.samplesPerBlock));
    const std::size_t blocks = (frames + layout.samplesPerBlock - 1) / layout.samplesPerBlock;
    EXPECT_EQ(encoded.blockCount, blocks);
    EXPECT_TRUE(encoded.data == reference) << "the sound data differs from the whole stream's search";
    EXPECT_TRUE(encoded.predicted == Decode(reference, layout.channels, layout.samplesPerBlock))
        << "the predicted frames differ from what the decoder makes of the whole stream's search";
}

INSTANTIATE_TEST_SUITE_P(EffortsLayoutsLoopsPieces, StreamInPieces,
                         ::testing::Combine(::testing::Values(Effort::Fast, Effort::Default, Effort::Best),
                                            ::testing::ValuesIn(LAYOUTS), ::testing::Bool(),
                                            ::testing::ValuesIn(PIECES)),
                         [](const auto& info) {
                             const Layout& l = std::get<1>(info.param);
                             return EffortName(std::get<0>(info.param)) + "_" + std::to_string(l.channels) + "ch_" +
                                    std::to_string(l.samplesPerBlock) + "fpb_" +
                                    (std::get<2>(info.param) ? "loop_" : "") + PieceName(std::get<3>(info.param));
                         });

// A settling window too small for the kept endings to agree in: the oldest block waiting
// is settled along the cheapest path and the endings through other codings of it dropped,
// so what is handed out must still decode to what it predicts, the loop still repeat
// exactly, and no block wait longer than the window, however the stream is cut.
struct WindowCase {
    Effort effort;
    std::uint32_t window;
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << EffortName(c.effort) << "_" << c.window; }

class TightWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(TightWindow, SettlesAlongTheCheapestPathAndStillPredictsTheDecoder) {
    const WindowCase& c = GetParam();
    constexpr unsigned CHANNELS = 2;
    constexpr unsigned FRAMES_PER_BLOCK = 28;
    constexpr std::uint32_t LOOP_START = 40;
    const Samples input = IntegerTones(CHANNELS, 9000, 3);
    const nalodec::AdpcmOptions options{
        .effort = c.effort, .loopStart = static_cast<std::int32_t>(LOOP_START), .settlingWindow = c.window};
    nalodec::SettlingFigures settling;
    const nalodec::EncodedBlocks whole = EncodeInPieces(input, CHANNELS, FRAMES_PER_BLOCK, options, 0, &settling);
    EXPECT_GT(settling.forcedSettles, 0u);
    EXPECT_LT(settling.longestAgreementLag, c.window);
    EXPECT_TRUE(whole.predicted == Decode(whole.data, CHANNELS, FRAMES_PER_BLOCK));
    const nalodec::EncodedSound sound{whole.blockCount, whole.data, whole.predicted};
    EXPECT_TRUE(nalodec::CompareLoopPasses(sound, CHANNELS, FRAMES_PER_BLOCK, LOOP_START, 3).Exact());

    const nalodec::EncodedBlocks pieces = EncodeInPieces(input, CHANNELS, FRAMES_PER_BLOCK, options, 5);
    EXPECT_TRUE(pieces.data == whole.data);
    EXPECT_TRUE(pieces.predicted == whole.predicted);
}

INSTANTIATE_TEST_SUITE_P(EffortsAndWindows, TightWindow,
                         ::testing::Values(WindowCase{Effort::Default, 1}, WindowCase{Effort::Default, 2},
                                           WindowCase{Effort::Best, 1}, WindowCase{Effort::Best, 3}),
                         [](const auto& info) {
                             return EffortName(info.param.effort) + "_window_" + std::to_string(info.param.window);
                         });

// Blocks come out while frames go in: what has been pushed but not handed out stays under
// the frames gathered before a search, a piece and the settling window, however long the
// stream, rather than growing to the whole stream.
class HandsOutAsItGoes : public ::testing::TestWithParam<Effort> {};

TEST_P(HandsOutAsItGoes, BlocksWaitingStayBounded) {
    constexpr unsigned CHANNELS = 2;
    constexpr unsigned FRAMES_PER_BLOCK = 28;
    constexpr std::size_t PIECE_FRAMES = 5000;
    constexpr std::size_t FRAMES = 160000;
    constexpr std::size_t MOST_WAITING =
        (nalodec::STREAM_GATHERED_FRAMES + PIECE_FRAMES) / FRAMES_PER_BLOCK + 1 + nalodec::DEFAULT_SETTLING_WINDOW;
    static_assert(FRAMES / FRAMES_PER_BLOCK > 2 * MOST_WAITING);
    const Samples input = IntegerTones(CHANNELS, FRAMES, 11);
    winsupport::Watchdog watchdog("the stream encoder", ENCODE_DEADLINE);
    nalodec::AdpcmStreamEncoder encoder(CHANNELS, FRAMES_PER_BLOCK, {.effort = GetParam()});
    std::size_t handedOut = 0;
    std::size_t mostWaiting = 0;
    for (std::size_t frame = 0; frame < FRAMES; frame += PIECE_FRAMES) {
        encoder.Push(std::span(input).subspan(frame * CHANNELS, PIECE_FRAMES * CHANNELS));
        const nalodec::EncodedBlocks settled = encoder.TakeSettled();
        ASSERT_EQ(settled.data.size(), settled.blockCount * CHANNELS * (1 + FRAMES_PER_BLOCK / 2));
        ASSERT_EQ(settled.predicted.size(), settled.blockCount * CHANNELS * FRAMES_PER_BLOCK);
        handedOut += settled.blockCount;
        mostWaiting = std::max(mostWaiting, (frame + PIECE_FRAMES) / FRAMES_PER_BLOCK - handedOut);
    }
    EXPECT_LE(mostWaiting, MOST_WAITING);
    encoder.Finish();
    EXPECT_EQ(handedOut + encoder.TakeSettled().blockCount, (FRAMES + FRAMES_PER_BLOCK - 1) / FRAMES_PER_BLOCK);
    EXPECT_EQ(encoder.TakeSettled().blockCount, 0u);
}

INSTANTIATE_TEST_SUITE_P(Efforts, HandsOutAsItGoes, ::testing::Values(Effort::Fast, Effort::Default, Effort::Best),
                         [](const auto& info) { return EffortName(info.param); });

// What the encoder refuses, and what it does at the stream's edges.
TEST(StreamEncoderMisuse, RefusesWhatItCannotCode) {
    struct Shape {
        unsigned channels;
        unsigned samplesPerBlock;
    };
    for (const Shape shape : {Shape{0, 28}, Shape{7, 28}, Shape{2, 0}, Shape{2, 3}, Shape{2, 256}}) {
        EXPECT_THROW(nalodec::AdpcmStreamEncoder(shape.channels, shape.samplesPerBlock, {}), std::invalid_argument)
            << shape.channels << " channels, " << shape.samplesPerBlock << " frames per block";
    }
    nalodec::AdpcmStreamEncoder encoder(2, 28, {});
    const Samples three(3, 100);
    EXPECT_THROW(encoder.Push(three), std::invalid_argument) << "half a frame";
    encoder.Push(std::span(three).first(2));
    encoder.Finish();
    EXPECT_THROW(encoder.Push(std::span(three).first(2)), std::logic_error) << "after Finish";
    encoder.Finish();
    const nalodec::EncodedBlocks settled = encoder.TakeSettled();
    EXPECT_EQ(settled.blockCount, 1u) << "one frame, padded to a block";
    EXPECT_EQ(settled.predicted.size(), 56u);
}

TEST(StreamEncoderMisuse, EmptyStreamHasNoBlocks) {
    nalodec::AdpcmStreamEncoder encoder(6, 254, {.effort = Effort::Best});
    EXPECT_EQ(encoder.TakeSettled().blockCount, 0u);
    encoder.Push({});
    encoder.Finish();
    const nalodec::EncodedBlocks settled = encoder.TakeSettled();
    EXPECT_EQ(settled.blockCount, 0u);
    EXPECT_TRUE(settled.data.empty());
    EXPECT_TRUE(settled.predicted.empty());
}

}  // namespace
