// How the loop section sounds on the passes after the first, through the project's own
// decoder: a player enters the loop start from the stream's end with the history unchanged,
// so the section is predicted from other samples than on the first pass.
#pragma once

#include <cstddef>
#include <cstdint>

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

}  // namespace nalodec
