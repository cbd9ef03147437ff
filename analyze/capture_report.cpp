/*
 * Formats a finished capture_analysis twice: as a fixed-width text table for people and as JSON
 * for programs. The table is driven by arrays of rows, each pairing a label with a function that
 * formats one channel's cell; capture_table prints slices of these arrays and adds the harmonics
 * and warnings itself. Cells are padded to one width, so labels, headings and numbers line up.
 * Both outputs read the same metrics, but the table rounds and marks bounds with "<" or ">", while
 * the JSON keeps the numbers as they are and carries bounds as separate flags.
 */
#include "capture_report.h"

#include <cmath>
#include <cstdio>
#include <iterator>

#include "capture_warnings.h"

namespace {

// A cell of the table; bound prefixes "<" or ">" to the number.
std::string cell(const char *f, double v, const char *bound = "")
{
    char buf[64];
    std::string num;
    // A NaN becomes "-" and drops its bound. It never reaches snprintf, so a caller that passes
    // NAN may give an empty format.
    if (std::isnan(v)) {
        num = "-";
    } else if (std::isinf(v)) {
        num = std::string(bound) + (v > 0 ? "inf" : "-inf");
    } else {
        std::snprintf(buf, sizeof buf, f, v);
        num = std::string(bound) + buf;
    }
    // Right-aligned to 14 characters, the width of the channel headings. Longer text is kept whole
    // and shifts the rest of its line rather than losing digits.
    return std::string(num.size() < 14 ? 14 - num.size() : 0, ' ') + num;
}

// One row of the table: a label and each channel's cell.
struct row {
    const char *label;
    // A plain function pointer, so the lambdas in the tables must not capture anything.
    std::string (*cell)(const channel_metrics &m);
};

// Six decimals resolve 1 Hz: 70000001 Hz prints as 70.000001.
std::string mhz(double hz) { return cell("%.6f", hz / 1e6); }
// Two decimals, used for the figures in bits and in codes as well as for decibels.
std::string dbv(double v, const char *bound = "") { return cell("%.2f", v, bound); }

// The order matters: capture_table cuts this array by index, after 2 and after 9 entries, to put
// the two-tone rows between them. Adding, removing or moving a row above those cuts means changing
// the indices there too.
constexpr row ROWS[] = {
    {"Fundamental MHz", [](const channel_metrics &m) { return mhz(m.fundamental_hz); }},
    {"Fundamental dBFS", [](const channel_metrics &m) { return dbv(m.fundamental_dbfs); }},
    {"SNR dB", [](const channel_metrics &m) { return dbv(m.snr_db); }},
    {"SINAD dB", [](const channel_metrics &m) { return dbv(m.sinad_db); }},
    {"SFDR dBc", [](const channel_metrics &m) { return dbv(m.sfdr_dbc, m.sfdr_bound ? ">" : ""); }},
    {"SFDR spur MHz", [](const channel_metrics &m) { return mhz(m.spur_hz); }},
    {"SFDR spur dBFS", [](const channel_metrics &m) { return dbv(m.spur_dbfs, m.spur_below_noise ? "<" : ""); }},
    {"SFDR spur order",
     [](const channel_metrics &m) { return cell("%.0f", m.spur_order > 0 ? m.spur_order : NAN); }},
    {"THD dBc", [](const channel_metrics &m) { return dbv(m.thd_dbc, m.thd_bound ? "<" : ""); }},
    {"ENOB bits", [](const channel_metrics &m) { return dbv(m.enob_bits); }},
    {"ENOB FS bits", [](const channel_metrics &m) { return dbv(m.enob_fs_bits); }},
    {"SNRFS dB", [](const channel_metrics &m) { return dbv(m.snrfs_db); }},
    {"NSD dBFS/Hz", [](const channel_metrics &m) { return dbv(m.nsd_dbfs_hz); }},
    {"DC codes", [](const channel_metrics &m) { return dbv(m.dc); }},
    {"Clipped samples", [](const channel_metrics &m) { return cell("%.0f", static_cast<double>(m.clipped_samples)); }},
};

// Rows shown when a channel carries two tones.
constexpr row TWO_TONE_ROWS[] = {
    {"Second tone MHz", [](const channel_metrics &m) { return mhz(m.tone2_hz); }},
    {"Second tone dBFS", [](const channel_metrics &m) { return dbv(m.tone2_dbfs); }},
    {"IMD2 dBc", [](const channel_metrics &m) { return dbv(m.imd2_dbc); }},
    {"IMD3 dBc", [](const channel_metrics &m) { return dbv(m.imd3_dbc); }},
};

// Searched by order rather than indexed, because harmonics may be missing from the list. The
// pointer refers into m and lasts only as long as its harmonics vector is unchanged; nullptr means
// the order is absent.
const component *find_harmonic(const channel_metrics &m, int order)
{
    for (const component &h : m.harmonics)
        if (h.order == order)
            return &h;
    return nullptr;
}

// Pads to 18 characters without cutting, so a longer label pushes its row's cells to the right.
std::string label(const char *text)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%-18s", text);
    return buf;
}

// Prints the half-open range from first up to but not including last, one line for each row, so
// neighbouring slices can share a boundary.
std::string rows_of(const capture_analysis &a, const row *first, const row *last)
{
    std::string out;
    for (const row *r = first; r != last; ++r) {
        out += label(r->label);
        for (const channel_metrics &m : a.ch)
            out += r->cell(m);
        out += "\n";
    }
    return out;
}

// "H2 H3 what", or nothing without orders.
std::string harmonic_list(const std::vector<int> &orders, const char *what)
{
    std::string out;
    for (int h : orders)
        out += "H" + std::to_string(h) + " ";
    return orders.empty() ? out : out + what;
}

// The line under the table for a channel with warnings.
std::string warning_line(const channel_metrics &m, const char *name)
{
    std::string out = std::string("Warnings ") + name + ":";
    const char *sep = " ";
    // The names are compared as text, so they must stay spelled as warning_names gives them; after
    // a renaming there the warning would still be listed but would lose its detail. Two warnings
    // may read "clipping (12 samples at the rails), harmonic-folded (H2 estimated from a sine fit;
    // H3 left out)".
    for (const std::string &w : warning_names(m.warnings)) {
        out += sep + w;
        // The first name follows the colon after a blank, later ones after a comma.
        sep = ", ";
        char buf[160];
        if (w == "clipping") {
            std::snprintf(buf, sizeof buf, " (%llu samples at the rails)",
                          static_cast<unsigned long long>(m.clipped_samples));
            out += buf;
        } else if ((w == "tone-near-dc" || w == "tone-near-nyquist") && m.fit.used) {
            std::snprintf(buf, sizeof buf, " (sine fit: %.6f MHz, %.2f dBFS, DC %.2f)", m.fit.hz / 1e6,
                          m.fit.amplitude_dbfs, m.fit.dc);
            out += buf;
        } else if (w == "harmonic-folded") {
            out += " (" + harmonic_list(m.estimated, "estimated from a sine fit");
            // The semicolon appears only when both lists have entries; harmonic_list gives nothing
            // for an empty one.
            out += (m.estimated.empty() || m.folded.empty() ? "" : "; ") + harmonic_list(m.folded, "left out") + ")";
        }
    }
    return out + "\n";
}

// below_noise has to be read with the levels: where it is set, the table prints the harmonic's dBc
// with "<", while here the number stands unmarked.
nlohmann::json component_json(const component &c)
{
    nlohmann::json j;
    j["order"] = c.order;
    j["hz"] = json_number(c.hz);
    j["dbfs"] = json_number(c.dbfs);
    j["dbc"] = json_number(c.dbc);
    j["below_noise"] = c.below_noise;
    return j;
}

}  // namespace

// JSON has no spelling for NaN or infinity, so both become null. A reader therefore cannot tell an
// unmeasured figure from an infinite one, which the table shows as "-" and "inf".
nlohmann::json json_number(double v)
{
    return std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(nullptr);
}

std::string capture_table(const capture_analysis &a, const std::string &name)
{
    char head[320];
    std::snprintf(head, sizeof head, "Capture %s: %zu samples per channel at %.6g MSPS, window %s", name.c_str(),
                  a.samples, a.fs_hz / 1e6, window_name(a));
    std::string out = head;
    // A single capture is not mentioned as averaged, so the heading stays short in the usual case
    // of one.
    if (a.captures > 1)
        out += ", " + std::to_string(a.captures) + " captures averaged";
    out += '\n';
    out += label("");
    for (const char *n : CAPTURE_CHANNEL_NAMES) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%14s", n);
        out += buf;
    }
    out += "\n";
    // One channel with two tones is enough to add the rows, and they are then printed for all
    // channels, since a row has to fill each column.
    bool two_tone = false;
    for (const channel_metrics &m : a.ch)
        two_tone = two_tone || m.two_tone;
    // The fundamental comes first, so that a second tone's frequency and level stand directly
    // below it.
    out += rows_of(a, ROWS, ROWS + 2);
    if (two_tone)
        out += rows_of(a, TWO_TONE_ROWS, TWO_TONE_ROWS + 2);
    // SNR through THD, followed by the intermodulation rows when there are two tones; ENOB through
    // the clipped samples close the fixed part.
    out += rows_of(a, ROWS + 2, ROWS + 9);
    if (two_tone)
        out += rows_of(a, TWO_TONE_ROWS + 2, TWO_TONE_ROWS + 4);
    out += rows_of(a, ROWS + 9, std::end(ROWS));
    // Each order takes two lines, frequency and then level, up to the highest order analysed. An
    // order a channel lacks still gets a "-" in both, which keeps the columns in place.
    for (int h = HARMONIC_FIRST; h <= a.harmonics; ++h) {
        for (int part = 0; part < 2; ++part) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "H%d %s", h, part == 0 ? "MHz" : "dBc");
            out += label(buf);
            for (const channel_metrics &m : a.ch) {
                const component *hm = find_harmonic(m, h);
                out += !hm ? cell("", NAN) : part == 0 ? mhz(hm->hz) : dbv(hm->dbc, hm->below_noise ? "<" : "");
            }
            out += "\n";
        }
    }
    for (int c = 0; c < CAPTURE_CHANNELS; ++c)
        if (a.ch[c].warnings != 0)
            out += warning_line(a.ch[c], CAPTURE_CHANNEL_NAMES[c]);
    return out;
}

// Keys are present for each channel whether or not the figure could be measured, with null for a
// missing number; the two-tone keys are the exception.
nlohmann::json capture_json(const capture_analysis &a)
{
    nlohmann::json j;
    j["fs_hz"] = a.fs_hz;
    j["samples"] = a.samples;
    j["captures"] = a.captures;
    j["window"] = window_name(a);
    j["leakage_span"] = a.leakage_span;
    j["noise_confidence"] = NOISE_CONFIDENCE;
    j["channels"] = nlohmann::json::array();
    for (int c = 0; c < CAPTURE_CHANNELS; ++c) {
        const channel_metrics &m = a.ch[c];
        nlohmann::json ch;
        ch["name"] = CAPTURE_CHANNEL_NAMES[c];
        ch["warnings"] = warning_names(m.warnings);
        ch["fundamental_hz"] = json_number(m.fundamental_hz);
        ch["fundamental_dbfs"] = json_number(m.fundamental_dbfs);
        ch["snr_db"] = json_number(m.snr_db);
        ch["sinad_db"] = json_number(m.sinad_db);
        ch["sfdr_dbc"] = json_number(m.sfdr_dbc);
        ch["sfdr_bound"] = m.sfdr_bound;
        ch["sfdr_min_dbc"] = json_number(m.sfdr_min_dbc);
        ch["sfdr_spur_hz"] = json_number(m.spur_hz);
        ch["sfdr_spur_dbfs"] = json_number(m.spur_dbfs);
        // An order of 0 or less means the spur is not assigned to a harmonic order; it becomes
        // null here and "-" in the table.
        ch["sfdr_spur_order"] = m.spur_order > 0 ? nlohmann::json(m.spur_order) : nlohmann::json(nullptr);
        ch["sfdr_spur_below_noise"] = m.spur_below_noise;
        ch["thd_dbc"] = json_number(m.thd_dbc);
        ch["thd_bound"] = m.thd_bound;
        ch["thd_max_dbc"] = json_number(m.thd_max_dbc);
        ch["enob_bits"] = json_number(m.enob_bits);
        ch["enob_fs_bits"] = json_number(m.enob_fs_bits);
        ch["snrfs_db"] = json_number(m.snrfs_db);
        ch["nsd_dbfs_hz"] = json_number(m.nsd_dbfs_hz);
        ch["dc"] = json_number(m.dc);
        ch["clipped_samples"] = m.clipped_samples;
        // The fit's numbers are given only when the analysis used it, so a reader must check for
        // null before looking inside.
        ch["fit"] = m.fit.used ? nlohmann::json{{"amplitude_dbfs", json_number(m.fit.amplitude_dbfs)},
                                                {"hz", json_number(m.fit.hz)},
                                                {"dc", json_number(m.fit.dc)}}
                               : nlohmann::json(nullptr);
        ch["harmonics"] = nlohmann::json::array();
        for (const component &h : m.harmonics)
            ch["harmonics"].push_back(component_json(h));
        ch["harmonics_left_out"] = m.folded;
        ch["harmonics_estimated"] = m.estimated;
        // For a single tone these keys are absent, not null. Unlike the table, the choice is made
        // for each channel separately, so channels of one capture may differ in their keys.
        if (m.two_tone) {
            ch["tone2_hz"] = json_number(m.tone2_hz);
            ch["tone2_dbfs"] = json_number(m.tone2_dbfs);
            ch["imd2_dbc"] = json_number(m.imd2_dbc);
            ch["imd3_dbc"] = json_number(m.imd3_dbc);
            ch["imd_products"] = nlohmann::json::array();
            for (const component &p : m.imd_products)
                ch["imd_products"].push_back(component_json(p));
        }
        j["channels"].push_back(ch);
    }
    return j;
}
