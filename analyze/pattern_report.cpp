/*
 * Turns finished pattern results into the two forms of output, one block of text or one JSON
 * object. Both functions go through the channels in the order given and recompute nothing, so the
 * counts come straight from each result. A channel's has_error decides in both whether the first
 * wrong sample is shown.
 */
#include "pattern_report.h"

#include <cstdio>

namespace {

// The mask keeps the low 12 bits, so a negative value shows its two's complement code: -1 gives
// "-1 (0xFFF)", -2048 gives "-2048 (0x800)".
std::string code(int v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d (0x%03X)", v, static_cast<unsigned>(v) & 0xFFF);
    return buf;
}

}  // namespace

std::string pattern_text(const std::vector<pattern_channel> &channels, const std::string &name)
{
    std::string out = "Pattern check " + name + ":\n";
    for (const pattern_channel &c : channels) {
        const pattern_result &r = c.result;
        char buf[256];
        std::snprintf(buf, sizeof buf, "%s: %s%s from %lld, %zu samples, %zu errors\n", c.name.c_str(),
                      pattern_name(r.kind), r.inverted ? " inverted" : "", r.start, r.samples, r.errors);
        out += buf;
        if (!r.has_error)
            continue;
        out += "  first error at row " + std::to_string(r.first_error.row) + ": expected " +
               code(r.first_error.expected) + ", got " + code(r.first_error.got) + "\n";
        out += "  bit errors, bit 11 to 0:";
        // Bit 0 is stored first, so counting down prints the most significant bit first.
        for (int b = PATTERN_BITS - 1; b >= 0; --b) {
            out += ' ';
            out += std::to_string(r.bit_errors[static_cast<size_t>(b)]);
        }
        out += "\n";
    }
    return out;
}

nlohmann::json pattern_json(const std::vector<pattern_channel> &channels)
{
    nlohmann::json j;
    // Set as an array up front so that an empty channel list gives [] and not null.
    j["channels"] = nlohmann::json::array();
    for (const pattern_channel &c : channels) {
        const pattern_result &r = c.result;
        nlohmann::json ch;
        ch["name"] = c.name;
        ch["pattern"] = pattern_name(r.kind);
        ch["inverted"] = r.inverted;
        ch["start"] = r.start;
        ch["samples"] = r.samples;
        ch["errors"] = r.errors;
        // The key is present either way, null when no sample differs.
        ch["first_error"] = r.has_error ? nlohmann::json{{"row", r.first_error.row},
                                                         {"expected", r.first_error.expected},
                                                         {"got", r.first_error.got}}
                                        : nlohmann::json(nullptr);
        ch["bit_errors"] = r.bit_errors;
        j["channels"].push_back(ch);
    }
    return j;
}
