// The 4-bit predictive stream encoder. It searches with the decoder's own arithmetic on
// its own copy of the predictor history, so the bytes it writes decode to exactly the
// samples it predicts, 32-bit wrap-around and all.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace nalodec {

// How hard the search tries: fast codes each block greedily with the likeliest shifts;
// default adds a trellis over the codes and a wider shift search; best also carries
// several block endings into the next block.
enum class Effort { Fast, Default, Best };

inline constexpr std::uint32_t DEFAULT_SETTLING_WINDOW = 1024;

struct AdpcmOptions {
    Effort effort = Effort::Default;
    // The block a loop returns to, or -1. With exactLoop its coding ignores the history
    // it is entered with, so every pass through the loop decodes to the same samples as
    // the first, although a pass is entered from the stream's end.
    std::int32_t loopStart = -1;
    bool exactLoop = true;
    // Channels are searched on threads of their own, at most this many at once; 0 takes
    // one per channel.
    unsigned threads = 0;
    // The most blocks the search leaves waiting until the endings it carries agree on
    // them; beyond, the oldest is settled along the cheapest path. Bounds the search's
    // memory; output differs from an unbounded search only where its endings disagree
    // for longer.
    std::uint32_t settlingWindow = DEFAULT_SETTLING_WINDOW;
};

// A whole stream: the sound data of its blocks and the samples it decodes to.
struct EncodedSound {
    std::uint32_t blockCount = 0;
    std::vector<std::uint8_t> data;
    std::vector<std::int16_t> predicted;  // blockCount blocks of interleaved frames
};

// Blocks an encoder has settled: their sound data (blockCount blocks, channels interleaved
// per block as in the file) and the interleaved frames they decode to.
struct EncodedBlocks {
    std::uint32_t blockCount = 0;
    std::vector<std::uint8_t> data;
    std::vector<std::int16_t> predicted;
};

// Encodes interleaved 16-bit frames, channels 1 to 6, samplesPerBlock even from 2 to 254.
// The last block is padded with silence. The whole stream at once through
// AdpcmStreamEncoder, which gives the same bytes in pieces.
EncodedSound EncodeAdpcm(std::span<const std::int16_t> interleaved, unsigned channels, unsigned samplesPerBlock,
                         const AdpcmOptions& options = {});
EncodedSound EncodePcm16(std::span<const std::int16_t> interleaved, unsigned channels);
// PCM16 has no search: each frame is a block of its own, coded at once.
EncodedBlocks EncodePcm16Blocks(std::span<const std::int16_t> interleaved, unsigned channels);

// Signal-to-noise ratio in dB of decoded against original over original's length;
// +infinity when they are equal.
double SignalToNoiseDb(std::span<const std::int16_t> original, std::span<const std::int16_t> decoded);

}  // namespace nalodec
