/*
 * Measures how much later each channel sees a common tone than the reference channel, from the
 * phases of fitted sines. measure_skew gives one set of delays per capture, combine_skew merges
 * the sets and finds how far each delay spreads between captures, and skew_moved picks the
 * channels whose spread is too large. The text and JSON functions only format those results.
 * Delays are in samples throughout and are known only modulo the tone's period.
 */
#include "skew.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dsp/sine_fit.h"
#include "input_error.h"
#include "spectrum.h"

namespace {

constexpr double PI = 3.14159265358979323846;

// The tone the spectrum finds on channel c, in cycles per sample (the
// analysis runs at a sample rate of 1): the four-parameter fit's start. A
// channel whose spectrum has no tone (the capture analysis's no-tone rule:
// nothing TONE_MIN_DB above the noise of its bins) has no phase to give.
double spectrum_tone(const channel_metrics &m, int c, const std::string &name)
{
    if ((m.warnings & WARN_NO_TONE) != 0)
        throw input_error(name, 0,
                          std::string(CAPTURE_CHANNEL_NAMES[c]) +
                              ": no tone (nothing stands 20 dB above the noise in its bins); skew needs the one "
                              "tone on every channel");
    return m.fundamental_hz;
}

std::string fraction(double cycles)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.7f", cycles);
    return buf;
}

// A delay moved by whole periods into (-period/2, period/2].
double wrapped(double d, double period) { return d - period * std::ceil(d / period - 0.5); }

std::string samples_text(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

}  // namespace

skew_file measure_skew(const capture_data &cap, const std::string &name)
{
    // At a sample rate of 1 the analysis's fundamental_hz is already in cycles per sample, the
    // unit the fits take.
    capture_analysis a = analyse_capture(cap, 1.0);
    dsp::fit_result fit[CAPTURE_CHANNELS];
    for (int c = 0; c < CAPTURE_CHANNELS; ++c)
        fit[c] = dsp::sine_fit4(cap.ch[static_cast<size_t>(c)], spectrum_tone(a.ch[c], c, name));
    // A frequency difference times the capture's length is the number of cycles two tones drift
    // apart over it: 0.00001 cycles per sample over 50000 samples is half a cycle.
    const double f = fit[SKEW_REFERENCE].cycles_per_sample, n = static_cast<double>(cap.samples());
    for (int c = 0; c < CAPTURE_CHANNELS; ++c)
        if (std::fabs(fit[c].cycles_per_sample - f) * n > SKEW_TONE_CYCLES_APART)
            throw input_error(name, 0,
                              std::string(CAPTURE_CHANNEL_NAMES[c]) + ": a tone at " +
                                  fraction(fit[c].cycles_per_sample) + " of the sample rate, " +
                                  CAPTURE_CHANNEL_NAMES[SKEW_REFERENCE] + "'s at " + fraction(f) +
                                  ": skew needs one tone on every channel (one source split four ways)");
    // The delays start at zero, and the reference, skipped in the loop below, keeps that zero.
    skew_file s{f, {}};
    const double w = 2.0 * PI * f, ref_phase = fit[SKEW_REFERENCE].phase;
    for (int c = 0; c < CAPTURE_CHANNELS; ++c) {
        // Each other channel is fitted again with the frequency held at the reference's f. Phases
        // compare as a delay only at one shared frequency; the four-parameter fits each settled on
        // their own.
        if (c == SKEW_REFERENCE)
            continue;
        // x[n] = A cos(w (n - d) + phase0): the phase falls by w d.
        double phase = dsp::sine_fit3(cap.ch[static_cast<size_t>(c)], f).phase;
        // With f = 0.1 the period is 10 samples. A phase 0.314 rad behind the reference gives a
        // delay of 0.5; the same lag reported as 5.969 rad ahead gives -9.5, which wrapped brings
        // back to 0.5.
        s.delay[c] = wrapped(-(phase - ref_phase) / w, 1.0 / f);
    }
    return s;
}

// Needs at least one file, since the first one sets both the period reported and the delay the
// others are compared with.
skew_result combine_skew(const std::vector<skew_file> &files)
{
    skew_result r{};
    r.files = files.size();
    r.period_samples = 1.0 / files.front().cycles_per_sample;
    for (int c = 0; c < CAPTURE_CHANNELS; ++c) {
        const double first = files.front().delay[c];
        double lo = first, hi = first;
        for (const skew_file &s : files) {
            // The whole periods that bring it nearest the first capture's.
            double period = 1.0 / s.cycles_per_sample;
            // Without this step a delay near half a period would seem to jump. With a period of
            // 10, a first delay of 4.9 and a later one of -4.9, one period is added to give 5.1, a
            // spread of 0.2 and not 9.8.
            double d = s.delay[c] - period * std::round((s.delay[c] - first) / period);
            lo = std::min(lo, d);
            hi = std::max(hi, d);
        }
        // The delay reported is the first file's, not a mean; the spread is the largest less the
        // smallest, 0 for a single file.
        r.ch[c] = skew_channel{CAPTURE_CHANNEL_NAMES[c], first, hi - lo};
    }
    return r;
}

// Returns channel indices in rising order. A spread equal to the tolerance does not count as
// moved.
std::vector<int> skew_moved(const skew_result &r, double tolerance)
{
    std::vector<int> moved;
    for (int c = 0; c < CAPTURE_CHANNELS; ++c)
        if (c != SKEW_REFERENCE && r.ch[c].spread_samples > tolerance)
            moved.push_back(c);
    return moved;
}

std::string skew_text(const skew_result &r, const std::string &name)
{
    std::string out = "Skew of " + name + ": each channel's delay to " + CAPTURE_CHANNEL_NAMES[SKEW_REFERENCE] +
                      " (positive: it sees the tone later)\n";
    for (int c = 0; c < CAPTURE_CHANNELS; ++c) {
        const skew_channel &ch = r.ch[c];
        out += std::string(ch.name) + ": ";
        if (c == SKEW_REFERENCE) {
            out += "the reference\n";
            continue;
        }
        out += "delay " + samples_text(ch.delay_samples) + " samples";
        // One file has no spread to speak of, so it is left out here, while skew_json writes it
        // regardless.
        if (r.files > 1)
            out += " (spread " + samples_text(ch.spread_samples) + " over " + std::to_string(r.files) + " files)";
        out += "\n";
    }
    out += "Each delay is known modulo the tone's period, " + samples_text(r.period_samples) +
           " samples: the true delay may differ from it by whole periods.\n";
    return out;
}

// Takes the indices skew_moved returned, with the same result and tolerance, or the sentence would
// not hold; an empty list gives an empty string.
std::string skew_moved_text(const skew_result &r, const std::vector<int> &moved, double tolerance)
{
    std::string out;
    char tol[32];
    std::snprintf(tol, sizeof tol, "%g", tolerance);
    for (int c : moved)
        out += std::string(r.ch[c].name) + ": moved " + samples_text(r.ch[c].spread_samples) +
               " samples between files, more than the tolerance of " + tol + "\n";
    return out;
}

nlohmann::json skew_json(const skew_result &r)
{
    nlohmann::json j;
    j["channels"] = nlohmann::json::array();
    for (const skew_channel &ch : r.ch)
        j["channels"].push_back(
            {{"name", ch.name}, {"delay_samples", ch.delay_samples}, {"spread_samples", ch.spread_samples}});
    j["period_samples"] = r.period_samples;
    j["files"] = r.files;
    return j;
}
