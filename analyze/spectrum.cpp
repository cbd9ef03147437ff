#include "spectrum.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dsp/fold.h"
#include "dsp/noise_stats.h"
#include "dsp/power_spectrum.h"
#include "dsp/sine_fit.h"
#include "dsp/window.h"

namespace {

using dsp::bin_weight;
using dsp::fold_bin;
using dsp::fold_freq;
using dsp::spectrum;
using dsp::transform;
using dsp::window;

constexpr double P_FS = FULL_SCALE_CODES * FULL_SCALE_CODES / 2.0;  // full-scale sine, codes^2
constexpr double P_ZERO = P_FS * 1.0e-20;                             // -200 dBFS: nothing there
constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NAN_ = std::numeric_limits<double>::quiet_NaN();
constexpr double CODE_MIN = -FULL_SCALE_CODES;
constexpr double CODE_MAX = FULL_SCALE_CODES - 1.0;

// Two tones: the second stands within this of the first.
constexpr double SECOND_TONE_DB = 20.0;
// A candidate for the second tone whose frequency estimate lies within this
// (in bins) of a harmonic's folded alias is that harmonic. Half a bin: at
// the levels that make a second tone, far above the noise, a component's
// estimate (the centroid of its span, within 1e-6 bin for a lone tone
// through either window) is far closer to its frequency than that, a
// harmonic's as well.
// A bin-wide band about each of the 49 aliases takes at most 49 / (N/2) of
// the zone, the chance that a real second tone falls in one: 2.4 % at 4096
// samples, 19 % at 512.
constexpr double HARMONIC_ALIAS_BINS = 0.5;
// Frequencies (in bins) closer than this the least-squares fit of a record
// does not tell apart.
constexpr double FIT_APART = 0.5;
// Offset binary read as two's complement leaves no code this close to 0 ...
constexpr double OFFSET_BINARY_GAP = 64.0;
// ... and its sign bit flipped back concentrates the power 10 dB better.
constexpr double OFFSET_BINARY_GAIN = 10.0;

// Bin owners
constexpr int OWN_NOISE = 0;
constexpr int OWN_DC    = 1;
constexpr int OWN_FUND  = 2;
constexpr int OWN_TONE2 = 3;
constexpr int OWN_HARM  = 4;    // + index into harmonics
constexpr int OWN_NEAR  = -1;   // marks the bins about the tone while harmonics are placed
constexpr int OWN_IMD   = 1000; // + index into products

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

// ---- Bins and their owners ------------------------------------------------

// The averaged spectrum of one channel and who owns each bin.
struct bins {
    const std::vector<double> &p;
    std::vector<int> owner;
    long n, n2;
    int span;
    double captures;
    double dependence;
    double per_bin = 0;  // mean noise bin
};

// Claims the span around centre for who; returns the power claimed and the
// number of bins in *count.
double claim(bins &b, long centre, int who, int *count = nullptr)
{
    double power = 0;
    int got = 0;
    for (long j = -b.span; j <= b.span; ++j) {
        long k = fold_bin(centre + j, b.n);
        if (b.owner[static_cast<size_t>(k)] == OWN_NOISE) {
            b.owner[static_cast<size_t>(k)] = who;
            power += b.p[static_cast<size_t>(k)];
            ++got;
        }
    }
    if (count)
        *count = got;
    return power;
}

bool free_at(const bins &b, long centre) { return b.owner[static_cast<size_t>(fold_bin(centre, b.n))] == OWN_NOISE; }

// What noise alone puts in m bins at confidence q.
double noise_threshold(const bins &b, int m, double q)
{
    double k = static_cast<double>(m) * b.captures / b.dependence;
    return b.per_bin * m * dsp::noise_factor(k, q);
}

// Whether bin k holds no less than either neighbour: a component's peak,
// not the flank of one.
bool local_peak(const std::vector<double> &p, long k)
{
    auto at = [&p](long i) { return p[static_cast<size_t>(i)]; };
    return (k == 0 || at(k) >= at(k - 1)) && (k + 1 >= static_cast<long>(p.size()) || at(k) >= at(k + 1));
}

// A component's frequency in bins: the power centroid of its span.
double centroid(const bins &b, long kc)
{
    if (b.span == 0)
        return static_cast<double>(kc);
    double cw = 0, cp = 0;
    for (long j = -b.span; j <= b.span; ++j) {
        if (kc + j < 0 || kc + j > b.n2)
            continue;  // the image across DC or Nyquist
        double pj = b.p[static_cast<size_t>(kc + j)];
        cw += pj * static_cast<double>(kc + j);
        cp += pj;
    }
    return cp > 0 ? fold_freq(cw / cp, static_cast<double>(b.n)) : static_cast<double>(kc);
}

bool has_ac(const std::vector<double> &p)
{
    double ac = 0;
    for (size_t k = 1; k < p.size(); ++k)
        ac += p[k];
    return ac > P_ZERO;
}

// The fundamental: the largest bin above DC, or the largest near the
// frequency asked for.
long peak_bin(const std::vector<double> &p, double near_bin, int span)
{
    long lo = 1, hi = static_cast<long>(p.size()) - 1;
    if (near_bin >= 0) {
        long c = std::lround(near_bin);
        lo = std::max(lo, c - std::max(span, 1));
        hi = std::min(hi, c + std::max(span, 1));
    }
    long best = lo;
    for (long k = lo; k <= hi; ++k)
        if (p[static_cast<size_t>(k)] > p[static_cast<size_t>(best)])
            best = k;
    return best;
}

// A tone on a bin leaves its neighbours at the noise floor; one between bins
// leaks into them.
bool on_bin(const std::vector<double> &p)
{
    long n2 = static_cast<long>(p.size()) - 1;
    long k = peak_bin(p, -1, 0);
    std::vector<double> sorted(p.begin() + 1, p.end());
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
    double mean_noise = sorted[sorted.size() / 2] / std::log(2.0);  // median of exponential bins
    double limit = std::max(10.0 * mean_noise, 1.0e-12 * p[static_cast<size_t>(k)]);
    double left = k > 1 ? p[static_cast<size_t>(k - 1)] : 0.0;
    double right = k < n2 ? p[static_cast<size_t>(k + 1)] : 0.0;
    return std::max(left, right) <= limit;
}

// ---- Time-domain checks ----------------------------------------------------

uint64_t clipped(const std::vector<double> &x)
{
    uint64_t c = 0;
    for (double v : x)
        c += v <= CODE_MIN || v >= CODE_MAX;
    return c;
}

// The sample with its sign bit flipped: offset binary read back.
double flip_sign_bit(double v) { return v >= 0 ? v - FULL_SCALE_CODES : v + FULL_SCALE_CODES; }

// The share of the AC power in the largest component's span.
double purity(const spectrum &s, int span)
{
    long k = peak_bin(s.p, -1, 0), n2 = static_cast<long>(s.p.size()) - 1;
    double peak = 0, total = 0;
    for (long i = 1; i <= n2; ++i) {
        total += s.p[static_cast<size_t>(i)];
        if (std::labs(i - k) <= span)
            peak += s.p[static_cast<size_t>(i)];
    }
    return total > 0 ? peak / total : 0;
}

// Codes that avoid the middle on both sides, and that flipped back give a
// much cleaner tone, are offset binary read as two's complement.
bool looks_offset_binary(transform &t, const std::vector<double> &x, const window &win, int span)
{
    size_t low = 0, neg = 0;
    for (double v : x) {
        low += std::fabs(v) < OFFSET_BINARY_GAP;
        neg += v < 0;
    }
    if (low > 0 || neg == 0 || neg == x.size())
        return false;
    std::vector<double> back(x.size());
    std::transform(x.begin(), x.end(), back.begin(), flip_sign_bit);
    double as_read = purity(power_spectrum(t, x, 0.0, win), span);
    double flipped = purity(power_spectrum(t, back, 0.0, win), span);
    double r_read = as_read < 1 ? as_read / (1 - as_read) : INF;
    double r_flip = flipped < 1 ? flipped / (1 - flipped) : INF;
    return std::isfinite(r_read) && r_flip > r_read * std::pow(10.0, OFFSET_BINARY_GAIN / 10.0);
}

// ---- One channel -----------------------------------------------------------

using captures_of_channel = std::vector<const std::vector<double> *>;

// What one channel's captures give before any component is named.
struct channel_input {
    std::vector<double> p;     // averaged power, DC removed
    std::vector<double> peak;  // averaged, for plots, DC put back at bin 0
    double dc = 0;
};

channel_input average_spectra(transform &t, const std::vector<const std::vector<double> *> &xs,
                              const window &win)
{
    channel_input in;
    for (const std::vector<double> *x : xs) {
        double swx = 0;
        for (size_t i = 0; i < x->size(); ++i)
            swx += (win.w.empty() ? 1.0 : win.w[i]) * (*x)[i];
        double dc = swx / win.sw;  // the windowed mean, which a tone outside the main lobe does not reach
        spectrum s = power_spectrum(t, *x, dc, win);
        if (in.p.empty()) {
            in.p.assign(s.p.size(), 0.0);
            in.peak.assign(s.p.size(), 0.0);
        }
        for (size_t k = 0; k < s.p.size(); ++k) {
            in.p[k] += s.p[k] / static_cast<double>(xs.size());
            in.peak[k] += s.peak[k] / static_cast<double>(xs.size());
        }
        in.dc += dc / static_cast<double>(xs.size());
    }
    in.peak[0] = in.dc * in.dc;
    return in;
}

void clear_figures(channel_metrics &m)
{
    m.fundamental_hz = m.fundamental_dbfs = m.snr_db = m.sinad_db = m.sfdr_dbc = m.thd_dbc = NAN_;
    m.sfdr_min_dbc = m.thd_max_dbc = NAN_;
    m.enob_bits = m.enob_fs_bits = m.snrfs_db = m.nsd_dbfs_hz = m.noise_bin_dbfs = NAN_;
    m.spur_hz = m.spur_dbfs = m.tone2_hz = m.tone2_dbfs = m.imd2_dbc = m.imd3_dbc = NAN_;
    m.fit = sine_fit{false, NAN_, NAN_, NAN_};
}

// The mean noise bin over the bins no component owns; it stands in for the
// bins that DC and the components occupy.
void estimate_noise(bins &b)
{
    double sum = 0, weight = 0;
    for (long k = 0; k <= b.n2; ++k)
        if (b.owner[static_cast<size_t>(k)] == OWN_NOISE) {
            sum += b.p[static_cast<size_t>(k)];
            weight += bin_weight(k, b.n2);
        }
    b.per_bin = weight > 0 ? sum / weight : 0.0;
}

struct tone {
    long   bin;
    double bins_hz;  // frequency in bins
    double power;
    int    count;    // bins claimed
};

tone claim_tone(bins &b, long k, int who)
{
    tone t{k, centroid(b, k), 0, 0};
    t.power = claim(b, k, who, &t.count);
    return t;
}

// Whether the component that peaks at bin k is a harmonic of f: its
// frequency (the centroid of its span, as a tone's) within HARMONIC_ALIAS_BINS
// of where one of orders 2 to HARMONIC_MAX lands, folded into the first zone.
bool harmonic_alias(const bins &b, const tone &f, long k)
{
    double at = centroid(b, k);
    for (int h = HARMONIC_FIRST; h <= HARMONIC_MAX; ++h)
        if (std::fabs(fold_freq(h * f.bins_hz, static_cast<double>(b.n)) - at) <= HARMONIC_ALIAS_BINS)
            return true;
    return false;
}

// The largest free bin above DC that is a peak (never the flank of a
// component, not even of a harmonic whose own peak another component
// holds) and no harmonic of f; -1 when none is.
long second_tone_bin(const bins &b, const tone &f)
{
    long best = -1;
    for (long k = 1; k <= b.n2; ++k)
        if (b.owner[static_cast<size_t>(k)] == OWN_NOISE && local_peak(b.p, k) &&
            (best < 0 || b.p[static_cast<size_t>(k)] > b.p[static_cast<size_t>(best)]) && !harmonic_alias(b, f, k))
            best = k;
    return best;
}

// The second tone: the largest free component, when asked for or when it
// stands within SECOND_TONE_DB of the first; never a harmonic of the first
// (a clipped tone's third harmonic is no second tone).
bool claim_second_tone(bins &b, const tone &f1, int tones, tone *f2)
{
    if (tones == 1)
        return false;
    long k = second_tone_bin(b, f1);
    if (k < 0)
        return false;
    if (tones == 0) {
        double near = 0;
        for (long j = -b.span; j <= b.span; ++j) {
            long i = fold_bin(k + j, b.n);
            if (b.owner[static_cast<size_t>(i)] == OWN_NOISE)
                near += b.p[static_cast<size_t>(i)];
        }
        if (near * std::pow(10.0, SECOND_TONE_DB / 10.0) < f1.power)
            return false;
    }
    *f2 = claim_tone(b, k, OWN_TONE2);
    return true;
}

// What a component's bins hold, before the noise is known.
struct claimed {
    double power;
    int    count;
    double ref;  // the power its dBc refer to
};

// A component at a (folded) frequency, its bins claimed.
component claim_component(bins &b, double f_bins, int order, int who, double bin_hz, double ref_power,
                          std::vector<claimed> &claims)
{
    int count = 0;
    double power = claim(b, std::lround(f_bins), who, &count);
    claims.push_back(claimed{power, count, ref_power});
    return component{order, f_bins * bin_hz, ratio_db(power, P_FS), ratio_db(power, ref_power), false};
}

// Once the noise is known: whether noise alone could have put that much in
// each component's bins (then its level is that bound, the most it can be).
void judge_components(const bins &b, std::vector<component> &cs, const std::vector<claimed> &claims)
{
    for (size_t i = 0; i < cs.size(); ++i) {
        const claimed &c = claims[i];
        double limit = noise_threshold(b, std::max(c.count, 1), NOISE_CONFIDENCE);
        cs[i].below_noise = c.power <= limit;
        double shown = cs[i].below_noise ? limit : c.power;
        cs[i].dbfs = ratio_db(shown, P_FS);
        cs[i].dbc = ratio_db(shown, c.ref);
    }
}

// A harmonic whose span DC or the fundamental shares (or one so placed, in
// the cluster about the tone): its power comes from the fit of the record,
// the bins it claims stand for noise.
struct estimate {
    size_t index;       // into the channel's harmonics
    int    who;         // the owner of its bins
    int    order;
    double power = 0;   // from the fit, averaged over the captures
    double bins = 0;    // its frequency (folded, in bins) from the fit's fundamental
    double gain = 0;    // the mean power noise puts into that estimate, in mean noise bins
    double limit = 0;   // what noise alone puts there at NOISE_CONFIDENCE
};

const estimate *estimated(const std::vector<estimate> &est, int who)
{
    for (const estimate &e : est)
        if (e.who == who)
            return &e;
    return nullptr;
}

bool estimated_order(const std::vector<estimate> &est, int order)
{
    return std::any_of(est.begin(), est.end(), [order](const estimate &e) { return e.order == order; });
}

// How a harmonic is measured: in its free bins, from the fit, not at all
// (the record cannot tell it from DC, fs/2 or the fundamental), or not
// again (it is an earlier harmonic).
enum harmonic_place { PLACE_BINS, PLACE_FIT, PLACE_LEFT_OUT, PLACE_SAME };

// Whether the span about f_bins holds a bin of DC, of the fundamental or
// marked near them.
bool touches_tone(const bins &b, const std::vector<int> &owner, double f_bins)
{
    long c = std::lround(f_bins);
    for (long j = -b.span; j <= b.span; ++j) {
        int o = owner[static_cast<size_t>(fold_bin(c + j, b.n))];
        if (o == OWN_DC || o == OWN_FUND || o == OWN_NEAR)
            return true;
    }
    return false;
}

// The cluster about DC and the fundamental, grown harmonic by harmonic: a
// harmonic whose span shares a bin with it joins it, and its span with it.
std::vector<harmonic_place> place_harmonics(const bins &b, const tone &f, int last)
{
    const double n = static_cast<double>(b.n);
    std::vector<int> owner = b.owner;
    std::vector<harmonic_place> place(static_cast<size_t>(last) + 1, PLACE_BINS);
    std::vector<double> fh(place.size());
    for (int h = HARMONIC_FIRST; h <= last; ++h)
        fh[static_cast<size_t>(h)] = fold_freq(h * f.bins_hz, n);
    for (bool grown = true; grown;) {
        grown = false;
        for (int h = HARMONIC_FIRST; h <= last; ++h) {
            auto i = static_cast<size_t>(h);
            if (place[i] != PLACE_BINS || !touches_tone(b, owner, fh[i]))
                continue;
            if (fh[i] < FIT_APART || n / 2 - fh[i] < FIT_APART || std::fabs(fh[i] - f.bins_hz) < FIT_APART) {
                place[i] = PLACE_LEFT_OUT;
                continue;
            }
            place[i] = PLACE_FIT;
            grown = true;
            for (long j = -b.span; j <= b.span; ++j) {
                int &o = owner[static_cast<size_t>(fold_bin(std::lround(fh[i]) + j, b.n))];
                o = o == OWN_NOISE ? OWN_NEAR : o;
            }
        }
    }
    for (int h = HARMONIC_FIRST; h <= last; ++h)
        for (int g = HARMONIC_FIRST; g < h && place[static_cast<size_t>(h)] == PLACE_FIT; ++g)
            if (place[static_cast<size_t>(g)] == PLACE_FIT &&
                std::fabs(fh[static_cast<size_t>(g)] - fh[static_cast<size_t>(h)]) < FIT_APART)
                place[static_cast<size_t>(h)] = PLACE_SAME;
    return place;
}

// Harmonics 2 to N, folded. Those of the cluster about DC and the
// fundamental are estimated from the fit (their free bins claimed), or left
// out when the record cannot tell them from DC, fs/2 or the tone; the others
// are measured in their bins, one that lands on the second tone is left out
// and one on an earlier harmonic is that harmonic.
void claim_harmonics(bins &b, const tone &f, int last, double bin_hz, channel_metrics &m,
                     std::vector<claimed> &claims, std::vector<estimate> &est)
{
    std::vector<harmonic_place> place = place_harmonics(b, f, last);
    for (int h = HARMONIC_FIRST; h <= last; ++h) {
        harmonic_place pl = place[static_cast<size_t>(h)];
        double fh = fold_freq(h * f.bins_hz, static_cast<double>(b.n));
        int o = b.owner[static_cast<size_t>(fold_bin(std::lround(fh), b.n))];
        if (pl == PLACE_LEFT_OUT || (pl == PLACE_BINS && (o == OWN_DC || o == OWN_FUND || o == OWN_TONE2))) {
            m.folded.push_back(h);
            m.warnings |= WARN_HARMONIC_FOLDED;
            continue;
        }
        if (pl == PLACE_SAME || (pl == PLACE_BINS && o != OWN_NOISE))
            continue;
        int who = OWN_HARM + static_cast<int>(m.harmonics.size());
        if (pl == PLACE_FIT) {
            est.push_back(estimate{m.harmonics.size(), who, h});
            m.estimated.push_back(h);
            m.warnings |= WARN_HARMONIC_FOLDED;
        }
        m.harmonics.push_back(claim_component(b, fh, h, who, bin_hz, f.power, claims));
    }
}

// Whether a frequency (in bins, folded) stands FIT_APART from DC, fs/2 and
// each of those taken (cycles per sample, any zone).
bool apart(double f_bins, const std::vector<double> &taken, double n)
{
    if (f_bins < FIT_APART || n / 2 - f_bins < FIT_APART)
        return false;
    for (double c : taken)
        if (std::fabs(fold_freq(c * n, n) - f_bins) < FIT_APART)
            return false;
    return true;
}

// The estimated harmonics from a least-squares fit of each capture: DC, the
// fundamental, the estimated harmonics and, lest their leakage in the
// record bias the estimates, the other harmonics measured and the second
// tone where the record tells them apart; the harmonics at their orders
// times the fundamental, whose frequency (from the four-parameter fit's) is
// refined with them. Powers averaged over the captures.
void fit_harmonics(const captures_of_channel &xs, const bins &b, const tone &f1, const tone *f2, int last,
                   std::vector<estimate> &est)
{
    if (est.empty())
        return;
    const double n = static_cast<double>(b.n);
    double fitted = 0;
    for (const std::vector<double> *x : xs) {
        double f0 = dsp::sine_fit4(*x, f1.bins_hz / n).cycles_per_sample;
        std::vector<int> orders{1};
        std::vector<double> taken{f0}, others;
        for (const estimate &e : est) {
            orders.push_back(e.order);
            taken.push_back(e.order * f0);
        }
        for (int h = HARMONIC_FIRST; h <= last; ++h)
            if (!estimated_order(est, h) && apart(fold_freq(h * f0 * n, n), taken, n)) {
                orders.push_back(h);
                taken.push_back(h * f0);
            }
        if (f2 && apart(f2->bins_hz, taken, n))
            others.push_back(f2->bins_hz / n);
        dsp::sines_fit r;
        if (!dsp::harmonic_fit(*x, f0, orders, others, r, &f0))
            continue;
        fitted += 1;
        for (size_t i = 0; i < est.size(); ++i) {
            est[i].bins += fold_freq(est[i].order * f0 * n, n);
            est[i].power += r.power[i + 1];
            est[i].gain += r.noise_gain[i + 1] * static_cast<double>(b.n2);
        }
    }
    for (estimate &e : est) {
        e.bins = fitted > 0 ? e.bins / fitted : fold_freq(e.order * f1.bins_hz, n);
        e.power = fitted > 0 ? e.power / fitted : NAN_;
        e.gain /= fitted;
    }
}

// Once the noise is known, each estimate against what noise alone would put
// into it; its level against the fundamental's.
void judge_estimates(const bins &b, double pf, double bin_hz, std::vector<component> &cs, std::vector<estimate> &est)
{
    for (estimate &e : est) {
        component &c = cs[e.index];
        c.hz = e.bins * bin_hz;
        e.limit = b.per_bin * e.gain * dsp::noise_factor(b.captures, NOISE_CONFIDENCE);
        c.below_noise = e.power <= e.limit;
        double shown = c.below_noise ? e.limit : e.power;
        c.dbfs = ratio_db(shown, P_FS);
        c.dbc = ratio_db(shown, pf);
    }
}

// Second- and third-order products of two tones, against the weaker tone.
void claim_products(bins &b, const tone &f1, const tone &f2, double bin_hz, channel_metrics &m,
                    std::vector<claimed> &claims)
{
    const struct {
        int order, a, c;  // a f1 + c f2
    } products[] = {{2, 1, 1}, {2, -1, 1}, {3, 2, -1}, {3, -1, 2}, {3, 2, 1}, {3, 1, 2}};
    double weaker = std::min(f1.power, f2.power);
    for (const auto &pr : products) {
        double f = fold_freq(pr.a * f1.bins_hz + pr.c * f2.bins_hz, static_cast<double>(b.n));
        if (!free_at(b, std::lround(f)))
            continue;
        m.imd_products.push_back(claim_component(b, f, pr.order, OWN_IMD + static_cast<int>(m.imd_products.size()),
                                                 bin_hz, weaker, claims));
    }
}

// The worst product of each order.
void worst_products(channel_metrics &m)
{
    for (int order : {2, 3}) {
        double worst = NAN_;
        for (const component &c : m.imd_products)
            if (c.order == order && !(c.dbc <= worst))
                worst = c.dbc;
        (order == 2 ? m.imd2_dbc : m.imd3_dbc) = worst;
    }
}

// Power of the component that owns bin k.
double owned_power(const bins &b, int who)
{
    double power = 0;
    for (long k = 0; k <= b.n2; ++k)
        if (b.owner[static_cast<size_t>(k)] == who)
            power += b.p[static_cast<size_t>(k)];
    return power;
}

// A candidate for the SFDR spur: its power, whether noise alone could have
// put it there, and then the most it can be (the bound, when the noise is
// known).
struct spur {
    double power = 0, hz = NAN_, limit = 0;
    int    order = 0;
    bool   below = false, bounded = false;
    double shown() const { return bounded ? limit : power; }
};

// The largest bin that neither DC, a tone nor an estimated harmonic owns,
// and the component it belongs to; false when there is none. A spur that is
// no harmonic or product is judged against the largest that noise puts
// anywhere in the zone, and so is the bound of any.
bool spur_in_bins(const bins &b, const channel_metrics &m, const std::vector<estimate> &est, double bin_hz, spur &s)
{
    long ks = -1;
    for (long k = 0; k <= b.n2; ++k) {
        int o = b.owner[static_cast<size_t>(k)];
        if (o == OWN_DC || o == OWN_FUND || o == OWN_TONE2 || estimated(est, o))
            continue;
        if (ks < 0 || b.p[static_cast<size_t>(ks)] < b.p[static_cast<size_t>(k)])
            ks = k;
    }
    if (ks < 0)
        return false;
    int o = b.owner[static_cast<size_t>(ks)];
    int places = static_cast<int>(std::max<long>(1, b.n2 / (2 * b.span + 1)));
    double q_anywhere = 1.0 - (1.0 - NOISE_CONFIDENCE) / places;
    int count = 0;
    if (o >= OWN_HARM) {
        s.power = owned_power(b, o);
        for (long k = 0; k <= b.n2; ++k)
            count += b.owner[static_cast<size_t>(k)] == o;
        const component &c = o >= OWN_IMD ? m.imd_products[static_cast<size_t>(o - OWN_IMD)]
                                          : m.harmonics[static_cast<size_t>(o - OWN_HARM)];
        s.hz = c.hz;
        s.order = o >= OWN_IMD ? 0 : c.order;
        s.below = c.below_noise;
    } else {
        for (long j = -b.span; j <= b.span; ++j) {
            long k = fold_bin(ks + j, b.n);
            if (b.owner[static_cast<size_t>(k)] == OWN_NOISE) {
                s.power += b.p[static_cast<size_t>(k)];
                ++count;
            }
        }
        s.hz = centroid(b, ks) * bin_hz;
        s.below = s.power <= noise_threshold(b, count, q_anywhere);
    }
    // No spur stands out: none is larger than noise could hide anywhere.
    s.bounded = s.below && b.per_bin > 0;
    s.limit = s.bounded ? noise_threshold(b, std::max(count, 1), q_anywhere) : 0;
    return true;
}

// The most any component below noise can be, against the spur's level.
double largest_possible(const channel_metrics &m, double spur_power)
{
    double worst = spur_power;
    for (const std::vector<component> *cs : {&m.harmonics, &m.imd_products})
        for (const component &c : *cs)
            if (c.below_noise && std::isfinite(c.dbfs))
                worst = std::max(worst, P_FS * std::pow(10.0, c.dbfs / 10.0));
    return worst;
}

// The SFDR spur: the largest component other than DC and the tones, in the
// bins or among the estimated harmonics; SFDR a bound when it is below
// noise. The least SFDR can be counts every component below noise at the
// most it can be.
void find_spur(const bins &b, double pf, double bin_hz, const std::vector<estimate> &est, channel_metrics &m)
{
    spur s;
    bool found = spur_in_bins(b, m, est, bin_hz, s);
    for (const estimate &e : est) {
        const component &c = m.harmonics[e.index];
        spur se{e.power, c.hz, e.limit, e.order, c.below_noise, c.below_noise && b.per_bin > 0};
        if (!found || se.shown() > s.shown())
            s = se;
        found = true;
    }
    if (!found)
        return;
    m.spur_hz = s.hz;
    m.spur_order = s.order;
    m.spur_below_noise = s.below;
    m.sfdr_bound = s.bounded;
    m.spur_dbfs = ratio_db(s.shown(), P_FS);
    m.sfdr_dbc = ratio_db(pf, s.shown());
    m.sfdr_min_dbc = ratio_db(pf, largest_possible(m, s.shown()));
}

// THD from the harmonics that stand above noise, a figure measured; when
// none does, the sum of all that noise could hide in theirs, a bound. The
// most THD can be counts each harmonic below noise at that most.
void total_distortion(const bins &b, double pf, const std::vector<estimate> &est, channel_metrics &m)
{
    if (m.harmonics.empty()) {
        m.thd_dbc = NAN_;
        return;
    }
    double above = 0, most = 0;
    bool any_above = false;
    for (size_t i = 0; i < m.harmonics.size(); ++i) {
        int who = OWN_HARM + static_cast<int>(i);
        const estimate *e = estimated(est, who);
        double ph = e ? e->power : owned_power(b, who);
        if (!m.harmonics[i].below_noise) {
            above += ph;
            most += ph;
            any_above = true;
            continue;
        }
        int count = 0;
        for (long k = 0; k <= b.n2; ++k)
            count += b.owner[static_cast<size_t>(k)] == who;
        most += std::max(ph, e ? e->limit : noise_threshold(b, std::max(count, 1), NOISE_CONFIDENCE));
    }
    m.thd_bound = !any_above;
    double thd = any_above ? above : most;
    m.thd_dbc = thd > P_ZERO ? db(thd / pf) : -INF;
    m.thd_max_dbc = most > P_ZERO ? db(most / pf) : -INF;
}

// Noise, and noise with distortion, over the whole zone; the bins of an
// estimated harmonic count as noise, its power from the fit as distortion.
void noise_figures(const bins &b, double pf, double fs, channel_metrics &m, const std::vector<estimate> &est = {})
{
    double excluded_w = 0, nad = 0;
    for (long k = 0; k <= b.n2; ++k) {
        int o = b.owner[static_cast<size_t>(k)];
        if (o == OWN_DC || o == OWN_FUND || o == OWN_TONE2 || estimated(est, o))
            excluded_w += bin_weight(k, b.n2);
        else
            nad += b.p[static_cast<size_t>(k)];
    }
    for (const estimate &e : est)
        nad += e.power;
    double pnoise = b.per_bin * static_cast<double>(b.n2);
    nad += b.per_bin * excluded_w;
    if (pnoise <= P_ZERO)
        pnoise = 0;
    if (nad <= P_ZERO)
        nad = 0;
    m.snrfs_db = ratio_db(P_FS, pnoise);
    m.nsd_dbfs_hz = pnoise > 0 ? db(pnoise / P_FS) - db(fs / 2.0) : -INF;
    m.enob_fs_bits = nad > 0 ? std::log2(2.0 * FULL_SCALE_CODES / std::sqrt(12.0 * nad)) : INF;
    if (!(pf > 0))
        return;
    m.snr_db = ratio_db(pf, pnoise);
    m.sinad_db = ratio_db(pf, nad);
    m.enob_bits = std::isfinite(m.sinad_db) ? (m.sinad_db - 1.76) / 6.02 : m.sinad_db;
}

// Level, frequency and DC from sine fits of each capture, averaged.
sine_fit fit_captures(const std::vector<const std::vector<double> *> &xs, double f0_bins, double fs)
{
    double power = 0, hz = 0, dc = 0, count = static_cast<double>(xs.size());
    for (const std::vector<double> *x : xs) {
        dsp::fit_result r = dsp::sine_fit4(*x, f0_bins / static_cast<double>(x->size()));
        power += r.amplitude * r.amplitude / 2.0 / count;
        hz += r.cycles_per_sample * fs / count;
        dc += r.dc / count;
    }
    return sine_fit{true, ratio_db(power, P_FS), hz, dc};
}

struct channel_setup {
    const window &win;
    int span;
    double fs;
    const analysis_options &opt;
};

// Clipping and offset binary, from the samples themselves.
void check_samples(transform &t, const captures_of_channel &xs, const channel_setup &cs, channel_metrics &m)
{
    for (const std::vector<double> *x : xs)
        m.clipped_samples += clipped(*x);
    if (m.clipped_samples > 0)
        m.warnings |= WARN_CLIPPING;
    if (looks_offset_binary(t, *xs.front(), cs.win, cs.span))
        m.warnings |= WARN_OFFSET_BINARY;
}

void keep_for_plot(const channel_input &in, channel_metrics &m)
{
    m.spectrum_dbfs.resize(in.peak.size());
    for (size_t k = 0; k < in.peak.size(); ++k)
        m.spectrum_dbfs[k] = db(std::max(in.peak[k], P_ZERO) / P_FS);
}

// The fundamental, DC, and a first look at the noise with both set aside.
tone claim_fundamental(bins &b, const channel_setup &cs, double bin_hz, channel_metrics &m)
{
    double near = cs.opt.fundamental_hz >= 0 ? fold_freq(cs.opt.fundamental_hz / bin_hz, static_cast<double>(b.n)) : -1;
    tone f1 = claim_tone(b, peak_bin(b.p, near, cs.span), OWN_FUND);
    claim(b, 0, OWN_DC);
    estimate_noise(b);
    noise_figures(b, 0, cs.fs, m);
    m.noise_bin_dbfs = b.per_bin > 0 ? db(b.per_bin * cs.win.sw2 * static_cast<double>(b.n) /
                                          (cs.win.sw * cs.win.sw) / P_FS)
                                     : -INF;
    return f1;
}

// Nothing stands TONE_MIN_DB above the noise of its bins: the would-be
// tone's bins are noise too, and only the noise figures are given.
bool no_tone(bins &b, const tone &f1, double fs, channel_metrics &m)
{
    if (f1.power >= std::pow(10.0, TONE_MIN_DB / 10.0) * b.per_bin * f1.count)
        return false;
    m.warnings |= WARN_NO_TONE;
    for (int &o : b.owner)
        o = o == OWN_FUND ? OWN_NOISE : o;
    estimate_noise(b);
    noise_figures(b, 0, fs, m);
    return true;
}

// The second tone, the harmonics and the products claimed, the harmonics
// about the tone estimated from the record; then, with the noise known from
// what is left, each judged against it.
std::vector<estimate> claim_distortion(bins &b, const tone &f1, const captures_of_channel &xs, const channel_setup &cs,
                                       double bin_hz, double pf, channel_metrics &m)
{
    tone f2{};
    std::vector<claimed> harm_claims, imd_claims;
    std::vector<estimate> est;
    m.two_tone = claim_second_tone(b, f1, cs.opt.tones, &f2);
    claim_harmonics(b, f1, cs.opt.harmonics, bin_hz, m, harm_claims, est);
    if (m.two_tone) {
        claim_products(b, f1, f2, bin_hz, m, imd_claims);
        m.tone2_hz = f2.bins_hz * bin_hz;
        m.tone2_dbfs = ratio_db(f2.power, P_FS);
    }
    estimate_noise(b);
    judge_components(b, m.harmonics, harm_claims);
    judge_components(b, m.imd_products, imd_claims);
    fit_harmonics(xs, b, f1, m.two_tone ? &f2 : nullptr, cs.opt.harmonics, est);
    judge_estimates(b, pf, bin_hz, m.harmonics, est);
    if (m.two_tone)
        worst_products(m);
    return est;
}

// The fundamental's level and frequency, from the spectrum or, when the
// tone shares its bins with DC or fs/2 (neither the span's sum nor the
// windowed mean can be trusted there), from the sine fit; its power.
double fundamental_level(const bins &b, const tone &f1, const captures_of_channel &xs, const channel_setup &cs,
                         double bin_hz, channel_metrics &m)
{
    m.fundamental_hz = f1.bins_hz * bin_hz;
    m.fundamental_dbfs = db(f1.power / P_FS);
    bool near_dc = f1.bin - cs.span <= 0, near_nyquist = f1.bin + cs.span >= b.n2;
    if (cs.span == 0 || !(near_dc || near_nyquist))
        return f1.power;
    m.warnings |= near_dc ? WARN_TONE_NEAR_DC : WARN_TONE_NEAR_NYQUIST;
    m.fit = fit_captures(xs, f1.bins_hz, cs.fs);
    m.fundamental_hz = m.fit.hz;
    m.fundamental_dbfs = m.fit.amplitude_dbfs;
    m.dc = m.fit.dc;
    return P_FS * std::pow(10.0, m.fit.amplitude_dbfs / 10.0);
}

channel_metrics measure(transform &t, const captures_of_channel &xs, const channel_setup &cs)
{
    channel_metrics m{};
    clear_figures(m);
    check_samples(t, xs, cs, m);
    channel_input in = average_spectra(t, xs, cs.win);
    m.dc = in.dc;
    keep_for_plot(in, m);
    m.has_signal = has_ac(in.p);
    if (!m.has_signal) {
        m.warnings |= WARN_NO_TONE;
        return m;
    }
    long n = static_cast<long>(t.n);
    double bin_hz = cs.fs / static_cast<double>(n);
    bins b{in.p, std::vector<int>(in.p.size(), OWN_NOISE), n, n / 2, cs.span, static_cast<double>(xs.size()),
           cs.win.w.empty() ? 1.0 : cs.win.dependence};
    tone f1 = claim_fundamental(b, cs, bin_hz, m);
    if (no_tone(b, f1, cs.fs, m))
        return m;
    double pf = fundamental_level(b, f1, xs, cs, bin_hz, m);
    std::vector<estimate> est = claim_distortion(b, f1, xs, cs, bin_hz, pf, m);
    find_spur(b, pf, bin_hz, est, m);
    total_distortion(b, pf, est, m);
    noise_figures(b, pf, cs.fs, m, est);
    return m;
}

// The shape of a window other than none.
const dsp::window_shape &shape_of(window_choice kind)
{
    return kind == WINDOW_HANN ? dsp::HANN : dsp::BLACKMAN_HARRIS_7;
}

window window_for(window_choice kind, size_t n)
{
    return kind == WINDOW_NONE ? dsp::rectangular_window(n) : dsp::make_window(shape_of(kind), n);
}

window_choice choose_window(transform &t, const std::vector<capture_data> &caps, window_choice asked)
{
    if (asked != WINDOW_AUTO)
        return asked;
    // None only if every channel that carries a signal has its tone on a bin.
    window none = dsp::rectangular_window(t.n);
    for (const auto &x : caps.front().ch) {
        spectrum s = power_spectrum(t, x, 0.0, none);
        if (has_ac(s.p) && !on_bin(s.p))
            return WINDOW_BLACKMAN_HARRIS;
    }
    return WINDOW_NONE;
}

}  // namespace

capture_analysis analyse_captures(const std::vector<capture_data> &caps, double fs_hz, const analysis_options &opt)
{
    capture_analysis a{};
    a.fs_hz = fs_hz;
    a.samples = caps.front().samples();
    a.captures = caps.size();
    a.harmonics = opt.harmonics;
    transform t(a.samples);
    a.window = choose_window(t, caps, opt.window);
    a.windowed = a.window != WINDOW_NONE;
    window win = window_for(a.window, a.samples);
    a.leakage_span = opt.span >= 0 ? opt.span : a.window == WINDOW_NONE ? 0 : shape_of(a.window).span;
    channel_setup cs{win, a.leakage_span, fs_hz, opt};
    for (size_t c = 0; c < CAPTURE_CHANNELS; ++c) {
        std::vector<const std::vector<double> *> xs;
        for (const capture_data &cap : caps)
            xs.push_back(&cap.ch[c]);
        a.ch[c] = measure(t, xs, cs);
    }
    return a;
}

capture_analysis analyse_capture(const capture_data &cap, double fs_hz, const analysis_options &opt)
{
    return analyse_captures(std::vector<capture_data>{cap}, fs_hz, opt);
}

const char *window_name(const capture_analysis &a)
{
    switch (a.window) {
    case WINDOW_NONE:
        return "none";
    case WINDOW_HANN:
        return "hann";
    default:
        return "blackman-harris-7";
    }
}
