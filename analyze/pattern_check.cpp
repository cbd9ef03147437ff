#include "pattern_check.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <functional>
#include <limits>
#include <set>

namespace {

constexpr uint32_t MASK = 0xFFF;

constexpr const char *NAMES[] = {"auto", "ramp", "pn9", "pn23", "checkerboard", "toggle",
                                 "midscale", "posfs", "negfs", "user"};

uint32_t bits_of(double code) { return static_cast<uint32_t>(static_cast<int32_t>(code)) & MASK; }
int code_of(uint32_t bits) { return bits >= 0x800 ? static_cast<int>(bits) - 0x1000 : static_cast<int>(bits); }

// The expected 12 bits of sample i.
using expect_fn = std::function<uint32_t(size_t)>;

pattern_result compare(const std::vector<uint32_t> &u, pattern_kind kind, long long start, bool inverted,
                       const expect_fn &expected)
{
    pattern_result r{};
    r.kind = kind;
    r.start = start;
    r.inverted = inverted;
    r.samples = u.size();
    for (size_t i = 0; i < u.size(); ++i) {
        uint32_t e = expected(i) & MASK, diff = e ^ u[i];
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
struct fit_score {
    int    positions;
    size_t bits;
    bool operator<(const fit_score &o) const { return positions != o.positions ? positions < o.positions : bits < o.bits; }
};

constexpr fit_score WORST = {PATTERN_BITS + 1, 0};

fit_score score(const std::vector<uint32_t> &u, const expect_fn &expected)
{
    uint32_t any = 0;
    size_t bits = 0;
    for (size_t i = 0; i < u.size(); ++i) {
        uint32_t diff = (expected(i) & MASK) ^ u[i];
        any |= diff;
        bits += static_cast<size_t>(std::popcount(diff));
    }
    return fit_score{std::popcount(any), bits};
}

// A cycle of values, at the phase that fits best.
pattern_result check_cycle(const std::vector<uint32_t> &u, pattern_kind kind, const std::vector<uint32_t> &cycle)
{
    size_t best_phase = 0;
    fit_score best = WORST;
    for (size_t ph = 0; ph < cycle.size(); ++ph) {
        fit_score e = score(u, [&](size_t i) { return cycle[(i + ph) % cycle.size()]; });
        if (e < best) {
            best = e;
            best_phase = ph;
        }
    }
    return compare(u, kind, static_cast<long long>(best_phase), false,
                   [&](size_t i) { return cycle[(i + best_phase) % cycle.size()]; });
}

// A ramp, +1 a sample modulo 2^12: every start tried (a wrong bit can
// leave the right one without a single sample that agrees).
pattern_result check_ramp(const std::vector<uint32_t> &u)
{
    uint32_t start = 0;
    fit_score best = WORST;
    for (uint32_t c = 0; c <= MASK; ++c) {
        fit_score e = score(u, [&](size_t i) { return static_cast<uint32_t>(c + i); });
        if (e < best) {
            best = e;
            start = c;
        }
    }
    return compare(u, PATTERN_RAMP, start, false, [&](size_t i) { return static_cast<uint32_t>(start + i); });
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

// Where the `order` bits at the head of `bits` sit in the sequence from all ones.
long long pn_position(const pn_sequence &pn, const std::vector<uint8_t> &head)
{
    uint32_t want = 0, state = 0, mask = (1u << pn.order) - 1;
    for (int i = 0; i < pn.order; ++i)
        want = want << 1 | head[static_cast<size_t>(i)];
    state = mask;  // the window s[t .. t + order - 1], s[t] the most significant
    for (uint32_t t = 0; t < pn.period; ++t) {
        if (state == want)
            return t;
        uint32_t next = ((state >> (pn.order - 1)) ^ (state >> (pn.tap - 1))) & 1;
        state = ((state << 1) | next) & mask;
    }
    return -1;
}

// PN9: every start and both polarities tried; the fewest errors wins.
pattern_result check_pn9(const std::vector<uint32_t> &u)
{
    std::vector<uint8_t> s = pn_from_ones(PN9, PN9.period + PATTERN_BITS);
    std::vector<uint32_t> word(PN9.period);
    for (uint32_t p = 0; p < PN9.period; ++p)
        word[p] = word_at(s, p);
    fit_score best = WORST;
    uint32_t best_start = 0;
    bool best_inv = false;
    for (int inv = 0; inv < 2; ++inv)
        for (uint32_t p = 0; p < PN9.period; ++p) {
            uint32_t flip = inv ? MASK : 0;
            fit_score e = score(u, [&](size_t i) { return word[(p + 12 * i) % PN9.period] ^ flip; });
            if (e < best) {
                best = e;
                best_start = p;
                best_inv = inv != 0;
            }
        }
    uint32_t flip = best_inv ? MASK : 0;
    return compare(u, PATTERN_PN9, best_start, best_inv,
                   [&](size_t i) { return word[(best_start + 12 * i) % PN9.period] ^ flip; });
}

// PN23: too long to try every start. Candidates come from the first bits of
// pairs of samples spread over the capture (one of them with a bit inverted
// throughout, or both polarities), each followed through the whole capture;
// the fewest errors wins, so a wrong bit in some samples misleads no one.
pattern_result check_pn23(const std::vector<uint32_t> &u)
{
    size_t n = u.size(), nbits = n * PATTERN_BITS + PATTERN_BITS;
    std::set<std::vector<uint8_t>> tried;
    std::vector<uint8_t> best_bits;
    bool best_inv = false;
    fit_score best = WORST;
    size_t pairs = std::min<size_t>(32, n / 2);
    for (size_t k = 0; k < pairs; ++k) {
        size_t i = (n - 2) * k / std::max<size_t>(pairs - 1, 1);
        for (int flip_bit = -1; flip_bit < PATTERN_BITS; ++flip_bit) {
            uint32_t flip = flip_bit < 0 ? 0 : 1u << flip_bit;
            std::vector<uint8_t> head;
            for (size_t j = 0; j < 2; ++j)
                for (int b = PATTERN_BITS - 1; b >= 0; --b)
                    head.push_back(((u[i + j] ^ flip) >> b) & 1);
            head.resize(static_cast<size_t>(PN23.order));
            if (!tried.insert(head).second)
                continue;
            for (int inv = 0; inv < 2; ++inv) {
                // The inverted sequence is the true one's complement: the
                // recurrence runs on the true bits.
                std::vector<uint8_t> h(head);
                for (uint8_t &bit : h)
                    bit ^= static_cast<uint8_t>(inv);
                // Back from sample i to sample 0: s[t - order] = s[t] ^ s[t - tap].
                size_t steps = i * PATTERN_BITS;
                std::vector<uint8_t> pre(steps + h.size());
                std::copy(h.begin(), h.end(), pre.begin() + static_cast<long>(steps));
                for (size_t t = steps; t-- > 0;)
                    pre[t] = pre[t + static_cast<size_t>(PN23.order)] ^
                             pre[t + static_cast<size_t>(PN23.order - PN23.tap)];
                std::vector<uint8_t> seq = pn_continue(PN23, pre, nbits);
                uint32_t pol = inv ? MASK : 0;
                fit_score e = score(u, [&](size_t r) { return word_at(seq, r * PATTERN_BITS) ^ pol; });
                if (e < best) {
                    best = e;
                    best_bits = seq;
                    best_inv = inv != 0;
                }
            }
        }
        if (best.positions <= 2)
            break;  // a fault of one or two bits, or none, found
    }
    if (best_bits.empty())
        return compare(u, PATTERN_PN23, -1, false, [](size_t) { return 0u; });  // too short to align
    long long start = pn_position(PN23, best_bits);
    uint32_t pol = best_inv ? MASK : 0;
    return compare(u, PATTERN_PN23, start, best_inv,
                   [&](size_t r) { return word_at(best_bits, r * PATTERN_BITS) ^ pol; });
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
