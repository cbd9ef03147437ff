#include "pattern_adapter.h"

#include <bit>
#include <cmath>
#include <sstream>

#include "capture_report.h"

namespace {

constexpr uint32_t SAMPLE_MASK = 0xFFF;

// The ramp, aligned here: of the starts many samples agree on, the one that
// leaves the fewest bits wrong. A bit stuck at 0 makes two starts equally
// popular, and the analyser's ramp check, taking the first of them, then
// finds every bit wrong instead of the stuck one.
data_path_check check_ramp(const std::vector<double> &codes)
{
    std::vector<uint32_t> u;
    for (double c : codes)
        u.push_back(static_cast<uint32_t>(static_cast<int32_t>(c)) & SAMPLE_MASK);
    std::vector<uint32_t> votes(SAMPLE_MASK + 1, 0);
    for (size_t k = 0; k < u.size(); ++k)
        ++votes[(u[k] - static_cast<uint32_t>(k)) & SAMPLE_MASK];
    uint32_t most = 0;
    for (uint32_t v : votes)
        most = v > most ? v : most;
    data_path_check best;
    bool have = false;
    for (uint32_t start = 0; start <= SAMPLE_MASK; ++start) {
        if (votes[start] == 0 || votes[start] < most / 4)
            continue;
        data_path_check c;
        for (size_t k = 0; k < u.size(); ++k) {
            uint32_t d = (u[k] ^ (start + static_cast<uint32_t>(k))) & SAMPLE_MASK;
            c.bit_errors += static_cast<uint64_t>(std::popcount(d));
            c.bad_bits |= d;
        }
        if (!have || c.bit_errors < best.bit_errors)
            best = c;
        have = true;
    }
    best.samples = u.size();
    return best;
}

}  // namespace

data_path_check check_data_path(const std::vector<double> &codes, const test_pattern &p)
{
    if (p.kind == PATTERN_RAMP)
        return check_ramp(codes);
    pattern_expect want;
    want.kind = p.kind;
    pattern_result r = check_pattern(codes, want);
    data_path_check c;
    c.samples = r.samples;
    for (int b = 0; b < PATTERN_BITS; ++b) {
        c.bit_errors += r.bit_errors[static_cast<size_t>(b)];
        if (r.bit_errors[static_cast<size_t>(b)] != 0)
            c.bad_bits |= 1u << b;
    }
    return c;
}

card_diagnosis diagnose_card(const std::vector<std::pair<std::string, std::string>> &outputs, bool external)
{
    diagnose_input in;
    for (const auto &[name, text] : outputs) {
        std::istringstream s(text);
        read_diagnose_input(s, name, in);
    }
    diagnosis d = diagnose(in, external);
    std::string text = diagnosis_text(d);
    return {d.healthy, text, text.substr(0, text.find('\n'))};
}

std::vector<averaged_channel> average_captures(const std::vector<capture_data> &caps, double fs_hz,
                                               capture_analysis &analysis)
{
    std::vector<averaged_channel> out(CAPTURE_CHANNELS);
    analysis = analyse_captures(caps, fs_hz);
    nlohmann::json j = capture_json(analysis);
    for (int c = 0; c < CAPTURE_CHANNELS; ++c) {
        const nlohmann::json &ch = j["channels"][static_cast<size_t>(c)];
        for (auto &[key, v] : ch.items()) {
            if (!v.is_number() && !v.is_null())
                continue;
            out[c].value[key] = v.is_number() ? v.get<double>() : NAN;
            // sfdr_dbc is a bound when sfdr_bound says so, thd_dbc when thd_bound does
            auto flag = ch.find(key.substr(0, key.rfind('_')) + "_bound");
            out[c].bound[key] = flag != ch.end() && flag->is_boolean() && flag->get<bool>();
        }
    }
    return out;
}
