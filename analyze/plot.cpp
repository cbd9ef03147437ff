#include "plot.h"

#include <plplot.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr double SPECTRUM_FLOOR_DBFS = -160.0;

std::string fmt(const char *f, double v)
{
    if (!std::isfinite(v))
        return std::isnan(v) ? "-" : (v > 0 ? "inf" : "-inf");
    char buf[64];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

void draw_trace(const plot_series &s, const char *title)
{
    pladv(0);
    plvsta();
    double lo = *std::min_element(s.y.begin(), s.y.end());
    double hi = *std::max_element(s.y.begin(), s.y.end());
    double pad = std::max(1.0, 0.05 * (hi - lo));
    plcol0(15);
    plwind(s.x.front(), s.x.back(), lo - pad, hi + pad);
    plbox("bcnst", 0, 0, "bcnstv", 0, 0);
    pllab("sample", "codes", title);
    plcol0(9);
    plline(static_cast<PLINT>(s.x.size()), s.x.data(), s.y.data());
}

void draw_spectrum(const capture_analysis &a, int ch, const char *title)
{
    plot_series s = spectrum_series(a, ch);
    plot_series mk = marker_series(a, ch);
    const channel_metrics &m = a.ch[ch];
    pladv(0);
    plvsta();
    plcol0(15);
    plwind(0.0, s.x.back(), SPECTRUM_FLOOR_DBFS, 10.0);
    plbox("bcgnst", 0, 0, "bcgnstv", 0, 0);
    pllab("MHz", "dBFS", title);
    plcol0(1);
    plline(static_cast<PLINT>(s.x.size()), s.x.data(), s.y.data());
    plcol0(3);
    for (size_t i = 0; i < mk.x.size(); ++i) {
        double y = std::max(mk.y[i], SPECTRUM_FLOOR_DBFS);
        plpoin(1, &mk.x[i], &y, 5);
        std::string label = i == 0 ? "F" : std::to_string(m.harmonics[i - 1].order);
        plptex(mk.x[i], y + 4.0, 1.0, 0.0, 0.5, label.c_str());
    }
    plcol0(15);
    plschr(0, 0.7);
    std::string l1 = "f " + fmt("%.6f", m.fundamental_hz / 1e6) + " MHz  " + fmt("%.2f", m.fundamental_dbfs) +
                     " dBFS  DC " + fmt("%.2f", m.dc);
    std::string l2 = "SNR " + fmt("%.2f", m.snr_db) + "  SINAD " + fmt("%.2f", m.sinad_db) + "  SFDR " +
                     fmt("%.2f", m.sfdr_dbc) + " dBc  THD " + fmt("%.2f", m.thd_dbc) + " dBc";
    std::string l3 = "ENOB " + fmt("%.2f", m.enob_bits) + "  SNRFS " + fmt("%.2f", m.snrfs_db) + "  NSD " +
                     fmt("%.2f", m.nsd_dbfs_hz) + " dBFS/Hz";
    plmtex("t", -1.5, 0.98, 1.0, l1.c_str());
    plmtex("t", -3.0, 0.98, 1.0, l2.c_str());
    plmtex("t", -4.5, 0.98, 1.0, l3.c_str());
    plschr(0, 1.0);
}

}  // namespace

plot_series trace_series(const capture_data &cap, int ch)
{
    plot_series s;
    size_t n = std::min(PLOT_TRACE_SAMPLES, cap.samples());
    for (size_t i = 0; i < n; ++i) {
        s.x.push_back(static_cast<double>(i));
        s.y.push_back(cap.ch[static_cast<size_t>(ch)][i]);
    }
    return s;
}

plot_series spectrum_series(const capture_analysis &a, int ch)
{
    plot_series s;
    const std::vector<double> &d = a.ch[ch].spectrum_dbfs;
    double bin_mhz = a.fs_hz / static_cast<double>(a.samples) / 1e6;
    for (size_t k = 0; k < d.size(); ++k) {
        s.x.push_back(static_cast<double>(k) * bin_mhz);
        s.y.push_back(std::max(d[k], SPECTRUM_FLOOR_DBFS));
    }
    return s;
}

plot_series marker_series(const capture_analysis &a, int ch)
{
    plot_series s;
    const channel_metrics &m = a.ch[ch];
    if (!m.has_signal)
        return s;
    s.x.push_back(m.fundamental_hz / 1e6);
    s.y.push_back(m.fundamental_dbfs);
    for (const component &h : m.harmonics) {
        s.x.push_back(h.hz / 1e6);
        s.y.push_back(m.fundamental_dbfs + h.dbc);
    }
    return s;
}

std::string plot_format(const std::string &path)
{
    auto dot = path.rfind('.');
    if (dot == std::string::npos)
        return "";
    std::string ext = path.substr(dot + 1);
    for (char &c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == "png" || ext == "svg" ? ext : "";
}

std::string write_plot(const std::string &path, const std::string &title, const capture_data &cap,
                       const capture_analysis &a)
{
    std::string format = plot_format(path);
    if (format.empty())
        return path + ": a plot is a .png or .svg file";
    // PLplot ends the process when it cannot open its file: find out first.
    std::FILE *probe = std::fopen(path.c_str(), "wb");
    if (!probe)
        return path + ": " + std::strerror(errno);
    std::fclose(probe);

    plsdev(format == "png" ? "pngcairo" : "svgcairo");
    plsfnam(path.c_str());
    plspage(0.0, 0.0, PLOT_WIDTH_PX, PLOT_HEIGHT_PX, 0, 0);
    plscolbg(255, 255, 255);
    plscol0(15, 0, 0, 0);      // text and axes: black
    plscol0(1, 0, 90, 200);    // spectrum
    plscol0(3, 200, 40, 0);    // markers
    plscol0(9, 0, 130, 60);    // trace
    plssub(2, CAPTURE_CHANNELS);
    plinit();
    for (int c = 0; c < CAPTURE_CHANNELS; ++c) {
        std::string t = std::string(CAPTURE_CHANNEL_NAMES[c]) + ": " + title;
        draw_trace(trace_series(cap, c), (std::string(CAPTURE_CHANNEL_NAMES[c]) + " samples").c_str());
        draw_spectrum(a, c, (t + " (window " + window_name(a) + ")").c_str());
    }
    plend();
    return "";
}
