// Predictor coefficients in units of 1/64, selected by the top nibble of a channel's header
// byte: c0 weighs the most recent value, c1 the one before it. Indices 5 to 15 predict 0.
#pragma once

#include <cstdint>

namespace sound {

struct AdpcmFilter {
    std::uint32_t c0;  // two's complement: products wrap like the format's 32-bit arithmetic
    std::uint32_t c1;
};

inline constexpr AdpcmFilter AdpcmFilterTable[16] = {
    {0, 0},
    {60, 0},
    {115, static_cast<std::uint32_t>(-52)},
    {98, static_cast<std::uint32_t>(-55)},
    {122, static_cast<std::uint32_t>(-60)},
    {0, 0},
    {0, 0},
    {0, 0},
    {0, 0},
    {0, 0},
    {0, 0},
    {0, 0},
    {0, 0},
    {0, 0},
    {0, 0},
    {0, 0},
};

}  // namespace sound
