#include "tools/encoder/SearchEfforts.h"

namespace nalodec {

// Measured on synthesised material (bench/EncodeBench.cpp): the best shift lies within
// one of the one the peak residual asks for, and whether the codes run out of range there
// tells which neighbour it is nearly always; a filter that wants a coarser step than the
// likeliest one seldom wins, but filters that want the same step rank by chance, so only
// all five find every exact coding. What is left to gain is in the codes: a trellis's
// runners-up, carried into the next block as other endings, add more than a wider trellis
// does, and each costs a few tenths of a dB's worth of speed.
adpcm::SearchSettings SearchSettingsFor(Effort effort) {
    switch (effort) {
        case Effort::Fast:
            return {.filters = 3,
                    .finestStepOnly = true,
                    .largerSteps = 1,
                    .smallerSteps = 1,
                    .oneNeighbour = true,
                    .refined = 0,
                    .trellisWidth = 1,
                    .trellisEndings = 1,
                    .blockPaths = 1};
        case Effort::Default:
            return {.filters = 5,
                    .finestStepOnly = false,
                    .largerSteps = 1,
                    .smallerSteps = 1,
                    .oneNeighbour = true,
                    .refined = 1,
                    .trellisWidth = 2,
                    .trellisEndings = 2,
                    .blockPaths = 2};
        case Effort::Best: break;
    }
    return {.filters = 5,
            .finestStepOnly = false,
            .largerSteps = 1,
            .smallerSteps = 1,
            .oneNeighbour = false,
            .refined = 4,
            .trellisWidth = 16,
            .trellisEndings = 16,
            .blockPaths = 8};
}

}  // namespace nalodec
