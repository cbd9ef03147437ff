/*
 * Computes spectra with one FFTW plan whose buffers belong to the transform. Each power_spectrum
 * call overwrites t.in and t.out, so a transform serves one call at a time.
 */
#include "dsp/power_spectrum.h"

namespace dsp {

transform::transform(size_t len)
    : n(len), in(fftw_alloc_real(len)), out(fftw_alloc_complex(len / 2 + 1)),
      plan(fftw_plan_dft_r2c_1d(static_cast<int>(len), in, out, FFTW_ESTIMATE))
{
}

transform::~transform()
{
    fftw_destroy_plan(plan);
    fftw_free(out);
    fftw_free(in);
}

spectrum power_spectrum(transform &t, const std::vector<double> &x, double offset, const window &win)
{
    size_t n = t.n;
    for (size_t i = 0; i < n; ++i)
        t.in[i] = (x[i] - offset) * (win.w.empty() ? 1.0 : win.w[i]);
    fftw_execute(t.plan);
    spectrum s;
    s.p.resize(n / 2 + 1);
    s.peak.resize(n / 2 + 1);
    for (size_t k = 0; k <= n / 2; ++k) {
        double m2 = t.out[k][0] * t.out[k][0] + t.out[k][1] * t.out[k][1];
        // With n 8, bins 0 and 4 count once; an odd n has no N/2 bin, so its last bin is doubled.
        double one_sided = (k == 0 || 2 * k == n) ? 1.0 : 2.0;
        s.p[k] = one_sided * m2 / (static_cast<double>(n) * win.sw2);
        s.peak[k] = one_sided * m2 / (win.sw * win.sw);
    }
    return s;
}

}  // namespace dsp
