// The floor of tanager-analyze capture: a process that reads nothing, makes
// one FFTW plan of a capture's length and runs four transforms (one a
// channel), as any program analysing a capture must.

#include <fftw3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    int n = argc > 1 ? std::atoi(argv[1]) : 4096;
    double *in = fftw_alloc_real(static_cast<size_t>(n));
    fftw_complex *out = fftw_alloc_complex(static_cast<size_t>(n / 2 + 1));
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE);
    double sum = 0;
    for (int c = 0; c < 4; ++c) {
        for (int i = 0; i < n; ++i)
            in[i] = std::sin(0.01 * (c + 1) * i);
        fftw_execute(plan);
        sum += out[1][0];
    }
    fftw_destroy_plan(plan);
    fftw_free(out);
    fftw_free(in);
    fftw_cleanup();
    return sum == 12345.0;  // keeps the work
}
