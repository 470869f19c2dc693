/*
 * Checks that MulDivFloor gives the floor of a * b / c even when the product needs more than 64
 * bits. Fixed operands cover the boundaries, and where the compiler offers a 128-bit type, 20,000
 * generated triples are compared with its arithmetic. A quotient too large for 64 bits and a zero
 * divisor are both expected to give MULDIV_SATURATED.
 */
#include "engine/WideMulDiv.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using engine::MULDIV_SATURATED;
using engine::MulDivFloor;

constexpr std::uint64_t MAX = UINT64_MAX;

// 42 / 4 is 10.5, rounded down; the assertion also requires the function to be usable at compile
// time.
static_assert(MulDivFloor(6, 7, 4) == 10);

TEST(MulDivFloor, ExactWhereTheProductNeedsMoreThan64Bits) {
    const struct {
        std::uint64_t a, b, c, expected;
    } cases[] = {
        {0, 0, 1, 0},
        {0, MAX, 1, 0},
        {1, 1, 1, 1},
        {7, 3, 2, 10},
        {MAX, 1, 1, MAX},
        {MAX, MAX, MAX, MAX},
        {MAX, MAX - 1, MAX, MAX - 1},
        {MAX - 1, MAX, MAX, MAX - 1},
        {1ull << 32, 1ull << 32, 1ull << 1, 1ull << 63},
        {1ull << 63, 4, 8, 1ull << 62},
        {0x3FFFFFFFFFFFFFFFull, 283'783'500, 1'801'800'000'000, 726'340'547'902'313ull},
        {0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFEull, MULDIV_SATURATED},
        {1ull << 32, 1ull << 32, 1, MULDIV_SATURATED},
        {5, 5, 0, MULDIV_SATURATED},
        // The remainder's top bit is set during the division: the shifted value carries out.
        {0x8000000000000001ull, 0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull, 0x8000000000000001ull},
        {0xFFFFFFFF00000001ull, 0x00000001FFFFFFFFull, 0x8000000000000001ull, 0x3FFFFFFF9ull},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MulDivFloor(c.a, c.b, c.c), c.expected) << c.a << " * " << c.b << " / " << c.c;
    }
}

#ifdef __SIZEOF_INT128__
// Wherever the compiler has a 128-bit type, it is the reference.
TEST(MulDivFloor, AgreesWith128BitArithmetic) {
    // The fixed seed repeats the same operands on every run. It must not be 0, because these
    // shifts and XORs would then yield 0 forever.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    const auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int i = 0; i < 20000; ++i) {
        // Mix wide and narrow operands so that both saturated and exact quotients occur.
        const std::uint64_t a = next() >> (next() % 64);
        const std::uint64_t b = next() >> (next() % 64);
        // Setting the lowest bit keeps the divisor from being 0, which the 128-bit division below
        // could not take.
        const std::uint64_t c = (next() >> (next() % 64)) | 1;
        // The cast comes before the multiplication; otherwise the product would wrap at 64 bits.
        const unsigned __int128 q = static_cast<unsigned __int128>(a) * b / c;
        const std::uint64_t expected = q > MAX ? MULDIV_SATURATED : static_cast<std::uint64_t>(q);
        ASSERT_EQ(MulDivFloor(a, b, c), expected) << a << " * " << b << " / " << c;
    }
}
#endif

}  // namespace
