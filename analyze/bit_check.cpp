#include "bit_check.h"

#include <cstdint>

namespace {

constexpr int      CODE_BITS = 12;
constexpr uint32_t CODE_MASK = (1u << CODE_BITS) - 1;
// A half range counts as filled from end to end when codes come within this
// of both its ends (1/16 of the half range).
constexpr int      HALF_END  = 128;

}  // namespace

std::vector<stuck_bit> stuck_bits(const std::vector<double> &codes)
{
    std::vector<stuck_bit> out;
    if (codes.empty())
        return out;
    uint32_t ones = 0, zeros = 0;  // bits seen at 1, at 0
    int lo = 2047, hi = -2048;
    for (double c : codes) {
        int      v = static_cast<int>(c);
        uint32_t u = static_cast<uint32_t>(v) & CODE_MASK;
        ones |= u;
        zeros |= ~u & CODE_MASK;
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
    }
    const uint32_t toggling = ones & zeros;
    // The highest bit that toggles: every bit below it must too (a signal
    // crossing zero, whose sign toggles, moves every bit between -1 and 0).
    int top = -1;
    for (int b = CODE_BITS - 1; b >= 0 && top < 0; --b)
        if ((toggling >> b & 1) != 0)
            top = b;
    // a signal of a few codes says nothing of the bits above them
    if (top < 3 || (top == CODE_BITS - 1 && hi - lo < 16))
        return out;
    for (int b = 0; b < top; ++b)
        if ((toggling >> b & 1) == 0)
            out.push_back({b, static_cast<int>(ones >> b & 1)});
    const int sign = CODE_BITS - 1;
    bool folded = (hi < 0 && lo <= -2048 + HALF_END && hi >= -HALF_END) ||
                  (lo >= 0 && lo <= HALF_END && hi >= 2047 - HALF_END);
    if ((toggling >> sign & 1) == 0 && folded)
        out.push_back({sign, static_cast<int>(ones >> sign & 1)});
    return out;
}
