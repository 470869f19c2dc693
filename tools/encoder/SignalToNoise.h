// The signal-to-noise ratio of a coding, summed as the samples come, so that a stream of
// any length needs no more than its running totals.
#pragma once

#include <cstdint>
#include <span>

namespace nalodec {

class SignalToNoise {
public:
    // Originals and the samples they were coded as, pairwise.
    void Add(std::span<const std::int16_t> original, std::span<const std::int16_t> coded);
    // In dB; +infinity when every sample came out equal, -infinity for a silent original
    // that did not.
    double Db() const;

private:
    double m_Signal = 0;
    double m_Noise = 0;
};

}  // namespace nalodec
