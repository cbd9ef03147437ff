#include "spectrum.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double P_FS = FULL_SCALE_CODES * FULL_SCALE_CODES / 2.0;  // full-scale sine, codes^2
constexpr double P_ZERO = P_FS * 1.0e-20;                             // -200 dBFS: nothing there
constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NAN_ = std::numeric_limits<double>::quiet_NaN();

// 7-term Blackman-Harris (minimum side lobe, -180 dB): w[n] = sum_k (-1)^k
// a_k cos(2 pi k n / N); main lobe +-7 bins.
constexpr double BH7[7] = {0.27105140069342, 0.43329793923448, 0.21812299954311, 0.06592544638803,
                           0.01081174209837, 0.00077658482522, 0.00001388721735};
constexpr int BH7_SPAN = 7;

// Bin owners
constexpr int OWN_NOISE = 0;
constexpr int OWN_DC    = 1;
constexpr int OWN_FUND  = 2;  // harmonics own their order (2 to 6) + 1

struct spectrum {
    std::vector<double> p;     // one-sided power per bin 0..N/2, codes^2 (Parseval)
    std::vector<double> peak;  // one-sided, scaled by the coherent gain (a tone's peak bin = its power)
};

// One-sided power spectrum of x through window w (empty: none).
spectrum power_spectrum(const std::vector<double> &x, const std::vector<double> &w)
{
    size_t n = x.size();
    double *in = fftw_alloc_real(n);
    fftw_complex *out = fftw_alloc_complex(n / 2 + 1);
    fftw_plan plan = fftw_plan_dft_r2c_1d(static_cast<int>(n), in, out, FFTW_ESTIMATE);
    double sw = 0, sw2 = 0;
    for (size_t i = 0; i < n; ++i) {
        double wi = w.empty() ? 1.0 : w[i];
        in[i] = x[i] * wi;
        sw += wi;
        sw2 += wi * wi;
    }
    fftw_execute(plan);
    spectrum s;
    s.p.resize(n / 2 + 1);
    s.peak.resize(n / 2 + 1);
    for (size_t k = 0; k <= n / 2; ++k) {
        double m2 = out[k][0] * out[k][0] + out[k][1] * out[k][1];
        double one_sided = (k == 0 || k == n / 2) ? 1.0 : 2.0;
        s.p[k] = one_sided * m2 / (static_cast<double>(n) * sw2);
        s.peak[k] = one_sided * m2 / (sw * sw);
    }
    fftw_destroy_plan(plan);
    fftw_free(out);
    fftw_free(in);
    return s;
}

std::vector<double> blackman_harris7(size_t n)
{
    std::vector<double> w(n);
    for (size_t i = 0; i < n; ++i) {
        double v = 0, sign = 1;
        for (int k = 0; k < 7; ++k, sign = -sign)
            v += sign * BH7[k] * std::cos(2.0 * PI * k * static_cast<double>(i) / static_cast<double>(n));
        w[i] = v;
    }
    return w;
}

// A bin index of the two-sided spectrum folded into 0..N/2.
long fold_bin(long b, long n)
{
    b %= n;
    if (b < 0)
        b += n;
    return b > n / 2 ? n - b : b;
}

// A frequency in bins folded into 0..N/2.
double fold_freq(double f, double n)
{
    f = std::fmod(f, n);
    if (f < 0)
        f += n;
    return f > n / 2 ? n - f : f;
}

double db(double ratio) { return 10.0 * std::log10(ratio); }

// Ratio in dB with "nothing" on either side made explicit.
double ratio_db(double num, double den)
{
    if (num <= P_ZERO)
        return NAN_;
    if (den <= P_ZERO)
        return INF;
    return db(num / den);
}

// The fundamental: the largest bin outside DC.
long peak_bin(const std::vector<double> &p, long first)
{
    long best = first;
    for (long k = first; k < static_cast<long>(p.size()); ++k)
        if (p[static_cast<size_t>(k)] > p[static_cast<size_t>(best)])
            best = k;
    return best;
}

bool has_ac(const std::vector<double> &p)
{
    double ac = 0;
    for (size_t k = 1; k < p.size(); ++k)
        ac += p[k];
    return ac > P_ZERO;
}

// A tone on a bin leaves its neighbours at the noise floor; one between bins
// leaks into them.
bool on_bin(const std::vector<double> &p)
{
    long n2 = static_cast<long>(p.size()) - 1;
    long k = peak_bin(p, 1);
    std::vector<double> sorted(p.begin() + 1, p.end());
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
    double mean_noise = sorted[sorted.size() / 2] / std::log(2.0);  // median of exponential bins
    double limit = std::max(10.0 * mean_noise, 1.0e-12 * p[static_cast<size_t>(k)]);
    double left = k > 1 ? p[static_cast<size_t>(k - 1)] : 0.0;
    double right = k < n2 ? p[static_cast<size_t>(k + 1)] : 0.0;
    return std::max(left, right) <= limit;
}

// Bin weight in the one-sided spectrum: DC and Nyquist carry half a bin of noise.
double bin_weight(long k, long n2) { return (k == 0 || k == n2) ? 0.5 : 1.0; }

channel_metrics measure(const std::vector<double> &x, const std::vector<double> &w, int span, double fs)
{
    channel_metrics m{};
    long n = static_cast<long>(x.size());
    long n2 = n / 2;
    double bin_hz = fs / static_cast<double>(n);
    // DC: the (windowed) mean, which a tone outside the window's main lobe
    // does not reach; the spectrum is taken with it removed, so that a tone
    // close to DC keeps its own bins.
    double sw = 0, swx = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        double wi = w.empty() ? 1.0 : w[i];
        sw += wi;
        swx += wi * x[i];
    }
    m.dc = swx / sw;
    std::vector<double> ac(x);
    for (double &v : ac)
        v -= m.dc;

    spectrum raw = power_spectrum(x, w);
    m.spectrum_dbfs.resize(raw.peak.size());
    for (size_t k = 0; k < raw.peak.size(); ++k)
        m.spectrum_dbfs[k] = db(std::max(raw.peak[k], P_ZERO) / P_FS);

    spectrum s = power_spectrum(ac, w);
    const std::vector<double> &p = s.p;
    m.has_signal = has_ac(p);
    m.fundamental_hz = m.fundamental_dbfs = m.snr_db = m.sinad_db = m.sfdr_dbc = m.thd_dbc = NAN_;
    m.enob_bits = m.snrfs_db = m.nsd_dbfs_hz = m.spur_hz = NAN_;
    if (!m.has_signal)
        return m;

    std::vector<int> owner(p.size(), OWN_NOISE);
    auto claim = [&](long centre, int who) {
        double power = 0;
        for (long j = -span; j <= span; ++j) {
            long b = fold_bin(centre + j, n);
            if (owner[static_cast<size_t>(b)] == OWN_NOISE) {
                owner[static_cast<size_t>(b)] = who;
                power += p[static_cast<size_t>(b)];
            }
        }
        return power;
    };

    // Fundamental: the largest bin above DC; its frequency the power
    // centroid of its span. DC's span takes what the fundamental leaves.
    long kf = peak_bin(p, 1);
    double cw = 0, cp = 0;
    for (long j = -span; j <= span; ++j) {
        if (kf + j < 0 || kf + j > n2)
            continue;  // the image across DC or Nyquist
        double pj = p[static_cast<size_t>(kf + j)];
        cw += pj * static_cast<double>(kf + j);
        cp += pj;
    }
    double f0_bins = span == 0 ? static_cast<double>(kf) : fold_freq(cw / cp, static_cast<double>(n));
    double pf = claim(kf, OWN_FUND);
    claim(0, OWN_DC);
    m.fundamental_hz = f0_bins * bin_hz;
    m.fundamental_dbfs = db(pf / P_FS);

    // Harmonics 2-6, folded; one that lands on DC, the fundamental or an
    // earlier harmonic is not measurable.
    double pharm = 0;
    bool any_harm = false;
    for (int h = HARMONIC_FIRST; h <= HARMONIC_LAST; ++h) {
        double fh = fold_freq(h * f0_bins, static_cast<double>(n));
        long centre = std::lround(fh);
        if (owner[static_cast<size_t>(fold_bin(centre, n))] != OWN_NOISE)
            continue;
        double ph = claim(centre, h + 1);
        pharm += ph;
        any_harm = true;
        m.harmonics.push_back(harmonic{h, fh * bin_hz, ratio_db(ph, pf)});
    }

    // Noise: the mean noise bin over the whole zone, which stands in for the
    // bins that DC and the components occupy.
    double noise_sum = 0, noise_w = 0, nad = 0, excluded_w = 0;
    for (long k = 0; k <= n2; ++k) {
        int o = owner[static_cast<size_t>(k)];
        double wk = bin_weight(k, n2);
        if (o == OWN_NOISE) {
            noise_sum += p[static_cast<size_t>(k)];
            noise_w += wk;
        }
        if (o == OWN_DC || o == OWN_FUND)
            excluded_w += wk;
        else
            nad += p[static_cast<size_t>(k)];
    }
    double per_bin = noise_w > 0 ? noise_sum / noise_w : 0.0;
    double pnoise = per_bin * static_cast<double>(n2);
    nad += per_bin * excluded_w;
    if (pnoise <= P_ZERO)
        pnoise = 0;
    if (nad <= P_ZERO)
        nad = 0;

    // SFDR: the largest component other than DC and the fundamental.
    long ks = -1;
    for (long k = 0; k <= n2; ++k) {
        int o = owner[static_cast<size_t>(k)];
        if (o == OWN_DC || o == OWN_FUND)
            continue;
        if (ks < 0 || p[static_cast<size_t>(k)] > p[static_cast<size_t>(ks)])
            ks = k;
    }
    double pspur = 0;
    if (ks >= 0) {
        int o = owner[static_cast<size_t>(ks)];
        if (o > OWN_FUND) {
            for (long k = 0; k <= n2; ++k)
                if (owner[static_cast<size_t>(k)] == o)
                    pspur += p[static_cast<size_t>(k)];
        } else {
            for (long j = -span; j <= span; ++j) {
                long b = fold_bin(ks + j, n);
                if (owner[static_cast<size_t>(b)] == OWN_NOISE)
                    pspur += p[static_cast<size_t>(b)];
            }
        }
        m.spur_hz = static_cast<double>(ks) * bin_hz;
    }

    m.snr_db = ratio_db(pf, pnoise);
    m.sinad_db = ratio_db(pf, nad);
    m.sfdr_dbc = ratio_db(pf, pspur);
    m.thd_dbc = any_harm ? (pharm > P_ZERO ? db(pharm / pf) : -INF) : NAN_;
    m.enob_bits = std::isfinite(m.sinad_db) ? (m.sinad_db - 1.76) / 6.02 : m.sinad_db;
    m.snrfs_db = ratio_db(P_FS, pnoise);
    m.nsd_dbfs_hz = pnoise > 0 ? db(pnoise / P_FS) - db(fs / 2.0) : -INF;
    return m;
}

}  // namespace

capture_analysis analyse_capture(const capture_data &cap, double fs_hz)
{
    capture_analysis a{};
    a.fs_hz = fs_hz;
    a.samples = cap.samples();
    // One window for the whole capture: none only if every channel that
    // carries a signal has its tone on a bin.
    for (const auto &x : cap.ch) {
        spectrum s = power_spectrum(x, {});
        if (has_ac(s.p) && !on_bin(s.p))
            a.windowed = true;
    }
    std::vector<double> w;
    if (a.windowed)
        w = blackman_harris7(a.samples);
    a.leakage_span = a.windowed ? BH7_SPAN : 0;
    for (int c = 0; c < CAPTURE_CHANNELS; ++c)
        a.ch[c] = measure(cap.ch[static_cast<size_t>(c)], w, a.leakage_span, fs_hz);
    return a;
}

const char *window_name(const capture_analysis &a)
{
    return a.windowed ? "blackman-harris-7" : "none";
}
