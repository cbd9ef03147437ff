#include "pattern_adapter.h"

#include <bit>
#include <cmath>

#include "capture_report.h"

namespace {

constexpr int      SAMPLE_BITS = 12;
constexpr uint32_t SAMPLE_MASK = 0xFFF;
constexpr int      PN_SEED_TRIES = 64;   // samples at which a PN generator is re-seeded

uint32_t raw(double code) { return static_cast<uint32_t>(static_cast<int32_t>(code)) & SAMPLE_MASK; }

void count(pattern_check &c, uint32_t got, uint32_t want)
{
    uint32_t d = (got ^ want) & SAMPLE_MASK;
    c.bit_errors += static_cast<uint64_t>(std::popcount(d));
    c.bad_bits |= d;
}

// +1 per sample from wherever it started: of the starts many samples agree
// on, the one that leaves the fewest bits wrong (a stuck low bit makes two
// starts equally popular).
pattern_check check_ramp(const std::vector<uint32_t> &u)
{
    std::vector<uint32_t> votes(SAMPLE_MASK + 1, 0);
    for (size_t k = 0; k < u.size(); ++k)
        ++votes[(u[k] - static_cast<uint32_t>(k)) & SAMPLE_MASK];
    uint32_t most = 0;
    for (uint32_t v : votes)
        most = v > most ? v : most;
    pattern_check best;
    bool have = false;
    for (uint32_t start = 0; start <= SAMPLE_MASK; ++start) {
        if (votes[start] == 0 || votes[start] < most / 4)
            continue;
        pattern_check c;
        for (size_t k = 0; k < u.size(); ++k)
            count(c, u[k], (start + static_cast<uint32_t>(k)) & SAMPLE_MASK);
        if (!have || c.bit_errors < best.bit_errors)
            best = c;
        have = true;
    }
    return best;
}

// 0xAAA and 0x555 in turn, in either phase.
pattern_check check_checkerboard(const std::vector<uint32_t> &u)
{
    pattern_check best;
    for (size_t phase = 0; phase < 2; ++phase) {
        pattern_check c;
        for (size_t k = 0; k < u.size(); ++k)
            count(c, u[k], ((k + phase) & 1) == 0 ? 0xAAA : 0x555);
        if (phase == 0 || c.bit_errors < best.bit_errors)
            best = c;
    }
    return best;
}

// A PN sequence of x^order + x^tap + 1, 12 bits per sample, most
// significant first: the stream is regenerated from order bits taken at one
// of several samples (a stuck bit spoils some seeds, not all), forward and
// backward, and the seed whose stream the capture matches best counts.
pattern_check check_pn(const std::vector<uint32_t> &u, int order, int tap)
{
    size_t n = u.size() * SAMPLE_BITS;
    std::vector<uint8_t> got(n);
    for (size_t k = 0; k < u.size(); ++k)
        for (int i = 0; i < SAMPLE_BITS; ++i)
            got[k * SAMPLE_BITS + static_cast<size_t>(i)] = (u[k] >> (SAMPLE_BITS - 1 - i)) & 1;
    pattern_check best;
    bool have = false;
    std::vector<uint8_t> s(n);
    size_t o = static_cast<size_t>(order), t = static_cast<size_t>(tap);
    for (size_t m = 0; m < static_cast<size_t>(PN_SEED_TRIES); ++m) {
        size_t at = m * SAMPLE_BITS;
        if (at + o > n)
            break;
        for (size_t i = at; i < at + o; ++i)
            s[i] = got[i];
        for (size_t i = at + o; i < n; ++i)
            s[i] = s[i - o] ^ s[i - t];
        for (size_t i = at; i-- > 0;)  // s[i + o] = s[i] ^ s[i + o - t]
            s[i] = s[i + o] ^ s[i + o - t];
        pattern_check c;
        for (size_t k = 0; k < u.size(); ++k) {
            uint32_t want = 0;
            for (int i = 0; i < SAMPLE_BITS; ++i)
                want = want << 1 | s[k * SAMPLE_BITS + static_cast<size_t>(i)];
            count(c, u[k], want);
        }
        if (!have || c.bit_errors < best.bit_errors) {
            best = c;
            have = true;
        }
        if (best.bit_errors == 0)
            break;
    }
    return best;
}

}  // namespace

pattern_check check_pattern(const std::vector<double> &codes, const test_pattern &p)
{
    std::vector<uint32_t> u;
    u.reserve(codes.size());
    for (double c : codes)
        u.push_back(raw(c));
    pattern_check c;
    switch (p.mode) {
    case 0xF: c = check_ramp(u); break;
    case 0x6: c = check_pn(u, 9, 5); break;
    case 0x5: c = check_pn(u, 23, 18); break;
    default:  c = check_checkerboard(u); break;
    }
    c.samples = u.size();
    return c;
}

card_diagnosis diagnose(const dump_explanation &e)
{
    std::string f;
    for (int i = 0; i < 2; ++i) {
        const receiver_state &r = e.rx[i];
        std::string core = "JESD204 core " + std::to_string(i);
        if (!r.dumped)
            f += core + " not dumped\n";
        else if (r.in_reset)
            f += core + " in reset\n";
        else if (!r.in_sync)
            f += core + " not in sync (link down)\n";
        if (r.dumped && r.link_errors != 0)
            f += core + " reports link errors\n";
        for (uint32_t lane = 0; r.dumped && lane < 4; ++lane)
            if (r.lane_errors[lane] != 0)
                f += core + " lane " + std::to_string(lane) + " counts errors\n";
    }
    if (!e.diffs.empty())
        f += std::to_string(e.diffs.size()) + " registers differ from bring-up\n";
    return {f.empty(), f.empty() ? "healthy\n" : f};
}

std::vector<averaged_channel> average_captures(const std::vector<capture_analysis> &runs)
{
    std::vector<averaged_channel> out(CAPTURE_CHANNELS);
    std::vector<std::map<std::string, int>> counted(CAPTURE_CHANNELS);
    for (const capture_analysis &a : runs) {
        nlohmann::json j = capture_json(a);
        for (int c = 0; c < CAPTURE_CHANNELS; ++c)
            for (auto &[key, v] : j["channels"][c].items()) {
                if (key == "name" || key == "harmonics")
                    continue;
                double &sum = out[c].value.try_emplace(key, 0.0).first->second;
                if (v.is_number()) {
                    sum += v.get<double>();
                    ++counted[c][key];
                }
                out[c].bound[key] = false;
            }
    }
    for (int c = 0; c < CAPTURE_CHANNELS; ++c)
        for (auto &[key, sum] : out[c].value)
            sum = counted[c][key] == static_cast<int>(runs.size()) && !runs.empty() ? sum / runs.size() : NAN;
    return out;
}
