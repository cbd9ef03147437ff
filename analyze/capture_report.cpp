#include "capture_report.h"

#include <cmath>
#include <cstdio>

namespace {

std::string cell(const char *f, double v)
{
    char buf[64];
    if (std::isnan(v))
        std::snprintf(buf, sizeof buf, "%14s", "-");
    else if (std::isinf(v))
        std::snprintf(buf, sizeof buf, "%14s", v > 0 ? "inf" : "-inf");
    else
        std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

struct row {
    const char *label;
    const char *format;
    double channel_metrics::*field;
};

constexpr row ROWS[] = {
    {"Fundamental MHz", "%14.6f", &channel_metrics::fundamental_hz},
    {"Fundamental dBFS", "%14.2f", &channel_metrics::fundamental_dbfs},
    {"SNR dB", "%14.2f", &channel_metrics::snr_db},
    {"SINAD dB", "%14.2f", &channel_metrics::sinad_db},
    {"SFDR dBc", "%14.2f", &channel_metrics::sfdr_dbc},
    {"THD dBc", "%14.2f", &channel_metrics::thd_dbc},
    {"ENOB bits", "%14.2f", &channel_metrics::enob_bits},
    {"SNRFS dB", "%14.2f", &channel_metrics::snrfs_db},
    {"NSD dBFS/Hz", "%14.2f", &channel_metrics::nsd_dbfs_hz},
    {"DC codes", "%14.2f", &channel_metrics::dc},
};

const harmonic *find_harmonic(const channel_metrics &m, int order)
{
    for (const harmonic &h : m.harmonics)
        if (h.order == order)
            return &h;
    return nullptr;
}

}  // namespace

nlohmann::json json_number(double v)
{
    return std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(nullptr);
}

std::string capture_table(const capture_analysis &a, const std::string &name)
{
    char head[256];
    std::snprintf(head, sizeof head, "Capture %s: %zu samples per channel at %.6g MSPS, window %s\n", name.c_str(),
                  a.samples, a.fs_hz / 1e6, window_name(a));
    std::string out = head;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%-18s", "");
    out += buf;
    for (const char *n : CAPTURE_CHANNEL_NAMES) {
        std::snprintf(buf, sizeof buf, "%14s", n);
        out += buf;
    }
    out += "\n";
    for (const row &r : ROWS) {
        std::snprintf(buf, sizeof buf, "%-18s", r.label);
        out += buf;
        for (const channel_metrics &m : a.ch) {
            double v = r.field == &channel_metrics::fundamental_hz ? m.*r.field / 1e6 : m.*r.field;
            out += cell(r.format, v);
        }
        out += "\n";
    }
    for (int h = HARMONIC_FIRST; h <= HARMONIC_LAST; ++h) {
        for (int part = 0; part < 2; ++part) {
            std::snprintf(buf, sizeof buf, "H%d %-15s", h, part == 0 ? "MHz" : "dBc");
            out += buf;
            for (const channel_metrics &m : a.ch) {
                const harmonic *hm = find_harmonic(m, h);
                double v = !hm ? NAN : part == 0 ? hm->hz / 1e6 : hm->dbc;
                out += cell(part == 0 ? "%14.6f" : "%14.2f", v);
            }
            out += "\n";
        }
    }
    return out;
}

nlohmann::json capture_json(const capture_analysis &a)
{
    nlohmann::json j;
    j["fs_hz"] = a.fs_hz;
    j["samples"] = a.samples;
    j["window"] = window_name(a);
    j["channels"] = nlohmann::json::array();
    for (int c = 0; c < CAPTURE_CHANNELS; ++c) {
        const channel_metrics &m = a.ch[c];
        nlohmann::json ch;
        ch["name"] = CAPTURE_CHANNEL_NAMES[c];
        ch["fundamental_hz"] = json_number(m.fundamental_hz);
        ch["fundamental_dbfs"] = json_number(m.fundamental_dbfs);
        ch["snr_db"] = json_number(m.snr_db);
        ch["sinad_db"] = json_number(m.sinad_db);
        ch["sfdr_dbc"] = json_number(m.sfdr_dbc);
        ch["thd_dbc"] = json_number(m.thd_dbc);
        ch["enob_bits"] = json_number(m.enob_bits);
        ch["snrfs_db"] = json_number(m.snrfs_db);
        ch["nsd_dbfs_hz"] = json_number(m.nsd_dbfs_hz);
        ch["dc"] = json_number(m.dc);
        ch["harmonics"] = nlohmann::json::array();
        for (const harmonic &h : m.harmonics)
            ch["harmonics"].push_back({{"order", h.order}, {"hz", json_number(h.hz)}, {"dbc", json_number(h.dbc)}});
        j["channels"].push_back(ch);
    }
    return j;
}
