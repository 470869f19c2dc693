// Exact a * b / c on 64-bit values through a 128-bit product, for the engine's time and
// block mappings over long looped streams. Written out because i686 has no 128-bit type.
#pragma once

#include <cstdint>

namespace engine {

inline constexpr std::uint64_t MULDIV_SATURATED = UINT64_MAX;

// floor(a * b / c); MULDIV_SATURATED when the quotient does not fit in 64 bits or c is 0.
constexpr std::uint64_t MulDivFloor(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    if (c == 0) return MULDIV_SATURATED;

    // The product as high:low from four 32-bit partial products.
    const std::uint64_t aLow = a & 0xFFFFFFFFu, aHigh = a >> 32;
    const std::uint64_t bLow = b & 0xFFFFFFFFu, bHigh = b >> 32;
    const std::uint64_t lowLow = aLow * bLow;
    const std::uint64_t highLow = aHigh * bLow;
    const std::uint64_t lowHigh = aLow * bHigh;
    const std::uint64_t highHigh = aHigh * bHigh;
    const std::uint64_t middle = (lowLow >> 32) + (highLow & 0xFFFFFFFFu) + (lowHigh & 0xFFFFFFFFu);
    const std::uint64_t low = (middle << 32) | (lowLow & 0xFFFFFFFFu);
    const std::uint64_t high = highHigh + (highLow >> 32) + (lowHigh >> 32) + (middle >> 32);

    if (high >= c) return MULDIV_SATURATED;  // the quotient would need more than 64 bits

    // Long division of high:low by c, one bit at a time; the remainder stays below c.
    std::uint64_t remainder = high;
    std::uint64_t quotient = 0;
    for (int bit = 63; bit >= 0; --bit) {
        const bool carry = (remainder >> 63) != 0;
        remainder = (remainder << 1) | ((low >> bit) & 1u);
        quotient <<= 1;
        if (carry || remainder >= c) {
            remainder -= c;  // wraps back into range when the shift carried out
            quotient |= 1u;
        }
    }
    return quotient;
}

}  // namespace engine
