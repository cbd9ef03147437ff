// Signal quality of a capture, per channel, after IEEE Std 1241: one
// spectrum per channel (FFTW), a coherent tone (on a bin) analysed without a
// window, otherwise every channel through a 7-term Blackman-Harris window with
// its leakage span. DC and the fundamental's span are excluded from noise;
// harmonics 2 to 6 are folded into the first Nyquist zone; the same bins
// serve every metric.
#pragma once

#include <cstddef>
#include <vector>

#include "capture_file.h"

inline constexpr double FULL_SCALE_CODES = 2048.0;  // peak of a full-scale sine
inline constexpr int    HARMONIC_FIRST   = 2;
inline constexpr int    HARMONIC_LAST    = 6;

struct harmonic {
    int    order;
    double hz;
    double dbc;
};

// A metric that cannot be given (no noise at all, no harmonic measurable) is
// NaN; an infinite ratio (nothing but the tone) is +inf.
struct channel_metrics {
    bool   has_signal;       // anything but DC
    double fundamental_hz;
    double fundamental_dbfs;
    double snr_db;
    double sinad_db;
    double sfdr_dbc;
    double thd_dbc;
    double enob_bits;
    double snrfs_db;
    double nsd_dbfs_hz;
    double dc;               // mean, codes
    double spur_hz;          // the largest other component (SFDR)
    std::vector<harmonic> harmonics;
    // For plots: one value per bin 0 to N/2 in dBFS, scaled so that a tone's
    // peak bin shows its level.
    std::vector<double> spectrum_dbfs;
};

struct capture_analysis {
    double fs_hz;
    size_t samples;
    bool   windowed;         // false: every tone on a bin, no window
    int    leakage_span;     // bins on each side of a component (0 without window)
    channel_metrics ch[CAPTURE_CHANNELS];
};

capture_analysis analyse_capture(const capture_data &cap, double fs_hz);

// The window's name as reports give it.
const char *window_name(const capture_analysis &a);
