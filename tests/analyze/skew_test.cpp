// tanager-analyze skew: synthetic captures of one tone whose four channels
// are delayed by known fractions of a sample (rounded to 12-bit codes, with
// a little seeded noise), the delays' wrap at half a period, their spread
// over several files against --expect-constant, the inputs it refuses; and
// the simulated card with one source split to its four inputs.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "analyze_support.h"
#include "card_fixture.h"

namespace {

using analyze_test::analyze;
using analyze_test::analyze_json;
using nlohmann::json;

constexpr double PI = 3.14159265358979323846;
constexpr double F = 0.0731;  // cycles per sample: 299.4 cycles in 4096 samples, off every bin
constexpr double P = 1.0 / F;  // the period, 13.68 samples
constexpr double DELAY_TOL = 0.01;
const char *const NAMES[4] = {"ADC0 A", "ADC0 B", "ADC1 A", "ADC1 B"};

struct channel_tone {
    double delay = 0;  // samples: the channel sees the tone this much later
    double amp = 1500;
    double cycles = F;
};

struct split_tone {
    std::array<channel_tone, 4> ch;
    double phase = 0.7;  // radians at sample 0 of an undelayed channel
    double noise_rms = 0.5;
    unsigned seed = 1;
    int samples = 4096;
};

split_tone delayed(std::array<double, 4> delays, double cycles = F)
{
    split_tone t;
    for (size_t c = 0; c < 4; ++c)
        t.ch[c] = channel_tone{delays[c], 1500, cycles};
    return t;
}

// x[n] = round(A cos(2 pi f (n - d) + phase) + noise)
std::string capture_of(const split_tone &t)
{
    std::mt19937 rng(t.seed);
    std::normal_distribution<double> gauss(0.0, t.noise_rms);
    std::array<std::vector<int>, 4> codes;
    for (int n = 0; n < t.samples; ++n)
        for (size_t c = 0; c < 4; ++c) {
            const channel_tone &ch = t.ch[c];
            double v = ch.amp * std::cos(2 * PI * ch.cycles * (n - ch.delay) + t.phase) + gauss(rng);
            codes[c].push_back(static_cast<int>(std::lround(std::clamp(v, -2048.0, 2047.0))));
        }
    return analyze_test::capture_text(codes);
}

// The delay a whole number of periods away that lies within half a period of
// 0 (no case sits on the edge itself).
double within_half_period(double d, double period) { return d - period * std::round(d / period); }

std::string fixed3(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

struct files {
    cli::temp_dir dir;
    std::vector<std::string> paths;
    std::string add(const split_tone &t)
    {
        paths.push_back(dir.file("cap" + std::to_string(paths.size()) + ".tsv"));
        cli::write_file(paths.back(), capture_of(t));
        return paths.back();
    }
    std::vector<std::string> args(std::vector<std::string> head) const
    {
        head.insert(head.begin() + 1, paths.begin(), paths.end());
        return head;
    }
};

// Each channel's delay to ADC0 A, the delays wrapped into one period: the
// reference delayed too, a tone of a short period that wraps several of
// them, a capture of another length, a quiet channel.
TEST(AnalyzeSkew, DelaysOfOneCaptureAreTheSynthesisDelays)
{
    struct delay_case {
        const char *what;
        split_tone tone;
    };
    split_tone short_capture = delayed({0, 0.25, -1.5, 3.75});
    short_capture.samples = 1000;
    short_capture.seed = 7;
    split_tone quiet = delayed({0, -2.2, 0.6, 5.1});
    quiet.ch[3].amp = 40;
    const delay_case cases[] = {
        {"the example delays", delayed({0, 0.25, -1.5, 3.75})},
        {"the reference delayed too", delayed({2.0, 2.25, 0.5, 5.75})},
        {"a period of 3.2 samples", delayed({0, 0.25, -1.5, 3.75}, 0.31)},
        {"1000 samples", short_capture},
        {"a quiet channel", quiet},
    };
    for (const delay_case &c : cases) {
        SCOPED_TRACE(c.what);
        files f;
        f.add(c.tone);
        const double period = 1.0 / c.tone.ch[0].cycles;
        json j = analyze_json(f.args({"skew", "--json"}));
        ASSERT_EQ(j["channels"].size(), 4u) << j;
        EXPECT_NEAR(j["period_samples"].get<double>(), period, period * 1e-5);
        EXPECT_EQ(j["files"], 1);
        for (size_t ch = 0; ch < 4; ++ch) {
            const json &got = j["channels"][ch];
            EXPECT_EQ(got["name"], NAMES[ch]);
            double truth = within_half_period(c.tone.ch[ch].delay - c.tone.ch[0].delay, period);
            EXPECT_NEAR(got["delay_samples"].get<double>(), truth, DELAY_TOL) << NAMES[ch];
            EXPECT_EQ(got["spread_samples"].get<double>(), 0.0);
        }
        EXPECT_EQ(j["channels"][0]["delay_samples"].get<double>(), 0.0);
    }
}

// Just inside half a period a delay stays, just beyond it comes out a period
// less; -P/2 and beyond comes out a period more: the range is (-P/2, P/2].
TEST(AnalyzeSkew, DelaysWrapAtHalfAPeriod)
{
    files f;
    f.add(delayed({0, P / 2 - 0.05, P / 2 + 0.05, -P / 2 - 0.05}));
    json j = analyze_json(f.args({"skew", "--json"}));
    const double expected[4] = {0, P / 2 - 0.05, -P / 2 + 0.05, P / 2 - 0.05};
    for (size_t ch = 0; ch < 4; ++ch)
        EXPECT_NEAR(j["channels"][ch]["delay_samples"].get<double>(), expected[ch], DELAY_TOL) << NAMES[ch];
}

// The text: a line per channel and the period the delays are known modulo.
TEST(AnalyzeSkew, TextNamesEachDelayAndTheAmbiguity)
{
    files f;
    std::string path = f.add(delayed({0, 0.25, -1.5, 3.75}));
    cli::result one = analyze({"skew", path});
    cli::expect_output(one, "Skew of " + path +
                                ": each channel's delay to ADC0 A (positive: it sees the tone later)\n"
                                "ADC0 A: the reference\n"
                                "ADC0 B: delay 0.250 samples\n"
                                "ADC1 A: delay -1.500 samples\n"
                                "ADC1 B: delay 3.750 samples\n"
                                "Each delay is known modulo the tone's period, " + fixed3(P) +
                                " samples: the true delay may differ from it by whole periods.\n");
    split_tone later = delayed({0, 0.25, -1.5, 3.75});
    later.seed = 2;
    later.phase = -2.0;
    f.add(later);
    cli::result two = analyze(f.args({"skew"}));
    EXPECT_EQ(two.status, 0) << two.err;
    EXPECT_NE(two.out.find("Skew of " + path + " and 1 more: "), std::string::npos) << two.out;
    EXPECT_NE(two.out.find("\nADC1 A: delay -1.500 samples (spread 0.000 over 2 files)\n"), std::string::npos)
        << two.out;
}

// Over several files (each capture at its own phase, of its own length and
// noise), one channel's delay moved: its spread is the move, the others'
// none; --expect-constant names it when the move exceeds the tolerance. A
// delay that crosses half a period between files counts what it moved, not
// the period it jumps by.
TEST(AnalyzeSkew, SpreadOverFilesAndExpectConstant)
{
    struct move_case {
        const char *what;
        std::array<double, 4> first;
        size_t moved;
        double by;
        std::vector<std::string> options;
        int status;
    };
    const move_case cases[] = {
        {"0.3 samples, tolerance 0.1", {0, 0.25, -1.5, 3.75}, 2, 0.3, {}, 1},
        {"0.05 samples, tolerance 0.1", {0, 0.25, -1.5, 3.75}, 2, 0.05, {}, 0},
        {"0.3 samples, tolerance 0.5", {0, 0.25, -1.5, 3.75}, 3, 0.3, {"--tolerance", "0.5"}, 0},
        {"across half a period", {0, P / 2 - 0.1, -1.5, 3.75}, 1, 0.2, {}, 1},
    };
    for (const move_case &c : cases) {
        SCOPED_TRACE(c.what);
        files f;
        for (int k = 0; k < 3; ++k) {
            split_tone t = delayed(c.first);
            t.phase = 0.7 + 1.9 * k;
            t.seed = 10 + static_cast<unsigned>(k);
            t.samples = 4096 - 1024 * k;
            if (k == 2)
                t.ch[c.moved].delay += c.by;
            f.add(t);
        }
        std::vector<std::string> args = f.args({"skew", "--json", "--expect-constant"});
        args.insert(args.end(), c.options.begin(), c.options.end());
        cli::result r = analyze(args);
        ASSERT_EQ(r.status, c.status) << r.err << r.out;
        json j = json::parse(r.out);
        EXPECT_EQ(j["files"], 3);
        for (size_t ch = 0; ch < 4; ++ch) {
            const json &got = j["channels"][ch];
            EXPECT_NEAR(got["delay_samples"].get<double>(), within_half_period(c.first[ch], P), DELAY_TOL);
            EXPECT_NEAR(got["spread_samples"].get<double>(), ch == c.moved ? c.by : 0.0, DELAY_TOL) << NAMES[ch];
        }
        EXPECT_EQ(j["moved"], c.status == 1 ? json::array({NAMES[c.moved]}) : json::array());

        // The text says which channel moved and by how much.
        args = f.args({"skew", "--expect-constant"});
        args.insert(args.end(), c.options.begin(), c.options.end());
        r = analyze(args);
        EXPECT_EQ(r.status, c.status);
        std::string line = std::string(NAMES[c.moved]) + ": moved " + fixed3(c.by) + " samples between files";
        EXPECT_EQ(r.out.find(line) != std::string::npos, c.status == 1) << r.out;
        EXPECT_EQ(r.out.find(": moved ") != std::string::npos, c.status == 1) << r.out;
    }
}

// A channel without a tone, or with another tone than ADC0 A's: status 2,
// the file and the channel named, nothing on standard output. A bad
// tolerance is a wrong command line.
TEST(AnalyzeSkew, RefusesWhatHoldsNoCommonTone)
{
    split_tone silent = delayed({0, 0.25, -1.5, 3.75});
    silent.ch[3].amp = 0;
    split_tone flat = silent;
    flat.noise_rms = 0;
    split_tone other = delayed({0, 0.25, -1.5, 3.75});
    other.ch[1].cycles = 0.0800;
    split_tone near = delayed({0, 0.25, -1.5, 3.75});
    near.ch[2].cycles = F + 0.5 / 4096;  // half a bin apart: another generator
    struct refusal {
        const char *what;
        split_tone tone;
        std::string message;  // after "FILE: "
    } cases[] = {
        {"noise only", silent, "ADC1 B: no tone"},
        {"nothing at all", flat, "ADC1 B: no tone"},
        {"another tone", other, "ADC0 B: a tone at 0.0800000 of the sample rate, ADC0 A's at 0.0731000: skew needs "
                                "one tone on every channel (one source split four ways)"},
        {"a tone half a bin away", near, "ADC1 A: a tone at"},
    };
    for (const refusal &c : cases) {
        SCOPED_TRACE(c.what);
        files f;
        f.add(delayed({0, 0.25, -1.5, 3.75}));
        std::string bad = f.add(c.tone);
        cli::result r = analyze(f.args({"skew", "--json"}));
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("tanager-analyze: " + bad + ": " + c.message, 0), 0u) << r.err;
    }
    files f;
    f.add(delayed({0, 0.25, -1.5, 3.75}));
    for (const char *tol : {"-0.1", "inf", "x"}) {
        cli::result r = analyze(f.args({"skew", "--expect-constant", "--tolerance", tol}));
        EXPECT_EQ(r.status, 2) << tol;
        EXPECT_EQ(r.out, "");
    }
}

// The simulated card with one source split to its four inputs: bring-up
// starts every FIFO at the same sample, so each channel's delay is 0 (the
// converter's noise and jitter aside) whatever phase each capture starts
// at, and stays so; an input's phase set 90 degrees ahead shows as a
// quarter period earlier.
TEST(AnalyzeSkew, TheCardAlignsItsFourChannels)
{
    cli::card card{cli::native()};
    card.simctl({"reset", "--bench", "--force"});
    card.simctl({"input", "all", "freq", "70e6"});
    card.ok({"i", "b0"});
    std::vector<std::string> caps;
    for (const char *name : {"a.tsv", "b.tsv"}) {
        caps.push_back(card.dir.file(name));
        card.ok({"c", caps.back()});
    }
    const double period = 1e9 / 70e6;
    json j = analyze_json({"skew", caps[0], caps[1], "--json"});
    EXPECT_NEAR(j["period_samples"].get<double>(), period, 1e-5);
    for (size_t ch = 0; ch < 4; ++ch) {
        EXPECT_NEAR(j["channels"][ch]["delay_samples"].get<double>(), 0.0, DELAY_TOL) << NAMES[ch];
        EXPECT_NEAR(j["channels"][ch]["spread_samples"].get<double>(), 0.0, DELAY_TOL) << NAMES[ch];
    }
    EXPECT_EQ(analyze({"skew", caps[0], caps[1], "--expect-constant"}).status, 0);

    card.simctl({"input", "1", "phase", "90"});
    caps.push_back(card.dir.file("c.tsv"));
    card.ok({"c", caps.back()});
    j = analyze_json({"skew", caps[2], "--json"});
    EXPECT_NEAR(j["channels"][1]["delay_samples"].get<double>(), -period / 4, DELAY_TOL);
    cli::result r = analyze({"skew", caps[0], caps[1], caps[2], "--expect-constant"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("ADC0 B: moved " + fixed3(period / 4) + " samples between files"), std::string::npos)
        << r.out;
}

}  // namespace
