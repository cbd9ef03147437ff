// The capture metrics of tanager-analyze on synthetic captures whose content
// is known: every expected value is computed here in closed form from the
// synthesis parameters (and the noise actually added), not with the
// analyser's code.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "analyze_support.h"

namespace {

using analyze_test::analyze_json;
using nlohmann::json;

constexpr double PI = 3.14159265358979323846;
constexpr double FS = 1.0e9;
constexpr int N = 4096;
constexpr double P_FS = 2048.0 * 2048.0 / 2.0;

double db10(double r) { return 10.0 * std::log10(r); }

struct tone_spec {
    double dc = 0;
    double freq_bins = 0;  // fundamental, in bins of FS/N
    double amp = 0;        // peak codes
    double phase = 0.3;
    std::vector<std::pair<int, double>> harmonics;  // order, peak codes
    double noise_rms = 0;
    double clip = 2047;    // symmetric clipping level (codes)
    unsigned seed = 1;
};

struct synthesis {
    std::vector<int> codes;
    double noise_power;  // variance of what the capture holds beyond the tones and DC
    double noise_mean;   // and its mean, which belongs to the DC offset
};

// Samples rounded to codes; the noise power is that of the difference from
// the ideal (unclipped) signal, so rounding counts as noise too.
synthesis synthesize(const tone_spec &t, int n = N)
{
    std::mt19937 rng(t.seed);
    std::normal_distribution<double> gauss(0.0, t.noise_rms > 0 ? t.noise_rms : 1.0);
    synthesis s;
    double se = 0, se2 = 0;
    for (int i = 0; i < n; ++i) {
        double ph = 2 * PI * t.freq_bins * i / n + t.phase;
        double ideal = t.dc + t.amp * std::sin(ph);
        for (auto [h, a] : t.harmonics)
            ideal += a * std::sin(h * ph);
        double v = ideal + (t.noise_rms > 0 ? gauss(rng) : 0.0);
        v = std::clamp(v, -t.clip, t.clip);
        int code = static_cast<int>(std::lround(v));
        s.codes.push_back(code);
        double e = code - ideal;
        se += e;
        se2 += e * e;
    }
    s.noise_mean = se / n;
    s.noise_power = se2 / n - s.noise_mean * s.noise_mean;
    return s;
}

// A bin folded into the first Nyquist zone.
double fold(double bins, double n = N)
{
    double f = std::fmod(bins, n);
    return f > n / 2 ? n - f : f;
}

struct expected {
    double fundamental_hz, fundamental_dbfs, snr, sinad, sfdr, thd, enob, snrfs, nsd, dc;
};

// The closed-form metrics of a clean tone with harmonics and noise.
expected closed_form(const tone_spec &t, const synthesis &s)
{
    double noise_power = s.noise_power;
    double pf = t.amp * t.amp / 2, ph = 0, largest = 0;
    for (auto [h, a] : t.harmonics) {
        ph += a * a / 2;
        largest = std::max(largest, a * a / 2);
    }
    expected e{};
    e.fundamental_hz = fold(t.freq_bins) * FS / N;
    e.fundamental_dbfs = db10(pf / P_FS);
    e.snr = db10(pf / noise_power);
    e.sinad = db10(pf / (noise_power + ph));
    e.sfdr = db10(pf / largest);
    e.thd = db10(ph / pf);
    e.enob = (e.sinad - 1.76) / 6.02;
    e.snrfs = db10(P_FS / noise_power);
    e.nsd = db10(noise_power / P_FS) - db10(FS / 2);
    e.dc = t.dc + s.noise_mean;
    return e;
}

json run_capture(const std::array<std::vector<int>, 4> &ch, const std::vector<std::string> &extra = {})
{
    cli::temp_dir dir;
    std::string file = dir.file("cap.tsv");
    cli::write_file(file, analyze_test::capture_text(ch));
    std::vector<std::string> args = {"capture", file, "--json"};
    args.insert(args.end(), extra.begin(), extra.end());
    return analyze_json(args);
}

void expect_metrics(const json &c, const expected &e, double tol_db, double tol_hz, double tol_dc)
{
    SCOPED_TRACE(c["name"].get<std::string>());
    EXPECT_NEAR(c["fundamental_hz"].get<double>(), e.fundamental_hz, tol_hz);
    EXPECT_NEAR(c["fundamental_dbfs"].get<double>(), e.fundamental_dbfs, tol_db);
    EXPECT_NEAR(c["snr_db"].get<double>(), e.snr, tol_db);
    EXPECT_NEAR(c["sinad_db"].get<double>(), e.sinad, tol_db);
    EXPECT_NEAR(c["sfdr_dbc"].get<double>(), e.sfdr, tol_db);
    EXPECT_NEAR(c["thd_dbc"].get<double>(), e.thd, tol_db);
    EXPECT_NEAR(c["enob_bits"].get<double>(), e.enob, tol_db / 6.02);
    EXPECT_NEAR(c["snrfs_db"].get<double>(), e.snrfs, tol_db);
    EXPECT_NEAR(c["nsd_dbfs_hz"].get<double>(), e.nsd, tol_db);
    EXPECT_NEAR(c["dc"].get<double>(), e.dc, tol_dc);
}

void expect_harmonics(const json &c, const tone_spec &t, double tol_db, double tol_hz, double fs = FS)
{
    for (auto [h, a] : t.harmonics) {
        SCOPED_TRACE("harmonic " + std::to_string(h));
        auto it = std::find_if(c["harmonics"].begin(), c["harmonics"].end(),
                               [h = h](const json &x) { return x["order"] == h; });
        ASSERT_NE(it, c["harmonics"].end());
        EXPECT_NEAR((*it)["hz"].get<double>(), fold(h * t.freq_bins) * fs / N, tol_hz);
        EXPECT_NEAR((*it)["dbc"].get<double>(), 20 * std::log10(a / t.amp), tol_db);
    }
}

// Harmonics are some 50 dB above the noise of their bins, so that the noise
// moves them by less than the tolerance.
//
// Coherent tones (on a bin): no window, 0.1 dB. One capture holds a tone
// with harmonics (the 5th folding back from above Nyquist), a tone with a DC
// offset, a tone near Nyquist and an all-zero channel.
TEST(AnalyzeCapture, CoherentTonesWithHarmonicsNoiseAndOffset)
{
    tone_spec harm{.freq_bins = 491, .amp = 1800, .harmonics = {{2, 18}, {3, 12}, {5, 9}}, .noise_rms = 2};
    tone_spec offset{.dc = 100.3, .freq_bins = 41, .amp = 1000, .harmonics = {{3, 10}}, .noise_rms = 1, .seed = 2};
    tone_spec high{.freq_bins = 2011, .amp = 2000, .phase = 1.1, .harmonics = {{2, 20}}, .noise_rms = 3,
                   .seed = 3};
    synthesis a = synthesize(harm), b = synthesize(offset), c = synthesize(high);
    json j = run_capture({a.codes, b.codes, c.codes, std::vector<int>(N, 0)});

    EXPECT_EQ(j["fs_hz"], FS);
    EXPECT_EQ(j["samples"], N);
    EXPECT_EQ(j["window"], "none");
    ASSERT_EQ(j["channels"].size(), 4u);
    EXPECT_EQ(j["channels"][0]["name"], "ADC0 A");
    EXPECT_EQ(j["channels"][3]["name"], "ADC1 B");
    expect_metrics(j["channels"][0], closed_form(harm, a), 0.1, 1e-3, 1e-9);
    expect_harmonics(j["channels"][0], harm, 0.1, 1e-3);
    expect_metrics(j["channels"][1], closed_form(offset, b), 0.1, 1e-3, 1e-9);
    expect_metrics(j["channels"][2], closed_form(high, c), 0.1, 1e-3, 1e-9);

    // All zero: no fundamental, no metric, no harmonic; DC 0.
    const json &z = j["channels"][3];
    for (const char *k : {"fundamental_hz", "fundamental_dbfs", "snr_db", "sinad_db", "sfdr_dbc", "thd_dbc",
                          "enob_bits", "snrfs_db", "nsd_dbfs_hz"})
        EXPECT_TRUE(z[k].is_null()) << k;
    EXPECT_EQ(z["dc"], 0.0);
    EXPECT_TRUE(z["harmonics"].empty());
}

// A tone between bins goes through the Blackman-Harris window: 0.5 dB.
// The sample rate is the one given with --fs.
TEST(AnalyzeCapture, NonCoherentToneWindowed)
{
    constexpr double fs = 500.0e6;
    tone_spec t{.freq_bins = 317.37, .amp = 1500, .harmonics = {{2, 15}, {3, 7.5}}, .noise_rms = 2};
    synthesis s = synthesize(t);
    tone_spec t2{.freq_bins = 1203.81, .amp = 900, .harmonics = {{3, 9}}, .noise_rms = 1.5, .seed = 5};
    synthesis s2 = synthesize(t2);
    json j = run_capture({s.codes, s2.codes, s.codes, s2.codes}, {"--fs", "500e6"});
    EXPECT_EQ(j["window"], "blackman-harris-7");
    EXPECT_EQ(j["fs_hz"], fs);
    double scale = fs / FS;  // closed_form works in bins of FS/N
    for (int c = 0; c < 2; ++c) {
        const tone_spec &ts = c == 0 ? t : t2;
        expected e = closed_form(ts, c == 0 ? s : s2);
        e.fundamental_hz *= scale;
        e.nsd = db10((c == 0 ? s.noise_power : s2.noise_power) / P_FS) - db10(fs / 2);
        // The windowed mean stands for DC: within a few noise means of it.
        expect_metrics(j["channels"][c], e, 0.5, 0.05 * fs / N, 0.2);
        expect_harmonics(j["channels"][c], ts, 0.5, 0.05 * fs / N, fs);
    }
}

// A tone clipped at full scale: odd harmonics of the clipped sine, from its
// Fourier series.
TEST(AnalyzeCapture, ClippedTone)
{
    tone_spec t{.freq_bins = 41, .amp = 2600, .harmonics = {}, .noise_rms = 0.5};
    synthesis s = synthesize(t);
    double c = t.clip, A = t.amp, alpha = std::asin(c / A);
    auto b = [&](int n) {  // sine coefficient of order n
        double tone = n == 1 ? 0.5 * (alpha - std::sin(2 * alpha) / 2)
                             : 0.5 * (std::sin((n - 1) * alpha) / (n - 1) - std::sin((n + 1) * alpha) / (n + 1));
        return 4 / PI * (A * tone + c * (std::cos(n * alpha) - std::cos(n * PI / 2)) / n);
    };
    double b1 = b(1), b3 = b(3), b5 = b(5);
    json j = run_capture({s.codes, s.codes, s.codes, s.codes});
    const json &ch = j["channels"][0];
    EXPECT_EQ(j["window"], "none");
    EXPECT_NEAR(ch["fundamental_dbfs"].get<double>(), 20 * std::log10(b1 / 2048), 0.1);
    EXPECT_NEAR(ch["thd_dbc"].get<double>(), 10 * std::log10((b3 * b3 + b5 * b5) / (b1 * b1)), 0.1);
    EXPECT_NEAR(ch["sfdr_dbc"].get<double>(), 20 * std::log10(b1 / std::fabs(b3)), 0.1);
    for (const json &h : ch["harmonics"])
        if (h["order"] == 3 || h["order"] == 5) {
            EXPECT_NEAR(h["dbc"].get<double>(), 20 * std::log10(std::fabs(b(h["order"].get<int>())) / b1), 0.1);
        }
}

// The AD9234 checkerboard test pattern (0xAAA / 0x555): a tone at fs/2 of
// 1365.5 codes around -0.5, nothing else at all.
TEST(AnalyzeCapture, CheckerboardTestPattern)
{
    std::vector<int> x(N);
    for (int i = 0; i < N; ++i)
        x[static_cast<size_t>(i)] = i % 2 ? 0x555 : 0xAAA - 4096;
    json j = run_capture({x, x, x, x});
    const json &ch = j["channels"][1];
    EXPECT_EQ(j["window"], "none");
    EXPECT_EQ(ch["fundamental_hz"], FS / 2);
    // A full-swing square wave at Nyquist: power 1365.5^2.
    EXPECT_NEAR(ch["fundamental_dbfs"].get<double>(), db10(1365.5 * 1365.5 / P_FS), 0.01);
    EXPECT_NEAR(ch["dc"].get<double>(), -0.5, 1e-9);
    EXPECT_TRUE(ch["snr_db"].is_null());  // no noise: an infinite ratio
    EXPECT_TRUE(ch["sfdr_dbc"].is_null());
    EXPECT_TRUE(ch["harmonics"].empty());  // every harmonic of fs/2 lands on DC or fs/2
}

// Standard input takes the 512-row form with the tool's leading line.
TEST(AnalyzeCapture, StandardInputWithLeadingLines)
{
    tone_spec t{.freq_bins = 41.3 / 8, .amp = 1500, .harmonics = {}, .noise_rms = 2};
    synthesis s = synthesize(t, 512);
    cli::options o;
    o.stdin_data = "tanager: Found AMC Carrier board at 3:0.0\nstart reading adc fifo \n" +
                   analyze_test::capture_text({s.codes, s.codes, s.codes, s.codes});
    json j = analyze_json({"capture", "-", "--json"}, o);
    EXPECT_EQ(j["samples"], 512);
    EXPECT_EQ(j["window"], "blackman-harris-7");
    EXPECT_NEAR(j["channels"][0]["fundamental_hz"].get<double>(), t.freq_bins * FS / 512, 0.1 * FS / 512);
    EXPECT_NEAR(j["channels"][0]["fundamental_dbfs"].get<double>(), 20 * std::log10(1500.0 / 2048), 0.5);
}

}  // namespace
