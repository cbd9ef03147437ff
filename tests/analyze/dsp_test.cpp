// The analyser's numerical units (analyze/dsp) on their own: windows, noise
// statistics, sine fits, power spectra and folding. Every expected value is
// a closed form or an independent computation made here (a direct DFT, a
// numerical integral, Newton's method on a closed-form distribution).

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include "dsp/fold.h"
#include "dsp/noise_stats.h"
#include "dsp/power_spectrum.h"
#include "dsp/sine_fit.h"
#include "dsp/window.h"

namespace {

constexpr double PI = 3.14159265358979323846;

// ---- Windows -------------------------------------------------------------

// The published 7-term Blackman-Harris coefficients, as the window's table
// must hold them.
constexpr double BH7[7] = {0.27105140069342, 0.43329793923448, 0.21812299954311, 0.06592544638803,
                           0.01081174209837, 0.00077658482522, 0.00001388721735};

// sum_n w[n] = N a_0 and sum_n w[n]^2 = N (a_0^2 + sum_{k>0} a_k^2 / 2) for a
// periodic cosine sum over N samples (N beyond twice the highest term).
double closed_sum(const double *a, size_t n) { return static_cast<double>(n) * a[0]; }
double closed_sum2(const double *a, int terms, size_t n)
{
    double s = a[0] * a[0];
    for (int k = 1; k < terms; ++k)
        s += a[k] * a[k] / 2.0;
    return static_cast<double>(n) * s;
}

// The correlation of white noise in bins l apart through w, from w's own
// samples: rho(l) = sum_n w^2 e^(-2 pi i l n / N) / sum_n w^2; the sum of
// |rho(l)|^2 over every lag of the transform.
double dependence_by_dft(const std::vector<double> &w)
{
    const size_t n = w.size();
    double s0 = 0;
    for (double v : w)
        s0 += v * v;
    double total = 0;
    for (size_t l = 0; l < n; ++l) {
        double re = 0, im = 0;
        for (size_t i = 0; i < n; ++i) {
            double ph = 2.0 * PI * static_cast<double>((l * i) % n) / static_cast<double>(n);
            re += w[i] * w[i] * std::cos(ph);
            im -= w[i] * w[i] * std::sin(ph);
        }
        total += (re * re + im * im) / (s0 * s0);
    }
    return total;
}

TEST(DspWindow, SamplesAndSumsMatchTheirClosedForms)
{
    const struct {
        const dsp::window_shape &shape;
        const double *a;
        int terms;
    } shapes[] = {{dsp::BLACKMAN_HARRIS_7, BH7, 7}, {dsp::HANN, nullptr, 2}};
    const double hann[2] = {0.5, 0.5};
    for (const auto &s : shapes) {
        const double *a = s.a ? s.a : hann;
        ASSERT_EQ(s.shape.a.size(), static_cast<size_t>(s.terms));
        for (int k = 0; k < s.terms; ++k)
            EXPECT_EQ(s.shape.a[static_cast<size_t>(k)], a[k]);
        for (size_t n : {512u, 999u, 4096u, 65536u}) {
            SCOPED_TRACE(testing::Message() << s.terms << " terms, N " << n);
            dsp::window w = dsp::make_window(s.shape, n);
            ASSERT_EQ(w.w.size(), n);
            EXPECT_NEAR(w.sw, closed_sum(a, n), 1e-12 * static_cast<double>(n));
            EXPECT_NEAR(w.sw2, closed_sum2(a, s.terms, n), 1e-12 * static_cast<double>(n));
            // The coefficients sum to the peak at N/2; the ends are the
            // alternating sum; the window is symmetric about N/2.
            double peak = 0, edge = 0;
            for (int k = 0; k < s.terms; ++k) {
                peak += a[k];
                edge += (k % 2 ? -1 : 1) * a[k];
            }
            EXPECT_NEAR(w.w[0], edge, 1e-15);
            if (n % 2 == 0) {
                EXPECT_NEAR(w.w[n / 2], peak, 1e-15);
            }
            for (size_t i = 1; i < n; i += n / 7)
                EXPECT_NEAR(w.w[i], w.w[n - i], 1e-14);
        }
    }
    // Hann is sin^2(pi n / N): sums N/2 and 3N/8.
    dsp::window h = dsp::make_window(dsp::HANN, 1000);
    for (size_t i = 0; i < 1000; i += 37)
        EXPECT_NEAR(h.w[i], std::pow(std::sin(PI * static_cast<double>(i) / 1000.0), 2), 1e-15);
    EXPECT_NEAR(h.sw, 500.0, 1e-10);
    EXPECT_NEAR(h.sw2, 375.0, 1e-10);
    // No window: N, N, independent bins.
    dsp::window r = dsp::rectangular_window(4096);
    EXPECT_TRUE(r.w.empty());
    EXPECT_EQ(r.sw, 4096.0);
    EXPECT_EQ(r.sw2, 4096.0);
    EXPECT_EQ(r.dependence, 1.0);
}

TEST(DspWindow, NoiseDependenceIsTheSumOfSquaredBinCorrelations)
{
    // Hann: w^2 = 3/8 - cos(x)/2 + cos(2x)/8, so rho = 1, -2/3 (twice),
    // 1/6 (twice): 1 + 8/9 + 1/18.
    EXPECT_NEAR(dsp::make_window(dsp::HANN, 256).dependence, 35.0 / 18.0, 1e-14);
    for (const dsp::window_shape *shape : {&dsp::HANN, &dsp::BLACKMAN_HARRIS_7}) {
        dsp::window w = dsp::make_window(*shape, 256);
        EXPECT_NEAR(w.dependence, dependence_by_dft(w.w), 1e-12);
    }
}

// A tone anywhere between two bins leaves outside its peak's span at most
// this share of its power through the window (a direct DFT).
TEST(DspWindow, LeakageSpanHoldsATonesPower)
{
    const struct {
        const dsp::window_shape &shape;
        int span;
        double outside_db;  // the most left outside the span
    } cases[] = {{dsp::BLACKMAN_HARRIS_7, 7, -150.0}, {dsp::HANN, 10, -60.0}};
    constexpr size_t N = 256;
    for (const auto &c : cases) {
        EXPECT_EQ(c.shape.span, c.span);
        dsp::window w = dsp::make_window(c.shape, N);
        for (double f : {60.0, 60.25, 60.5, 60.8}) {
            std::vector<double> p(N / 2 + 1);
            for (size_t k = 0; k <= N / 2; ++k) {
                double re = 0, im = 0;
                for (size_t i = 0; i < N; ++i) {
                    double x = w.w[i] * std::cos(2.0 * PI * f * static_cast<double>(i) / N + 0.4);
                    double ph = 2.0 * PI * static_cast<double>((k * i) % N) / N;
                    re += x * std::cos(ph);
                    im -= x * std::sin(ph);
                }
                p[k] = re * re + im * im;
            }
            size_t peak = static_cast<size_t>(std::lround(f));
            double total = 0, outside = 0;
            for (size_t k = 0; k <= N / 2; ++k) {
                total += p[k];
                outside += (k + c.span >= peak && k <= peak + c.span) ? 0.0 : p[k];
            }
            EXPECT_LT(10.0 * std::log10(outside / total), c.outside_db) << c.span << " bins, f " << f;
        }
    }
}

// ---- Noise statistics ------------------------------------------------------

// Q(k, x) for whole k: e^-x sum_{j<k} x^j / j!.
double upper_tail_whole(int k, double x)
{
    double term = 1, sum = 0;
    for (int j = 0; j < k; ++j) {
        sum += term;
        term *= x / (j + 1);
    }
    return std::exp(-x) * sum;
}

// The gamma(k) quantile at q for whole k: the closed-form tail bisected.
double quantile_whole(int k, double q)
{
    double lo = 0, hi = k + 60.0 * std::sqrt(static_cast<double>(k)) + 80.0;
    for (int i = 0; i < 200; ++i) {
        double mid = 0.5 * (lo + hi);
        (upper_tail_whole(k, mid) > 1.0 - q ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

// The upper tail of gamma(k) beyond x by Simpson's rule, far enough out that
// what lies beyond is nothing.
double upper_tail_integral(double k, double x)
{
    const double end = x + 60.0 * std::sqrt(k) + 80.0;
    const int steps = 200000;
    const double h = (end - x) / steps;
    const double lg = std::lgamma(k);
    auto pdf = [k, lg](double t) { return std::exp((k - 1) * std::log(t) - t - lg); };
    double s = pdf(x) + pdf(end);
    for (int i = 1; i < steps; ++i)
        s += (i % 2 ? 4.0 : 2.0) * pdf(x + i * h);
    return s * h / 3.0;
}

TEST(DspNoiseStats, FactorIsTheGammaQuantileOverTheShape)
{
    // chi-square with 2k degrees of freedom is gamma(k, 2).
    const struct {
        double k, q, factor;
    } known[] = {
        {1.0, 0.999, -std::log(1.0 - 0.999)},       // chi2(2) at 0.999: -2 ln 0.001 = 13.8155...
        {1.0, 0.5, std::log(2.0)},                  // the median of an exponential
        {1.0, 1.0 - 1e-7, -std::log(1.0 - (1.0 - 1e-7))},
        {0.5, 0.999, 10.827566170662733},           // chi2(1): z^2, z = 3.2905267314919
        {2.0, 0.999, 18.46682695290317 / 4.0},     // chi2(4) at 0.999, halved, over k
        {0.2, 0.999, 10.827566170662733},           // below the smallest shape: taken as 1/2
    };
    for (const auto &c : known)
        EXPECT_NEAR(dsp::noise_factor(c.k, c.q), c.factor, 1e-12 * c.factor) << "k " << c.k << " q " << c.q;
    // Whole shapes against Newton's method on the closed-form tail.
    for (int k : {1, 2, 3, 7, 30, 200})
        for (double q : {0.9, 0.999, 1.0 - 0.001 / 136.0}) {
            double x = quantile_whole(k, q);
            EXPECT_NEAR(dsp::noise_factor(k, q) * k, x, 1e-11 * x) << "k " << k << " q " << q;
        }
}

TEST(DspNoiseStats, QuantileRoundTripsThroughTheDistribution)
{
    // Shapes as the analyser makes them (bins times captures over the
    // window's dependence), the tail beyond the quantile integrated.
    for (double k : {0.5 * 1.9444, 3.7, 15.0 / 1.9444, 151.3})
        for (double q : {0.999, 1.0 - 0.001 / 136.0, 0.99}) {
            double x = dsp::noise_factor(k, q) * k;
            EXPECT_NEAR(upper_tail_integral(k, x), 1.0 - q, 1e-8 * (1.0 - q)) << "k " << k << " q " << q;
        }
}

// ---- Sine fits ---------------------------------------------------------------

struct sine {
    size_t n;
    double cycles;  // per record
    double amplitude, phase, dc;
};

std::vector<double> synthesise(const sine &s)
{
    std::vector<double> x(s.n);
    for (size_t i = 0; i < s.n; ++i)
        x[i] = s.amplitude * std::cos(2.0 * PI * s.cycles * static_cast<double>(i) / static_cast<double>(s.n) + s.phase) +
               s.dc;
    return x;
}

// Phases compared on the circle.
double phase_error(double a, double b) { return std::fabs(std::remainder(a - b, 2.0 * PI)); }

TEST(DspSineFit, FourParametersRecoveredFromANoiseFreeSine)
{
    const struct {
        sine s;
        double start;  // the starting frequency, cycles per record
    } cases[] = {
        {{4096, 401.37, 1800.0, 0.3, -3.25}, 401.2},   // mid-band, from a centroid's guess
        {{4096, 3.3, 1800.0, -2.1, 12.5}, 3.0},        // near DC, from its peak bin
        {{4096, 1.7, 1000.0, 1.0, -0.5}, 2.0},
        {{4096, 2045.3, 500.0, 2.9, 3.0}, 2045.0},     // near Nyquist
        {{4096, 2047.6, 1500.0, -0.7, 0.0}, 2047.4},
        {{1000, 2.2, 1000.0, 0.0, 7.0}, 2.4},
        {{65536, 4.4, 1000.0, 1.3, -1.0}, 4.0},
        {{512, 253.2, 500.0, -3.0, 0.25}, 253.0},
    };
    for (const auto &c : cases) {
        const sine &s = c.s;
        SCOPED_TRACE(testing::Message() << "N " << s.n << ", " << s.cycles << " cycles");
        double nd = static_cast<double>(s.n);
        dsp::fit_result r = dsp::sine_fit4(synthesise(s), c.start / nd);
        EXPECT_NEAR(r.amplitude, s.amplitude, 1e-9 * s.amplitude);
        EXPECT_NEAR(r.cycles_per_sample * nd, s.cycles, 1e-9);
        EXPECT_NEAR(phase_error(r.phase, s.phase), 0.0, 1e-9);
        EXPECT_NEAR(r.dc, s.dc, 1e-9 * s.amplitude);
    }
}

TEST(DspSineFit, ThreeParametersAtAKnownFrequency)
{
    // At the sine's own frequency: exact; the frequency is held.
    sine s{4096, 100.25, 1234.0, 0.8, 5.5};
    dsp::fit_result r = dsp::sine_fit3(synthesise(s), s.cycles / 4096.0);
    EXPECT_NEAR(r.amplitude, s.amplitude, 1e-9 * s.amplitude);
    EXPECT_EQ(r.cycles_per_sample, s.cycles / 4096.0);
    EXPECT_NEAR(phase_error(r.phase, s.phase), 0.0, 1e-9);
    EXPECT_NEAR(r.dc, s.dc, 1e-9 * s.amplitude);
    // A record of whole cycles is orthogonal to the other sines of whole
    // cycles: a fit at another bin finds nothing there, and the mean.
    dsp::fit_result off = dsp::sine_fit3(synthesise(sine{4096, 100.0, 1234.0, 0.8, 5.5}), 37.0 / 4096.0);
    EXPECT_NEAR(off.amplitude, 0.0, 1e-9);
    EXPECT_NEAR(off.dc, 5.5, 1e-9);
}

// Sines at known frequencies, a few bins apart and between bins, aliases
// above Nyquist among them: each one's power exactly, DC too. The noise
// gain of sines on whole cycles, orthogonal to everything else, is 2/N; a
// sine half a bin from another has its estimate spread by their
// correlation, more than that; frequencies that alias onto one another
// cannot be fitted.
TEST(DspSineFit, KnownFrequenciesGiveEachSinesPower)
{
    constexpr size_t n = 4096;
    const double nd = static_cast<double>(n);
    const struct {
        double cycles, amplitude, phase;
    } sines[] = {{3.37, 1500.0, 0.2}, {6.74, 4.7, 1.1}, {10.11, 2.4, -0.6}, {4096 - 13.2, 1.2, 2.0}, {700.5, 0.5, 0.4}};
    std::vector<double> x(n, -7.25), cycles;
    for (const auto &s : sines) {
        cycles.push_back(s.cycles / nd);
        for (size_t i = 0; i < n; ++i)
            x[i] += s.amplitude * std::cos(2.0 * PI * s.cycles * static_cast<double>(i) / nd + s.phase);
    }
    dsp::sines_fit r;
    ASSERT_TRUE(dsp::sine_fit_known(x, cycles, r));
    ASSERT_EQ(r.power.size(), std::size(sines));
    for (size_t k = 0; k < std::size(sines); ++k) {
        double p = sines[k].amplitude * sines[k].amplitude / 2.0;
        EXPECT_NEAR(r.power[k], p, 1e-9 * p + 1e-9) << k;
    }
    EXPECT_NEAR(r.dc, -7.25, 1e-9);

    std::vector<double> whole{100.0 / nd, 1000.0 / nd};
    ASSERT_TRUE(dsp::sine_fit_known(x, whole, r));
    EXPECT_NEAR(r.noise_gain[0], 2.0 / nd, 1e-12);
    EXPECT_NEAR(r.noise_gain[1], 2.0 / nd, 1e-12);
    std::vector<double> close{100.0 / nd, 100.5 / nd};
    ASSERT_TRUE(dsp::sine_fit_known(x, close, r));
    EXPECT_GT(r.noise_gain[0], 2.5 / nd);
    std::vector<double> aliased{100.0 / nd, (nd - 100.0) / nd};
    EXPECT_FALSE(dsp::sine_fit_known(x, aliased, r));
}

TEST(DspSineFit, NoiseOnlyMovesTheFitAsLeastSquaresExpect)
{
    // Gaussian noise of sigma on a sine: the amplitude, phase and offset
    // errors are of order sigma sqrt(2 / N), sigma sqrt(1 / N); a constant
    // record has no sine, only its mean.
    std::mt19937 gen(1241);
    std::normal_distribution<double> noise(0.0, 2.0);
    sine s{4096, 123.45, 1500.0, 0.5, 1.0};
    std::vector<double> x = synthesise(s);
    for (double &v : x)
        v += noise(gen);
    dsp::fit_result r = dsp::sine_fit4(x, 123.0 / 4096.0);
    double sigma_n = 2.0 / std::sqrt(4096.0);
    EXPECT_NEAR(r.amplitude, s.amplitude, 5 * std::sqrt(2.0) * sigma_n);
    EXPECT_NEAR(r.dc, s.dc, 5 * sigma_n);
    EXPECT_NEAR(r.cycles_per_sample * 4096.0, s.cycles, 1e-3);
    dsp::fit_result flat = dsp::sine_fit4(std::vector<double>(1024, 5.0), 10.0 / 1024.0);
    EXPECT_NEAR(flat.amplitude, 0.0, 1e-9);
    EXPECT_NEAR(flat.dc, 5.0, 1e-12);
}

// ---- Power spectra and folding -----------------------------------------------

TEST(DspPowerSpectrum, ScalingsGiveToneAndNoisePowers)
{
    constexpr size_t N = 1024;
    dsp::transform t(N);
    dsp::window none = dsp::rectangular_window(N), hann = dsp::make_window(dsp::HANN, N);
    // A tone of amplitude A on bin 100, offset removed: A^2 / 2 in its bin
    // (peak scaling, either window); through Hann its power A^2 / 2 spreads
    // over bins 99 to 101 (Parseval).
    std::vector<double> x = synthesise(sine{N, 100.0, 1000.0, 0.7, 42.0});
    for (const dsp::window *w : {&none, &hann}) {
        dsp::spectrum s = dsp::power_spectrum(t, x, 42.0, *w);
        ASSERT_EQ(s.p.size(), N / 2 + 1);
        EXPECT_NEAR(s.peak[100], 500000.0, 1e-9 * 500000.0);
        EXPECT_NEAR(s.p[99] + s.p[100] + s.p[101], 500000.0, 1e-9 * 500000.0);
        EXPECT_NEAR(s.p[0], 0.0, 1e-12 * 500000.0);
        EXPECT_NEAR(s.p[300], 0.0, 1e-12 * 500000.0);
    }
    // DC and N/2 are not doubled: a constant c puts c^2 at 0, an alternating
    // record a (-1)^n puts a^2 at N/2.
    std::vector<double> y(N);
    for (size_t i = 0; i < N; ++i)
        y[i] = 3.0 + (i % 2 ? -2.0 : 2.0);
    dsp::spectrum s = dsp::power_spectrum(t, y, 0.0, none);
    EXPECT_NEAR(s.p[0], 9.0, 1e-12);
    EXPECT_NEAR(s.p[N / 2], 4.0, 1e-12);
    // Any record without a window: the bins sum to its mean square.
    std::mt19937 gen(7);
    std::normal_distribution<double> noise(0.0, 10.0);
    double ms = 0;
    for (double &v : y) {
        v = noise(gen);
        ms += (v - 1.5) * (v - 1.5) / N;
    }
    s = dsp::power_spectrum(t, y, 1.5, none);
    double sum = 0;
    for (double v : s.p)
        sum += v;
    EXPECT_NEAR(sum, ms, 1e-12 * ms);
    EXPECT_EQ(dsp::bin_weight(0, N / 2) + dsp::bin_weight(N / 2, N / 2) + dsp::bin_weight(7, N / 2), 2.0);
}

TEST(DspFold, BinsAndFrequenciesFoldIntoTheFirstNyquistZone)
{
    const struct {
        long b, n, folded;
    } bins[] = {
        {0, 4096, 0},       {2048, 4096, 2048}, {2049, 4096, 2047}, {4095, 4096, 1},   {4096, 4096, 0},
        {3 * 4096 + 5, 4096, 5}, {-1, 4096, 1}, {-4099, 4096, 3}, {500, 1000, 500}, {501, 1000, 499},
        {999, 999, 0},      {500, 999, 499},    {499, 999, 499},
    };
    for (const auto &c : bins)
        EXPECT_EQ(dsp::fold_bin(c.b, c.n), c.folded) << c.b << " of " << c.n;
    const struct {
        double f, n, folded;
    } freqs[] = {
        {401.37, 4096, 401.37}, {3 * 1500.5, 4096, 405.5}, {2 * 1500.5, 4096, 1095.0}, {2048.0, 4096, 2048.0},
        {2048.25, 4096, 2047.75}, {-3.5, 4096, 3.5}, {5 * 4096.0 + 0.25, 4096, 0.25}, {600.5, 1000, 399.5},
    };
    for (const auto &c : freqs)
        EXPECT_NEAR(dsp::fold_freq(c.f, c.n), c.folded, 1e-9) << c.f << " of " << c.n;
}

}  // namespace
