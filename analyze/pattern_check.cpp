#include "pattern_check.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <limits>
#include <set>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t MASK = 0xFFF;

constexpr const char *NAMES[] = {"auto", "ramp", "pn9", "pn23", "checkerboard", "toggle",
                                 "midscale", "posfs", "negfs", "user"};

uint32_t bits_of(double code) { return static_cast<uint32_t>(static_cast<int32_t>(code)) & MASK; }
int code_of(uint32_t bits) { return bits >= 0x800 ? static_cast<int>(bits) - 0x1000 : static_cast<int>(bits); }

// The capture against the expected 12 bits of each sample (expected[i] for
// sample i), at the alignment chosen.
pattern_result compare(const std::vector<uint32_t> &u, pattern_kind kind, long long start, bool inverted,
                       const std::vector<uint32_t> &expected)
{
    pattern_result r{};
    r.kind = kind;
    r.start = start;
    r.inverted = inverted;
    r.samples = u.size();
    for (size_t i = 0; i < u.size(); ++i) {
        uint32_t e = expected[i] & MASK, diff = e ^ u[i];
        if (diff == 0)
            continue;
        if (r.errors++ == 0) {
            r.has_error = true;
            r.first_error = pattern_error{i, code_of(e), code_of(u[i])};
        }
        for (int b = 0; b < PATTERN_BITS; ++b)
            r.bit_errors[static_cast<size_t>(b)] += (diff >> b) & 1;
    }
    return r;
}

// How well an alignment fits: first the bits of the sample that are ever
// wrong, then the wrong bits. A bit fault spoils one bit (a swap two) at the
// right alignment and many at any other, however few samples it spoils there.
// Every search below keeps the first alignment, in its order, with the least
// fit_score: a later one replaces it only if strictly better.
struct fit_score {
    int    positions;
    size_t bits;
    bool operator<(const fit_score &o) const { return positions != o.positions ? positions < o.positions : bits < o.bits; }
};

constexpr fit_score WORST = {PATTERN_BITS + 1, 0};

// The set bits of every 12-bit value: a difference's wrong bits in one load.
constexpr std::array<uint8_t, MASK + 1> WRONG_BITS = [] {
    std::array<uint8_t, MASK + 1> t{};
    for (uint32_t v = 0; v <= MASK; ++v)
        t[v] = static_cast<uint8_t>(std::popcount(v));
    return t;
}();

// An alignment's running fit, sample by sample. Both parts only grow, so
// once the fit so far is no better than the best alignment's, this one
// cannot replace it and its scoring stops (the fewest wrong bits stay exact).
struct fit_tally {
    uint32_t any = 0;
    int      positions = 0;  // of any
    size_t   bits = 0;

    fit_score fit() const { return fit_score{positions, bits}; }
    // false once the alignment can no longer beat `bound`.
    bool add(uint32_t expected, uint32_t got, const fit_score &bound)
    {
        uint32_t diff = (expected & MASK) ^ got;
        if (diff == 0)
            return true;
        if ((any | diff) != any) {
            any |= diff;
            positions = std::popcount(any);
        }
        bits += WRONG_BITS[diff];
        return fit() < bound;
    }
};

// The first of the fits with the least score (its index).
size_t first_best(const std::vector<fit_score> &fits)
{
    size_t best = 0;
    for (size_t k = 1; k < fits.size(); ++k)
        if (fits[k] < fits[best])
            best = k;
    return best;
}

// The wrong bits, per bit, of every alignment become a fit each.
void add_bit_counts(std::vector<uint32_t> &any, std::vector<size_t> &bits, size_t at, int bit, long long wrong)
{
    if (wrong == 0)
        return;
    any[at] |= 1u << bit;
    bits[at] += static_cast<size_t>(wrong);
}

std::vector<fit_score> fits_of(const std::vector<uint32_t> &any, const std::vector<size_t> &bits)
{
    std::vector<fit_score> fits(any.size());
    for (size_t k = 0; k < any.size(); ++k)
        fits[k] = fit_score{std::popcount(any[k]), bits[k]};
    return fits;
}

// A cycle of values, at the phase that fits best (phases in order, each
// scored until it can no longer win).
pattern_result check_cycle(const std::vector<uint32_t> &u, pattern_kind kind, const std::vector<uint32_t> &cycle)
{
    size_t best_phase = 0, len = cycle.size();
    fit_score best = WORST;
    for (size_t ph = 0; ph < len; ++ph) {
        fit_tally t;
        bool open = true;
        for (size_t i = 0, k = ph; open && i < u.size(); ++i, k = k + 1 == len ? 0 : k + 1)
            open = t.add(cycle[k], u[i], best);
        if (open && t.fit() < best) {
            best = t.fit();
            best_phase = ph;
        }
    }
    std::vector<uint32_t> expected(u.size());
    for (size_t i = 0; i < u.size(); ++i)
        expected[i] = cycle[(i + best_phase) % len];
    return compare(u, kind, static_cast<long long>(best_phase), false, expected);
}

// A ramp, +1 a sample modulo 2^12: every start c weighed (a wrong bit can
// leave the right one without a single sample that agrees), all at once.
// Bit b of c + i is a square wave of period P = 2^(b+1) in c + i, so bit b's
// wrong samples depend on c mod P only: the samples are counted by i mod P
// and bit value, and a start's count is the ones plus, over the half of the
// residues where it expects a one, zeros minus ones: a window of P/2 slid
// over the residues' prefix sums.
pattern_result check_ramp(const std::vector<uint32_t> &u)
{
    constexpr size_t STARTS = MASK + 1;
    std::vector<uint32_t> any(STARTS, 0);
    std::vector<size_t> bits(STARTS, 0);
    std::vector<long long> excess, prefix;  // per residue: zeros - ones, and its running sum over two periods
    for (int b = 0; b < PATTERN_BITS; ++b) {
        size_t period = size_t{2} << b, half = period / 2;
        excess.assign(period, 0);
        long long ones = 0;
        for (size_t i = 0; i < u.size(); ++i) {
            bool one = (u[i] >> b) & 1;
            excess[i & (period - 1)] += one ? -1 : 1;
            ones += one;
        }
        prefix.assign(2 * period + 1, 0);
        for (size_t k = 0; k < 2 * period; ++k)
            prefix[k + 1] = prefix[k] + excess[k & (period - 1)];
        for (size_t c = 0; c < STARTS; ++c) {
            // Residues r with (c + r) mod P in the upper half: from (P/2 - c) mod P, P/2 of them.
            size_t from = (period + half - (c & (period - 1))) & (period - 1);
            add_bit_counts(any, bits, c, b, ones + prefix[from + half] - prefix[from]);
        }
    }
    uint32_t start = static_cast<uint32_t>(first_best(fits_of(any, bits)));
    std::vector<uint32_t> expected(u.size());
    for (size_t i = 0; i < u.size(); ++i)
        expected[i] = static_cast<uint32_t>(start + i);
    return compare(u, PATTERN_RAMP, start, false, expected);
}

// ---- PN sequences ----------------------------------------------------------

// A maximal-length sequence s[t] = s[t - order] ^ s[t - tap] (polynomial
// x^order + x^tap + 1), generated from all ones, taken 12 bits a sample,
// the first bit the most significant.
struct pn_sequence {
    int order, tap;
    uint32_t period;
};

constexpr pn_sequence PN9 = {9, 5, 511};
constexpr pn_sequence PN23 = {23, 18, 8388607};

// The bits continuing from the first `order` of them.
std::vector<uint8_t> pn_continue(const pn_sequence &pn, const std::vector<uint8_t> &head, size_t count)
{
    std::vector<uint8_t> s(head.begin(), head.begin() + pn.order);
    s.reserve(count);
    while (s.size() < count)
        s.push_back(s[s.size() - static_cast<size_t>(pn.order)] ^ s[s.size() - static_cast<size_t>(pn.tap)]);
    return s;
}

std::vector<uint8_t> pn_from_ones(const pn_sequence &pn, size_t count)
{
    return pn_continue(pn, std::vector<uint8_t>(static_cast<size_t>(pn.order), 1), count);
}

uint32_t word_at(const std::vector<uint8_t> &s, size_t pos)
{
    uint32_t w = 0;
    for (int b = 0; b < PATTERN_BITS; ++b)
        w = w << 1 | s[pos + static_cast<size_t>(b)];
    return w;
}

// PN9: every start p and both polarities weighed, all at once. Bit 11 - j of
// the sample i expected at start p is s[(p + 12 i + j) mod 511]: bit j's
// samples are counted by (12 i + j) mod 511 and bit value, and a start's
// wrong count is the ones plus, over the residues r where s[p + r] is one,
// zeros minus ones (the inverted sequence: the samples less that).
pattern_result check_pn9(const std::vector<uint32_t> &u)
{
    constexpr size_t P = PN9.period, LANES = P + 1;  // one residue more, always 0: whole lanes
    std::vector<uint8_t> s = pn_from_ones(PN9, P + PATTERN_BITS);
    std::vector<int32_t> ones_mask(P + LANES);  // s[k mod 511] as all ones or 0
    for (size_t k = 0; k < ones_mask.size(); ++k)
        ones_mask[k] = -static_cast<int32_t>(s[k % P]);
    std::vector<uint32_t> any(2 * P, 0);  // starts 0 to 510, then the same inverted
    std::vector<size_t> bits(2 * P, 0);
    std::vector<int32_t> excess(LANES);
    for (size_t j = 0; j < PATTERN_BITS; ++j) {
        int bit = PATTERN_BITS - 1 - static_cast<int>(j);
        std::fill(excess.begin(), excess.end(), 0);
        long long ones = 0;
        for (size_t i = 0, r = j; i < u.size(); ++i, r = (r + PATTERN_BITS) % P) {
            bool one = (u[i] >> bit) & 1;
            excess[r] += one ? -1 : 1;
            ones += one;
        }
        for (size_t p = 0; p < P; ++p) {
            int32_t sum = 0;
            for (size_t r = 0; r < LANES; ++r)
                sum += ones_mask[p + r] & excess[r];
            long long wrong = ones + sum;
            add_bit_counts(any, bits, p, bit, wrong);
            add_bit_counts(any, bits, P + p, bit, static_cast<long long>(u.size()) - wrong);
        }
    }
    size_t best = first_best(fits_of(any, bits));
    uint32_t start = static_cast<uint32_t>(best % P), flip = best >= P ? MASK : 0;
    std::vector<uint32_t> expected(u.size());
    for (size_t i = 0, q = start; i < u.size(); ++i, q = (q + PATTERN_BITS) % P)
        expected[i] = word_at(s, q) ^ flip;
    return compare(u, PATTERN_PN9, start, best >= P, expected);
}

// PN23's window of 23 bits, s[t] the most significant: s[t .. t + 22].
// From it the sample starting at bit t is its top 12 bits.
constexpr uint32_t PN23_MASK = (1u << PN23.order) - 1;

uint32_t pn23_word(uint32_t w) { return w >> (PN23.order - PATTERN_BITS); }

// The window one bit on: s[t + 23] = s[t] ^ s[t + 5].
uint32_t pn23_step(uint32_t w)
{
    uint32_t next = ((w >> (PN23.order - 1)) ^ (w >> (PN23.tap - 1))) & 1;
    return ((w << 1) | next) & PN23_MASK;
}

// The window a sample on: the 12 new bits s[t + 23 .. t + 34] are
// s[t .. t + 11] ^ s[t + 5 .. t + 16], all inside the window.
uint32_t pn23_next_sample(uint32_t w)
{
    uint32_t next = (pn23_word(w) ^ (w >> (PN23.tap - PATTERN_BITS))) & MASK;
    return ((w << PATTERN_BITS) | next) & PN23_MASK;
}

// The window k bits back (k up to 5, order - tap): s[t - k .. t - 1] are
// s[t + 23 - k .. t + 22] ^ s[t + 5 - k .. t + 4], all inside the window.
uint32_t pn23_back(uint32_t w, int k)
{
    uint32_t prev = (w ^ (w >> PN23.tap)) & ((1u << k) - 1);
    return (w >> k) | prev << (PN23.order - k);
}

uint32_t pn23_unstep(uint32_t w) { return pn23_back(w, 1); }

uint32_t pn23_prev_sample(uint32_t w) { return pn23_back(pn23_back(pn23_back(w, 5), 5), 2); }

// Where a window sits in the sequence from all ones (-1: nowhere, the
// window of zeros): the first t with that window, by baby steps and giant
// steps. The baby steps are the windows at 0 .. STEP - 1; a giant step
// takes the window STEP bits back (the step is linear: the images of the
// 23 single bits, XORed), so window y after g giant steps found at baby
// step b is the window at t = g STEP + b.
long long pn23_position(uint32_t want)
{
    constexpr uint32_t STEP = 2897;  // STEP^2 >= the period
    struct tables {
        std::vector<std::pair<uint32_t, uint32_t>> baby;  // (window, t), sorted
        std::array<uint32_t, PN23.order> back{};          // STEP bits back from each single bit
    };
    static const tables tab = [] {
        tables t;
        uint32_t w = PN23_MASK;
        for (uint32_t b = 0; b < STEP; ++b, w = pn23_step(w))
            t.baby.emplace_back(w, b);
        std::sort(t.baby.begin(), t.baby.end());
        for (int k = 0; k < PN23.order; ++k) {
            uint32_t x = 1u << k;
            for (uint32_t b = 0; b < STEP; ++b)
                x = pn23_unstep(x);
            t.back[static_cast<size_t>(k)] = x;
        }
        return t;
    }();
    uint32_t y = want;
    for (uint32_t g = 0; g < STEP; ++g) {
        auto it = std::lower_bound(tab.baby.begin(), tab.baby.end(), std::make_pair(y, uint32_t{0}));
        if (it != tab.baby.end() && it->first == y) {
            long long t = static_cast<long long>(g) * STEP + it->second;
            return t < PN23.period ? t : -1;
        }
        uint32_t next = 0;
        for (int k = 0; k < PN23.order; ++k)
            if ((y >> k) & 1)
                next ^= tab.back[static_cast<size_t>(k)];
        y = next;
    }
    return -1;
}

// One PN23 candidate: the true sequence's window `head` at sample i, the
// samples as it (pol: all bits inverted) expects them, from sample i on and
// then back to sample 0, scored until it can no longer beat `bound`.
struct pn23_fit {
    bool      open;   // scored to the end: fit is the whole capture's
    fit_score fit;
    uint32_t  first;  // the window at sample 0 (when open)
};

pn23_fit score_pn23(const std::vector<uint32_t> &u, size_t i, uint32_t head, uint32_t pol, const fit_score &bound)
{
    fit_tally t;
    uint32_t w = head;
    for (size_t r = i; r < u.size(); ++r, w = pn23_next_sample(w))
        if (!t.add(pn23_word(w) ^ pol, u[r], bound))
            return pn23_fit{false, t.fit(), 0};
    w = head;
    for (size_t r = i; r-- > 0;) {
        w = pn23_prev_sample(w);
        if (!t.add(pn23_word(w) ^ pol, u[r], bound))
            return pn23_fit{false, t.fit(), 0};
    }
    return pn23_fit{true, t.fit(), w};
}

// PN23: too long to try every start. Candidates come from the first bits of
// pairs of samples spread over the capture (one of them with a bit inverted
// throughout, or both polarities), each followed through the whole capture;
// the fewest errors wins, so a wrong bit in some samples misleads no one.
pattern_result check_pn23(const std::vector<uint32_t> &u)
{
    size_t n = u.size();
    std::set<uint32_t> tried;
    bool found = false, best_inv = false;
    uint32_t best_first = 0;
    fit_score best = WORST;
    size_t pairs = std::min<size_t>(32, n / 2);
    for (size_t k = 0; k < pairs; ++k) {
        size_t i = (n - 2) * k / std::max<size_t>(pairs - 1, 1);
        for (int flip_bit = -1; flip_bit < PATTERN_BITS; ++flip_bit) {
            uint32_t flip = flip_bit < 0 ? 0 : 1u << flip_bit;
            // The 23 bits from sample i on: its 12, then the top 11 of the next.
            uint32_t head = ((u[i] ^ flip) << (PN23.order - PATTERN_BITS)) | ((u[i + 1] ^ flip) >> 1);
            if (!tried.insert(head).second)
                continue;
            for (int inv = 0; inv < 2; ++inv) {
                // The inverted sequence is the true one's complement: the
                // recurrence runs on the true bits.
                uint32_t pol = inv ? MASK : 0;
                pn23_fit e = score_pn23(u, i, inv ? head ^ PN23_MASK : head, pol, best);
                if (e.open && e.fit < best) {
                    best = e.fit;
                    best_first = e.first;
                    best_inv = inv != 0;
                    found = true;
                }
            }
        }
        if (best.positions <= 2)
            break;  // a fault of one or two bits, or none, found
    }
    if (!found)
        return compare(u, PATTERN_PN23, -1, false, std::vector<uint32_t>(n, 0));  // too short to align
    uint32_t pol = best_inv ? MASK : 0;
    std::vector<uint32_t> expected(n);
    uint32_t w = best_first;
    for (size_t r = 0; r < n; ++r, w = pn23_next_sample(w))
        expected[r] = pn23_word(w) ^ pol;
    return compare(u, PATTERN_PN23, pn23_position(best_first), best_inv, expected);
}

pattern_result check_kind(const std::vector<uint32_t> &u, const pattern_expect &expect, pattern_kind kind)
{
    switch (kind) {
    case PATTERN_RAMP:
        return check_ramp(u);
    case PATTERN_PN9:
        return check_pn9(u);
    case PATTERN_PN23:
        return check_pn23(u);
    case PATTERN_CHECKERBOARD:
        return check_cycle(u, kind, {0xAAA, 0x555});
    case PATTERN_TOGGLE:
        return check_cycle(u, kind, {0xFFF, 0x000});
    case PATTERN_MIDSCALE:
        return check_cycle(u, kind, {0x000});
    case PATTERN_POSFS:
        return check_cycle(u, kind, {0x7FF});
    case PATTERN_NEGFS:
        return check_cycle(u, kind, {0x800});
    default: {
        std::vector<uint32_t> cycle;
        for (int v : expect.user)
            cycle.push_back(static_cast<uint32_t>(v) & MASK);
        return check_cycle(u, PATTERN_USER, cycle);
    }
    }
}

}  // namespace

const char *pattern_name(pattern_kind k) { return NAMES[k]; }

bool parse_pattern(const std::string &text, pattern_expect *out)
{
    pattern_expect e;
    if (text.rfind("user:", 0) == 0) {
        e.kind = PATTERN_USER;
        const char *p = text.data() + 5, *end = text.data() + text.size();
        while (true) {
            int v = 0;
            auto [q, ec] = std::from_chars(p, end, v);
            if (ec != std::errc() || v < -2048 || v > 2047)
                return false;
            e.user.push_back(v);
            if (q == end)
                break;
            if (*q != ',')
                return false;
            p = q + 1;
        }
        *out = e;
        return true;
    }
    for (int k = PATTERN_RAMP; k < PATTERN_USER; ++k)
        if (text == NAMES[k]) {
            e.kind = static_cast<pattern_kind>(k);
            *out = e;
            return true;
        }
    return false;
}

pattern_result check_pattern(const std::vector<double> &samples, const pattern_expect &expect)
{
    std::vector<uint32_t> u(samples.size());
    std::transform(samples.begin(), samples.end(), u.begin(), bits_of);
    if (expect.kind != PATTERN_AUTO)
        return check_kind(u, expect, expect.kind);
    // Recognise: the constant and short patterns first, so that a tie goes
    // to the simplest; PN23 only when nothing else fits.
    pattern_result best{};
    fit_score best_fit = WORST;
    for (pattern_kind k : {PATTERN_MIDSCALE, PATTERN_POSFS, PATTERN_NEGFS, PATTERN_CHECKERBOARD, PATTERN_TOGGLE,
                           PATTERN_RAMP, PATTERN_PN9, PATTERN_PN23}) {
        if (k == PATTERN_PN23 && best_fit.positions <= 2)
            break;  // something else fits but for a bit or two
        pattern_result r = check_kind(u, expect, k);
        int positions = 0;
        size_t bits = 0;
        for (size_t n : r.bit_errors) {
            positions += n > 0;
            bits += n;
        }
        fit_score f{positions, bits};
        if (f < best_fit) {
            best = r;
            best_fit = f;
        }
    }
    return best;
}
