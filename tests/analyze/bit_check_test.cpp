// The data-bit check on sines computed here: a bit forced to one level is
// found with that level, a healthy sine and a signal of a few codes give
// nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bit_check.h"

namespace {

std::vector<double> sine(double amplitude, double offset = 0, int n = 4096)
{
    std::vector<double> x(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k)
        x[static_cast<size_t>(k)] = std::lround(offset + amplitude * std::sin(2 * M_PI * 0.01234 * k));
    return x;
}

// A bit of every code held at level, as a wrong bit in the data path does.
std::vector<double> with_bit(std::vector<double> x, int bit, int level)
{
    for (double &v : x) {
        unsigned u = static_cast<unsigned>(static_cast<int>(v)) & 0xFFF;
        u = level ? (u | 1u << bit) : (u & ~(1u << bit));
        v = u >= 0x800 ? static_cast<int>(u) - 0x1000 : static_cast<int>(u);
    }
    return x;
}

TEST(BitCheck, AHeldBitIsFoundWithItsLevel)
{
    const struct {
        int bit, level;
    } CASES[] = {{0, 0}, {2, 1}, {7, 0}, {10, 1}, {11, 0}, {11, 1}};
    for (const auto &c : CASES) {
        SCOPED_TRACE(c.bit);
        std::vector<stuck_bit> s = stuck_bits(with_bit(sine(1820), c.bit, c.level));
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0].bit, c.bit);
        EXPECT_EQ(s[0].level, c.level);
    }
}

TEST(BitCheck, HealthySignalsHoldNoBit)
{
    EXPECT_TRUE(stuck_bits(sine(1820)).empty());
    EXPECT_TRUE(stuck_bits(sine(100)).empty());          // its upper bits are its sign's
    EXPECT_TRUE(stuck_bits(sine(3, 500)).empty());       // a few codes say nothing
    EXPECT_TRUE(stuck_bits(sine(400, 1000)).empty());    // all positive, not filling the half range
    EXPECT_TRUE(stuck_bits(std::vector<double>(4096, 0)).empty());
}

}  // namespace
