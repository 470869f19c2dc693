// The search's step over one block of one channel: from each path kept into the block, it
// tries each filter with the few shifts around the one its peak residual asks for, codes
// each greedily, refines the best few with a trellis, and keeps the best few block endings
// as paths into the next block, so that a block is chosen knowing what its ending does to
// the blocks after it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sound/SoundDecoder.h"
#include "tools/encoder/BlockCoding.h"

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

inline constexpr unsigned MAX_BLOCK_PATHS = 8;

// A block ending kept as a path into the next block.
struct BlockPath {
    sound::PredictorHistory history{};
    std::uint64_t squaredError = 0;  // of the whole stream up to here
};

// One coding of the block, entered from one of the kept paths.
struct Candidate {
    unsigned from = 0;
    unsigned filter = 0;
    unsigned shift = 0;
    std::uint64_t total = UINT64_MAX;  // the path's error plus the block's
    BlockCoding coding;
};

// Room for ordering a block's candidates, kept from block to block.
struct SortKey {
    std::uint64_t total;
    std::size_t index;
};
struct SortScratch {
    std::vector<SortKey> keys;
    std::vector<Candidate> sorted;
};

class BlockSearch {
public:
    explicit BlockSearch(const SearchSettings& settings);

    // The paths kept into the block that follows targets (one channel's frames of a block),
    // entered from paths: at most KeptPaths() of them, cheapest first, each ending in a
    // history of its own. Valid until the next search.
    std::span<const Candidate> Search(std::span<const std::int16_t> targets, std::span<const BlockPath> paths);

    // The block coded with the filter that predicts nothing, so that it decodes the same
    // whatever history it is entered with, and so do the blocks after it: one path, from
    // the cheapest of paths, the only one into it that matters.
    std::span<const Candidate> SearchWithoutHistory(std::span<const std::int16_t> targets,
                                                    std::span<const BlockPath> paths);

    unsigned KeptPaths() const { return m_KeptPaths; }

private:
    SearchSettings m_Settings;
    unsigned m_KeptPaths;
    std::vector<Candidate> m_Listed;  // the block's best few, cheapest first; then the kept ones
    SortScratch m_SortScratch;
};

}  // namespace nalodec::adpcm
