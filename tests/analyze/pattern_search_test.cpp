// The pattern check's alignment search against an exhaustive one written
// here: every start of a ramp, PN9 and a cycle scored over the whole
// capture by the documented rule (the fewest bit positions ever wrong, then
// the fewest wrong bits, the first start in order on a tie), on captures
// that are exact, faulty in one or several bits, sprinkled with wrong bits,
// or noise. PN23, too long to search exhaustively, is checked at known
// starts across its whole period (its first and last windows, and either
// side of multiples of 2897), exact and with faults.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "pattern_check.h"

namespace {

// The maximal-length sequence x^order + x^tap + 1 from all ones, n bits.
std::vector<uint8_t> pn_bits(int order, int tap, size_t n)
{
    std::vector<uint8_t> s(static_cast<size_t>(order), 1);
    while (s.size() < n)
        s.push_back(s[s.size() - static_cast<size_t>(order)] ^ s[s.size() - static_cast<size_t>(tap)]);
    return s;
}

uint32_t word(const std::vector<uint8_t> &s, size_t at)
{
    uint32_t w = 0;
    for (size_t b = 0; b < 12; ++b)
        w = w << 1 | s[at + b];
    return w;
}

// One alignment: the expected 12 bits of each sample.
struct alignment {
    long long start;
    bool inverted;
    std::vector<uint32_t> expected;
};

struct reference {
    long long start = 0;
    bool inverted = false;
    std::array<size_t, 12> bit_errors{};
    size_t errors = 0;
};

// The exhaustive search: the first alignment with the least (positions, bits).
reference best_of(const std::vector<uint32_t> &u, const std::vector<alignment> &all)
{
    reference best;
    int best_pos = 13;
    size_t best_bits = 0;
    for (const alignment &a : all) {
        reference r{a.start, a.inverted, {}, 0};
        for (size_t i = 0; i < u.size(); ++i) {
            uint32_t diff = (a.expected[i] ^ u[i]) & 0xFFF;
            r.errors += diff != 0;
            for (size_t b = 0; b < 12; ++b)
                r.bit_errors[b] += (diff >> b) & 1;
        }
        int pos = 0;
        size_t bits = 0;
        for (size_t n : r.bit_errors) {
            pos += n > 0;
            bits += n;
        }
        if (pos < best_pos || (pos == best_pos && bits < best_bits)) {
            best = r;
            best_pos = pos;
            best_bits = bits;
        }
    }
    return best;
}

std::vector<alignment> ramp_alignments(size_t n)
{
    std::vector<alignment> all;
    for (uint32_t c = 0; c < 4096; ++c) {
        alignment a{c, false, std::vector<uint32_t>(n)};
        for (size_t i = 0; i < n; ++i)
            a.expected[i] = (c + static_cast<uint32_t>(i)) & 0xFFF;
        all.push_back(std::move(a));
    }
    return all;
}

std::vector<alignment> pn9_alignments(size_t n)
{
    std::vector<uint8_t> s = pn_bits(9, 5, 511 + 12);
    std::vector<alignment> all;
    for (int inv = 0; inv < 2; ++inv)
        for (size_t p = 0; p < 511; ++p) {
            alignment a{static_cast<long long>(p), inv != 0, std::vector<uint32_t>(n)};
            for (size_t i = 0; i < n; ++i)
                a.expected[i] = word(s, (p + 12 * i) % 511) ^ (inv ? 0xFFFu : 0u);
            all.push_back(std::move(a));
        }
    return all;
}

std::vector<alignment> cycle_alignments(const std::vector<uint32_t> &cycle, size_t n)
{
    std::vector<alignment> all;
    for (size_t ph = 0; ph < cycle.size(); ++ph) {
        alignment a{static_cast<long long>(ph), false, std::vector<uint32_t>(n)};
        for (size_t i = 0; i < n; ++i)
            a.expected[i] = cycle[(i + ph) % cycle.size()];
        all.push_back(std::move(a));
    }
    return all;
}

// What is done to an exact capture.
enum damage { EXACT, STUCK0_7, STUCK1_11_AND_2, SWAP_1_10_INVERT_5, SPRINKLED, NOISE };

std::vector<uint32_t> damaged(std::vector<uint32_t> u, damage d, std::mt19937 &rng)
{
    for (uint32_t &v : u) {
        switch (d) {
        case STUCK0_7: v &= ~(1u << 7); break;
        case STUCK1_11_AND_2: v |= 1u << 11 | 1u << 2; break;
        case SWAP_1_10_INVERT_5:
            v = (v & ~0x402u) | ((v >> 1) & 1) << 10 | ((v >> 10) & 1) << 1;
            v ^= 1u << 5;
            break;
        case NOISE: v = rng() & 0xFFF; break;
        default: break;
        }
    }
    if (d == SPRINKLED)
        for (int k = 0; k < 40; ++k)
            u[rng() % u.size()] ^= 1u << (rng() % 12);
    return u;
}

std::vector<double> codes(const std::vector<uint32_t> &u)
{
    std::vector<double> out;
    for (uint32_t v : u)
        out.push_back(v >= 2048 ? static_cast<double>(v) - 4096 : static_cast<double>(v));
    return out;
}

void expect_same(const pattern_result &r, const reference &want, pattern_kind kind)
{
    EXPECT_EQ(r.kind, kind);
    EXPECT_EQ(r.start, want.start);
    EXPECT_EQ(r.inverted, want.inverted);
    EXPECT_EQ(r.errors, want.errors);
    EXPECT_EQ(r.bit_errors, want.bit_errors);
}

TEST(PatternSearch, RampPn9AndCyclesAsTheExhaustiveSearch)
{
    std::mt19937 rng(11);
    const std::vector<uint32_t> user = {0xAAA, 0x555, 0x007, 0xFF8, 0x123};
    const struct {
        pattern_kind kind;
        std::vector<alignment> (*all)(size_t);
    } searches[] = {{PATTERN_RAMP, ramp_alignments}, {PATTERN_PN9, pn9_alignments}, {PATTERN_USER, nullptr}};
    for (size_t n : {64, 777}) {
        for (const auto &s : searches) {
            std::vector<alignment> all = s.all ? s.all(n) : cycle_alignments(user, n);
            for (damage d : {EXACT, STUCK0_7, STUCK1_11_AND_2, SWAP_1_10_INVERT_5, SPRINKLED, NOISE}) {
                SCOPED_TRACE(testing::Message() << pattern_name(s.kind) << " n " << n << " damage " << d);
                const alignment &truth = all[rng() % all.size()];
                std::vector<uint32_t> u = damaged(truth.expected, d, rng);
                pattern_expect e{s.kind, {}};
                for (uint32_t v : user)
                    e.user.push_back(v >= 2048 ? static_cast<int>(v) - 4096 : static_cast<int>(v));
                expect_same(check_pattern(codes(u), e), best_of(u, all), s.kind);
            }
        }
    }
}

// Ties: a constant capture fits many starts equally well; the first of
// the best in order (starts up, the true polarity first) is the one
// reported, as the exhaustive search reports it.
TEST(PatternSearch, TiesGoToTheFirstStart)
{
    for (uint32_t v : {0x000u, 0xFFFu, 0x800u}) {
        std::vector<uint32_t> u(100, v);
        SCOPED_TRACE(v);
        expect_same(check_pattern(codes(u), {PATTERN_PN9, {}}), best_of(u, pn9_alignments(100)), PATTERN_PN9);
        expect_same(check_pattern(codes(u), {PATTERN_RAMP, {}}), best_of(u, ramp_alignments(100)), PATTERN_RAMP);
    }
}

TEST(PatternSearch, Pn23StartsOverTheWholePeriod)
{
    constexpr size_t PERIOD = 8388607, N = 200;
    std::vector<uint8_t> s = pn_bits(23, 18, PERIOD + 12 * N);
    const size_t starts[] = {0, 1, 2896, 2897, 2898, 2897 * 1000 - 1, 2897 * 2895 + 5, PERIOD - 23, PERIOD - 1};
    for (size_t start : starts) {
        for (bool inverted : {false, true}) {
            for (int stuck : {-1, 0, 9}) {
                SCOPED_TRACE(testing::Message() << start << (inverted ? " inverted" : "") << " stuck " << stuck);
                std::vector<uint32_t> u(N);
                std::array<size_t, 12> bits{};
                for (size_t i = 0; i < N; ++i) {
                    uint32_t w = word(s, start + 12 * i) ^ (inverted ? 0xFFFu : 0u);
                    u[i] = stuck < 0 ? w : w & ~(1u << stuck);
                    bits[static_cast<size_t>(std::max(stuck, 0))] += u[i] != w;
                }
                pattern_result r = check_pattern(codes(u), {PATTERN_PN23, {}});
                EXPECT_EQ(r.start, static_cast<long long>(start));
                EXPECT_EQ(r.inverted, inverted);
                EXPECT_EQ(r.bit_errors, bits);
            }
        }
    }
}

}  // namespace
