// The search for one channel's codes over the whole stream. Channels are independent
// chains: each has its own history, so each is searched on its own.
//
// For every block it tries each filter with the few shifts around the one its peak
// residual asks for, codes each greedily, refines the best few with a trellis, and keeps
// the best few block endings as paths into the next block, so that a block is chosen
// knowing what its ending does to the blocks after it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace nalodec::adpcm {

struct SearchSettings {
    unsigned filters;         // filters tried, the likeliest first (1 to 5)
    bool finestStepOnly;      // only those whose residual wants as fine a step as the first
    unsigned largerSteps;     // shifts tried below the one the peak residual asks for
    unsigned smallerSteps;    // and above it
    bool oneNeighbour;        // instead: that shift, then the coarser one if its codes ran out
                              // of range somewhere, else the finer one
    unsigned refined;         // greedy codings of a block refined by the trellis
    unsigned trellisWidth;    // code paths the trellis keeps at each frame; 1: no trellis
    unsigned trellisEndings;  // of those, the cheapest offered as block endings (at least 1)
    unsigned blockPaths;      // block endings carried into the next block
};

// Codes the channel's frames (a whole number of blocks) and gives, block after block, each
// block's part for this channel: the header byte and the code bytes. The block at
// historyFreeBlock uses the filter that predicts nothing, so that it decodes the same
// whatever history it is entered with.
std::vector<std::uint8_t> SearchChannel(std::span<const std::int16_t> frames, unsigned samplesPerBlock,
                                        const SearchSettings& settings, std::optional<std::uint32_t> historyFreeBlock);

}  // namespace nalodec::adpcm
