// The decoder's steps for one 4-bit code, in the same wrapping 32-bit arithmetic, for the
// encoder's searches: what they predict is what the decoder will produce.
#pragma once

#include <algorithm>
#include <cstdint>

#include "sound/AdpcmFilterTable.h"

namespace nalodec::adpcm {

// Filter indices worth trying: 5 to 15 predict 0, as 0 does.
inline constexpr unsigned FILTER_CHOICES = 5;
// Shifts above 12 scale the codes to a subset of shift 12's values, so they never do better.
inline constexpr unsigned USEFUL_SHIFTS = 13;

inline std::int32_t ScaledValue(unsigned code, unsigned shift) {
    const auto word = static_cast<std::int16_t>(static_cast<std::uint16_t>(code << 12));
    return static_cast<std::int32_t>(word) >> shift;
}

inline std::int32_t Prediction(std::int32_t prev1, std::int32_t prev2, const sound::AdpcmFilter& filter) {
    const std::uint32_t sum =
        static_cast<std::uint32_t>(prev1) * filter.c0 + static_cast<std::uint32_t>(prev2) * filter.c1;
    return static_cast<std::int32_t>(sum) >> 6;
}

inline std::int32_t WrappingAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

inline std::int16_t OutputSample(std::int32_t value) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value)));
}

inline std::uint64_t SquaredError(std::int16_t target, std::int32_t value) {
    const std::int64_t difference = static_cast<std::int64_t>(target) - OutputSample(value);
    return static_cast<std::uint64_t>(difference * difference);
}

// One decoded step: the code, the new 32-bit value and its output's squared error.
struct Step {
    unsigned code;
    std::int32_t value;
    std::uint64_t squaredError;
    bool clamped = false;  // the wanted level lay beyond the codes' range
};

// The code whose output lies nearest the target, trying all 16 (the first of equals wins).
inline Step NearestStepBySearch(std::int32_t prediction, unsigned shift, std::int16_t target) {
    Step best{0, 0, UINT64_MAX};
    for (unsigned code = 0; code < 16; ++code) {
        const std::int32_t value = WrappingAdd(prediction, ScaledValue(code, shift));
        const std::uint64_t squared = SquaredError(target, value);
        if (squared < best.squaredError) best = {code, value, squared};
    }
    return best;
}

// The same result as NearestStepBySearch's error, for shifts 0 to 12, without the search:
// the codes scale to evenly spaced steps, so the nearest is the rounded quotient, unless
// the reachable outputs cross the 16-bit range and wrap, where the search decides.
// second receives the next nearest code on the other side, for the trellis.
inline Step NearestStep(std::int32_t prediction, unsigned shift, std::int16_t target, Step* second = nullptr) {
    const std::int32_t base = OutputSample(prediction);
    const unsigned stepBits = 12 - shift;
    const std::int32_t step = std::int32_t{1} << stepBits;
    if (base - 8 * step < -32768 || base + 7 * step > 32767) {
        const Step best = NearestStepBySearch(prediction, shift, target);
        if (second != nullptr) *second = best;
        return best;
    }
    const std::int32_t wanted = static_cast<std::int32_t>(target) - base;
    const std::int32_t unclamped = (wanted + (step >> 1)) >> stepBits;  // round half up
    const std::int32_t level = std::clamp(unclamped, -8, 7);
    const auto stepFor = [&](std::int32_t k) {
        const std::int32_t value = WrappingAdd(prediction, k * step);
        return Step{static_cast<unsigned>(k) & 15u, value, SquaredError(target, value)};
    };
    if (second != nullptr) {
        std::int32_t other = wanted >= level * step ? level + 1 : level - 1;
        if (other > 7) other = 6;
        if (other < -8) other = -7;
        *second = stepFor(other);
    }
    Step nearest = stepFor(level);
    nearest.clamped = level != unclamped;
    return nearest;
}

}  // namespace nalodec::adpcm
