/*
 * Sums the squares of the originals and of the coding errors, and turns their ratio into decibels
 * on request.
 */
#include "tools/encoder/SignalToNoise.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nalodec {

void SignalToNoise::Add(std::span<const std::int16_t> original, std::span<const std::int16_t> coded) {
    const std::size_t count = std::min(original.size(), coded.size());
    for (std::size_t i = 0; i < count; ++i) {
        const double reference = original[i];
        const double error = reference - coded[i];
        m_Signal += reference * reference;
        m_Noise += error * error;
    }
}

double SignalToNoise::Db() const {
    // Noise is tested first, so silence coded exactly, or no samples at all, never divides zero by
    // zero.
    if (m_Noise == 0) return std::numeric_limits<double>::infinity();
    if (m_Signal == 0) return -std::numeric_limits<double>::infinity();
    return 10.0 * std::log10(m_Signal / m_Noise);
}

}  // namespace nalodec
