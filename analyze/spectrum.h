// Signal quality of a capture, per channel, after IEEE Std 1241: one
// spectrum per channel (FFTW), power-averaged over the captures given, a
// coherent tone (on a bin) analysed without a window, otherwise every channel
// through a window with its leakage span (7-term Blackman-Harris unless told
// otherwise). DC and the fundamental's span are excluded from noise;
// harmonics 2 to N are folded into the first Nyquist zone; the same bins
// serve every metric. A component is "below noise" when its bins hold no more
// than noise alone puts there at NOISE_CONFIDENCE; a THD or SFDR made of such
// components only is a bound. A harmonic whose bins DC or the fundamental
// share is estimated by a least-squares fit of the record at the known
// frequencies of the fundamental and its harmonics.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "capture_file.h"

inline constexpr double FULL_SCALE_CODES = 2048.0;  // peak of a full-scale sine
inline constexpr int    HARMONIC_FIRST   = 2;
inline constexpr int    HARMONIC_LAST    = 6;       // the default last order
inline constexpr int    HARMONIC_MAX     = 50;
inline constexpr double NOISE_CONFIDENCE = 0.999;   // below_noise: not above noise at this confidence
inline constexpr double TONE_MIN_DB      = 20.0;    // a tone stands this far above the noise in its bins

enum window_choice { WINDOW_AUTO, WINDOW_NONE, WINDOW_BLACKMAN_HARRIS, WINDOW_HANN };

struct analysis_options {
    int           harmonics = HARMONIC_LAST;  // last harmonic order
    window_choice window = WINDOW_AUTO;
    int           span = -1;                  // bins on each side of a component; -1: the window's own
    double        fundamental_hz = -1;        // < 0: the largest component
    int           tones = 0;                  // 1 or 2; 0: two when a second tone stands out
};

// Capture warnings, one bit each (names in capture_warnings.h).
inline constexpr uint32_t WARN_CLIPPING          = 1u << 0;
inline constexpr uint32_t WARN_OFFSET_BINARY     = 1u << 1;
inline constexpr uint32_t WARN_NO_TONE           = 1u << 2;
inline constexpr uint32_t WARN_TONE_NEAR_DC      = 1u << 3;
inline constexpr uint32_t WARN_TONE_NEAR_NYQUIST = 1u << 4;
inline constexpr uint32_t WARN_HARMONIC_FOLDED   = 1u << 5;
inline constexpr int      WARNING_COUNT          = 6;

// A harmonic, the SFDR spur or an intermodulation product.
struct component {
    int    order;        // harmonic or product order; 0 for a spur that is neither
    double hz;
    double dbfs;
    double dbc;          // against the fundamental (products: the weaker tone)
    bool   below_noise;
};

// The IEEE 1241 four-parameter sine fit that stands for the spectrum when the
// tone shares its bins with DC or fs/2.
struct sine_fit {
    bool   used;
    double amplitude_dbfs;
    double hz;
    double dc;
};

// A metric that cannot be given (no noise at all, no harmonic measurable, no
// tone) is NaN; an infinite ratio (nothing but the tone) is +inf.
struct channel_metrics {
    bool     has_signal;       // anything but DC
    uint32_t warnings;         // WARN_*
    double   fundamental_hz;
    double   fundamental_dbfs;
    double   snr_db;
    double   sinad_db;
    double   sfdr_dbc;
    bool     sfdr_bound;       // sfdr_dbc is a lower bound (the spur is below noise)
    double   sfdr_min_dbc;     // the least it can be: every component below noise at its most
    double   thd_dbc;          // the harmonics above noise; all below it: the most they can be
    bool     thd_bound;        // thd_dbc is an upper bound (no harmonic stands above noise)
    double   thd_max_dbc;      // the most it can be: the harmonics below noise at their most
    double   enob_bits;        // (SINAD - 1.76) / 6.02, the datasheets' convention
    double   enob_fs_bits;     // referred to full scale, IEEE 1241
    double   snrfs_db;
    double   nsd_dbfs_hz;
    double   noise_bin_dbfs;   // the mean noise bin, on the plotted spectrum's scale
    double   dc;               // mean, codes
    double   spur_hz;          // the largest other component (SFDR)
    double   spur_dbfs;
    int      spur_order;       // its harmonic order, 0 when it is none
    bool     spur_below_noise;
    uint64_t clipped_samples;  // at or beyond the rails, over every capture
    sine_fit fit;
    std::vector<component> harmonics;
    std::vector<int> folded;     // harmonic orders left out: the record cannot tell them from DC or a tone
    std::vector<int> estimated;  // harmonic orders sharing bins with DC or the fundamental: from the fit
    // Two tones: the second, and the intermodulation products.
    bool     two_tone;
    double   tone2_hz;
    double   tone2_dbfs;
    double   imd2_dbc;
    double   imd3_dbc;
    std::vector<component> imd_products;
    // For plots: one value per bin 0 to N/2 in dBFS, scaled so that a tone's
    // peak bin shows its level.
    std::vector<double> spectrum_dbfs;
};

struct capture_analysis {
    double fs_hz;
    size_t samples;
    size_t captures;         // power-averaged
    bool   windowed;         // false: every tone on a bin, no window
    window_choice window;    // the one used
    int    leakage_span;     // bins on each side of a component (0 without window)
    int    harmonics;        // last harmonic order
    channel_metrics ch[CAPTURE_CHANNELS];
};

// One capture, or several of one card (same length) averaged.
capture_analysis analyse_capture(const capture_data &cap, double fs_hz, const analysis_options &opt = {});
capture_analysis analyse_captures(const std::vector<capture_data> &caps, double fs_hz,
                                  const analysis_options &opt = {});

// The window's name as reports give it.
const char *window_name(const capture_analysis &a);
