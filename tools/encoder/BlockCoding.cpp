#include "tools/encoder/BlockCoding.h"

#include <algorithm>
#include <cstdlib>

#include "tools/encoder/AdpcmSteps.h"

namespace nalodec::adpcm {
namespace {

std::uint8_t HeaderByte(unsigned filter, unsigned shift) { return static_cast<std::uint8_t>(filter << 4 | shift); }

void PutCode(std::uint8_t* codes, unsigned frame, unsigned code) {
    // Low nibble first; either nibble may be written first.
    const unsigned bits = frame % 2 * 4;
    std::uint8_t& byte = codes[frame / 2];
    byte = static_cast<std::uint8_t>((byte & ~(15u << bits)) | code << bits);
}

struct Path {
    std::int32_t prev1;
    std::int32_t prev2;
    std::uint64_t squaredError;
};

// Where each kept path came from: the index of its parent at the frame before, and its code.
struct Link {
    std::uint8_t parent;
    std::uint8_t code;
};

struct Child {
    Path path;
    Link link;
};

}  // namespace

BlockCoding CodeGreedily(std::span<const std::int16_t> targets, sound::PredictorHistory entering, unsigned filter,
                         unsigned shift, std::uint64_t bound) {
    const sound::AdpcmFilter& coefficients = sound::AdpcmFilterTable[filter];
    BlockCoding coding;
    std::uint8_t codes[MAX_FRAMES_PER_BLOCK];  // one a byte here, packed at the end
    std::int32_t prev1 = entering.prev1;
    std::int32_t prev2 = entering.prev2;
    std::uint64_t error = 0;
    const auto frames = static_cast<unsigned>(targets.size());
    for (unsigned frame = 0; frame < frames; ++frame) {
        const Step step = NearestStep(Prediction(prev1, prev2, coefficients), shift, targets[frame]);
        error += step.squaredError;
        coding.clamped |= step.clamped;
        if (error > bound) return coding;
        prev2 = prev1;
        prev1 = step.value;
        codes[frame] = static_cast<std::uint8_t>(step.code);
    }
    for (unsigned frame = 0; frame < frames; frame += 2)
        coding.codes[frame / 2] = static_cast<std::uint8_t>(codes[frame] | codes[frame + 1] << 4);
    coding.squaredError = error;
    coding.end = {prev1, prev2};
    coding.header = HeaderByte(filter, shift);
    return coding;
}

unsigned CodeByTrellis(std::span<const std::int16_t> targets, sound::PredictorHistory entering, unsigned filter,
                       unsigned shift, unsigned width, std::span<BlockCoding> endings) {
    width = std::clamp(width, 1u, MAX_TRELLIS_WIDTH);
    const sound::AdpcmFilter& coefficients = sound::AdpcmFilterTable[filter];
    Link links[MAX_FRAMES_PER_BLOCK][MAX_TRELLIS_WIDTH];
    Path paths[MAX_TRELLIS_WIDTH] = {{entering.prev1, entering.prev2, 0}};
    unsigned pathCount = 1;
    Child children[MAX_TRELLIS_WIDTH];
    for (unsigned frame = 0; frame < targets.size(); ++frame) {
        // Each path goes on with its nearest code and the nearest on the other side; an
        // insertion sort keeps only the width cheapest children. Paths come cheapest first
        // and no child costs less than its parent, so once a parent costs as much as the
        // dearest child kept, no later path can add one.
        unsigned kept = 0;
        const auto keep = [&](const Child& child) {
            if (kept == width && child.path.squaredError >= children[kept - 1].path.squaredError) return;
            unsigned at = kept < width ? kept++ : kept - 1;
            while (at > 0 && children[at - 1].path.squaredError > child.path.squaredError) {
                children[at] = children[at - 1];
                --at;
            }
            children[at] = child;
        };
        for (unsigned i = 0; i < pathCount; ++i) {
            const Path path = paths[i];
            if (kept == width && path.squaredError >= children[kept - 1].path.squaredError) break;
            Step second{};
            const Step nearest =
                NearestStep(Prediction(path.prev1, path.prev2, coefficients), shift, targets[frame], &second);
            const auto parent = static_cast<std::uint8_t>(i);
            keep({{nearest.value, path.prev1, path.squaredError + nearest.squaredError},
                  {parent, static_cast<std::uint8_t>(nearest.code)}});
            if (second.code != nearest.code)
                keep({{second.value, path.prev1, path.squaredError + second.squaredError},
                      {parent, static_cast<std::uint8_t>(second.code)}});
        }
        for (unsigned i = 0; i < kept; ++i) {
            paths[i] = children[i].path;
            links[frame][i] = children[i].link;
        }
        pathCount = kept;
    }

    // The kept paths are in order, cheapest first; of paths that meet in one history only
    // the cheapest is worth going on from.
    unsigned written = 0;
    for (unsigned i = 0; i < pathCount && written < endings.size(); ++i) {
        const sound::PredictorHistory end{paths[i].prev1, paths[i].prev2};
        const bool seen = std::any_of(endings.begin(), endings.begin() + written,
                                      [&](const BlockCoding& kept) { return kept.end == end; });
        if (seen) continue;
        BlockCoding& coding = endings[written++];
        coding.squaredError = paths[i].squaredError;
        coding.end = end;
        coding.header = HeaderByte(filter, shift);
        coding.clamped = false;
        unsigned index = i;
        for (unsigned frame = static_cast<unsigned>(targets.size()); frame-- > 0;) {
            PutCode(coding.codes, frame, links[frame][index].code);
            index = links[frame][index].parent;
        }
    }
    return written;
}

namespace {

// The residual's extremes and summed magnitude.
struct ResidualSpread {
    std::int32_t highest = 0;
    std::int32_t lowest = 0;
    std::uint32_t magnitude = 0;  // at most 254 residuals of at most 32768

    void Account(std::int32_t residual) {
        highest = std::max(highest, residual);
        lowest = std::min(lowest, residual);
        magnitude += static_cast<std::uint32_t>(std::abs(residual));
    }
};

// Outputs wrap at 16 bits, so the residual that matters is the wrapped one. The first two
// frames predict from the 32-bit history, the rest from 16-bit targets, where plain
// arithmetic cannot overflow; with the coefficients known to the compiler, that loop
// becomes shifts and adds over several frames at once.
template <unsigned FILTER>
ResidualSpread SpreadOf(std::span<const std::int16_t> targets, sound::PredictorHistory entering) {
    constexpr sound::AdpcmFilter COEFFICIENTS = sound::AdpcmFilterTable[FILTER];
    constexpr auto C0 = static_cast<std::int32_t>(COEFFICIENTS.c0);
    constexpr auto C1 = static_cast<std::int32_t>(COEFFICIENTS.c1);
    const auto residualFrom = [&](std::int32_t prev1, std::int32_t prev2, std::int16_t target) {
        const std::uint32_t difference =
            static_cast<std::uint32_t>(target) - static_cast<std::uint32_t>(Prediction(prev1, prev2, COEFFICIENTS));
        return static_cast<std::int32_t>(OutputSample(static_cast<std::int32_t>(difference)));
    };
    ResidualSpread spread;
    spread.Account(residualFrom(entering.prev1, entering.prev2, targets[0]));
    spread.Account(residualFrom(targets[0], entering.prev1, targets[1]));
    for (std::size_t k = 2; k < targets.size(); ++k) {
        const std::int32_t prediction = (targets[k - 1] * C0 + targets[k - 2] * C1) >> 6;
        spread.Account(static_cast<std::int16_t>(targets[k] - prediction));
    }
    return spread;
}

}  // namespace

FilterOutlooks AssessFilters(std::span<const std::int16_t> targets, sound::PredictorHistory entering) {
    static_assert(FILTER_CHOICES == 5);
    const ResidualSpread spreads[FILTER_CHOICES] = {SpreadOf<0>(targets, entering), SpreadOf<1>(targets, entering),
                                                    SpreadOf<2>(targets, entering), SpreadOf<3>(targets, entering),
                                                    SpreadOf<4>(targets, entering)};
    FilterOutlooks outlooks{};
    for (unsigned filter = 0; filter < FILTER_CHOICES; ++filter) {
        const ResidualSpread& spread = spreads[filter];
        outlooks[filter].filter = filter;
        outlooks[filter].residualMagnitude = spread.magnitude;
        // Rounded to the nearest level, the codes -8 to 7 reach 8.5 steps below the
        // prediction and 7.5 above it.
        unsigned shift = USEFUL_SHIFTS - 1;
        const auto reaches = [&](unsigned s) {
            const std::int32_t step = std::int32_t{1} << (12 - s);
            return 15 * step >= 2 * spread.highest && 17 * step >= -2 * spread.lowest;
        };
        while (shift > 0 && !reaches(shift)) --shift;
        outlooks[filter].shift = shift;
    }
    // The step sets most of the error, so a finer one comes first; the residual breaks ties.
    std::sort(outlooks.begin(), outlooks.end(), [](const FilterOutlook& a, const FilterOutlook& b) {
        return a.shift != b.shift ? a.shift > b.shift : a.residualMagnitude < b.residualMagnitude;
    });
    return outlooks;
}

}  // namespace nalodec::adpcm
