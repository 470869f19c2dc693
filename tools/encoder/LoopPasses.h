// How the loop section sounds on the passes after the first, through the project's own
// decoder: a player enters the loop start from the stream's end with the history unchanged,
// so the section is predicted from other samples than on the first pass.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "sound/SoundDecoder.h"
#include "tools/encoder/AdpcmEncoder.h"

namespace nalodec {

struct LoopPassComparison {
    std::uint32_t largestDifference = 0;  // in steps of the 16-bit samples
    std::size_t differingSamples = 0;     // over every later pass
    std::size_t lastDifferingFrame = 0;   // counted from the loop start; 0 when none differs

    bool Exact() const { return differingSamples == 0; }
};

// Decodes the ADPCM stream from block 0 to its end, then passes - 1 more times from
// loopStart, and compares each later pass with the first pass's loop section.
LoopPassComparison CompareLoopPasses(const EncodedSound& sound, unsigned channels, unsigned samplesPerBlock,
                                     std::uint32_t loopStart, unsigned passes);

// The same over a stream read back a few blocks at a time, which need not be in memory:
// read(first, count, destination) gives the sound data of count blocks from block first.
// firstEntry is the history the first pass enters the loop block with, and end the one
// it leaves the stream's last block with.
using SoundDataReader = std::function<void(std::uint32_t first, std::uint32_t count, std::uint8_t* destination)>;
using ChannelHistories = std::array<sound::PredictorHistory, sound::MAX_CHANNELS>;
LoopPassComparison CompareLoopPasses(const SoundDataReader& read, unsigned channels, unsigned samplesPerBlock,
                                     std::uint32_t blockCount, std::uint32_t loopStart,
                                     const ChannelHistories& firstEntry, const ChannelHistories& end, unsigned passes);

}  // namespace nalodec
