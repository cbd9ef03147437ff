// Cosine-sum windows for the analyser's spectra, sampled DFT-even (periodic,
// the length of the transform): w[n] = sum_k (-1)^k a_k cos(2 pi k n / N),
// n = 0 .. N-1. A window's record keeps the two sums that scale a windowed
// spectrum, sum w (N times the coherent gain: a tone's peak bin) and sum w^2
// (noise: the noise bandwidth is N sum w^2 / (sum w)^2 bins), and how much
// the noise of neighbouring bins correlates through the window.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace dsp {

// The coefficients a_0, a_1, ... and the leakage span: the bins on each
// side of a tone's peak that hold all of its power the window lets through.
struct window_shape {
    std::span<const double> a;
    int span;
};

// 7-term Blackman-Harris (minimum side lobe, -180 dB); main lobe +-7 bins.
inline constexpr double BLACKMAN_HARRIS_7_TERMS[7] = {0.27105140069342, 0.43329793923448, 0.21812299954311,
                                                      0.06592544638803, 0.01081174209837, 0.00077658482522,
                                                      0.00001388721735};
inline constexpr window_shape BLACKMAN_HARRIS_7{BLACKMAN_HARRIS_7_TERMS, 7};
// Hann: side lobes fall by 18 dB an octave, some 70 dB down 10 bins out.
inline constexpr double HANN_TERMS[2] = {0.5, 0.5};
inline constexpr window_shape HANN{HANN_TERMS, 10};

struct window {
    std::vector<double> w;  // the samples; empty: rectangular (no window)
    double sw = 0;          // sum w
    double sw2 = 0;         // sum w^2
    // sum over lags l of rho(l)^2, rho(l) the correlation of white noise in
    // bins l apart: 1 for the rectangular window, whose bins are independent
    double dependence = 1;
};

// No window: w = 1 for each of n samples.
window rectangular_window(size_t n);

// The window of that shape over n samples.
window make_window(const window_shape &shape, size_t n);

}  // namespace dsp
