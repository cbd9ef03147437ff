#include "pattern_adapter.h"

#include <cmath>
#include <sstream>

#include "capture_report.h"

data_path_check check_data_path(const std::vector<double> &codes, const test_pattern &p)
{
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

namespace {

// The one line a measurement says of a diagnosis: its first fault, with the
// device, kind and reason; a card with no first fault says so as the text's
// verdict does.
std::string diagnosis_summary(const diagnosis &d, const std::string &text)
{
    nlohmann::json j = diagnosis_json(d);
    const nlohmann::json &f = j["first_fault"];
    if (f.is_object())
        return "first fault: " + f["stage"].get<std::string>() + " (" + f["device"].get<std::string>() + "), " +
               f["kind"].get<std::string>() + ": " + f["reason"].get<std::string>();
    // the verdict: the text's last line
    size_t end = text.find_last_not_of('\n');
    size_t at  = text.rfind('\n', end);
    return text.substr(at == std::string::npos ? 0 : at + 1, end == std::string::npos ? 0 : end - at);
}

}  // namespace

card_diagnosis diagnose_card(const std::vector<std::pair<std::string, std::string>> &outputs, bool external)
{
    diagnose_input in;
    for (const auto &[name, text] : outputs) {
        std::istringstream s(text);
        read_diagnose_input(s, name, in);
    }
    diagnosis d = diagnose(in, external);
    std::string text = diagnosis_text(d);
    return {d.healthy, text, diagnosis_summary(d, text)};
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
