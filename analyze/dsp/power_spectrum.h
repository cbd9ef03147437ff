// One-sided power spectra of real records through FFTW, with a window:
// bins 0 .. N/2 of X[k] = sum_n w[n] (x[n] - offset) e^(-2 pi i k n / N),
// every bin but DC and N/2 doubled (the negative frequencies folded in).
// Two scalings of the same spectrum: power, |X|^2 / (N sum w^2), for which a
// record's noise sums to its variance (Parseval); and peak, |X|^2 / (sum w)^2,
// for which a tone on a bin shows its power A^2 / 2 in that bin.
#pragma once

#include <cstddef>
#include <vector>

#include <fftw3.h>

#include "dsp/window.h"

namespace dsp {

// One FFTW plan, real to complex, for every transform of a length.
struct transform {
    size_t n;
    double *in;
    fftw_complex *out;
    fftw_plan plan;
    explicit transform(size_t len);
    ~transform();
    transform(const transform &) = delete;
    transform &operator=(const transform &) = delete;
};

struct spectrum {
    std::vector<double> p;     // power per bin 0 .. N/2
    std::vector<double> peak;  // scaled by the coherent gain (a tone's peak bin = its power)
};

// The spectrum of x - offset through the window (x of t.n samples).
spectrum power_spectrum(transform &t, const std::vector<double> &x, double offset, const window &win);

// A bin's share of noise in the one-sided spectrum of n2 + 1 bins: DC and
// N/2 carry half a bin's.
inline double bin_weight(long k, long n2) { return (k == 0 || k == n2) ? 0.5 : 1.0; }

}  // namespace dsp
