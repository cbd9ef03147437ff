/*
 * Prepares the curves of a figure as plain x and y arrays, and settles from the path which format
 * is written. The series functions only read the capture and its analysis; the caller draws the
 * points, and scales the trace's sample numbers to time.
 */
#include "plot.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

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
    // Bin k lies at k * fs / samples: at 1 GHz and 1000 samples the bins are 1 MHz apart.
    double bin_mhz = a.fs_hz / static_cast<double>(a.samples) / 1e6;
    for (size_t k = 0; k < d.size(); ++k) {
        s.x.push_back(static_cast<double>(k) * bin_mhz);
        s.y.push_back(std::max(d[k], PLOT_SPECTRUM_FLOOR_DBFS));
    }
    return s;
}

// The order is fixed, fundamental, harmonics, then the spur, because draw_spectrum labels the
// points by index. Without a signal the series is empty.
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
        // Harmonics are held relative to the fundamental: -70 dBc under a -1 dBFS tone is drawn at
        // -71 dBFS.
        s.y.push_back(m.fundamental_dbfs + h.dbc);
    }
    if (std::isfinite(m.spur_hz) && m.spur_order == 0) {  // a spur that is no harmonic, marked S
        s.x.push_back(m.spur_hz / 1e6);
        s.y.push_back(m.spur_dbfs);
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

