// The capture metrics of tanager-analyze on synthetic captures whose content
// is known: every expected value is computed here in closed form from the
// synthesis parameters (and the noise actually added), not with the
// analyser's code.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include <sstream>

#include "analyze_support.h"
#include "card_fixture.h"
#include "spectrum.h"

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
    double fundamental_hz, fundamental_dbfs, snr, sinad, sfdr, thd, enob, enob_fs, snrfs, nsd, dc;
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
    // IEEE 1241: full-scale range over the rms noise and distortion, in
    // units of an ideal quantiser's noise.
    e.enob_fs = std::log2(4096.0 / std::sqrt(12.0 * (noise_power + ph)));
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
    EXPECT_NEAR(c["enob_fs_bits"].get<double>(), e.enob_fs, tol_db / 6.02);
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

// The sine coefficient of order n of A sin clipped at +-c (c < A), from its
// Fourier series: 0 for even orders.
double clipped_sine_coefficient(double A, double c, int n)
{
    if (n % 2 == 0)
        return 0;
    double alpha = std::asin(c / A);
    double tone = n == 1 ? 0.5 * (alpha - std::sin(2 * alpha) / 2)
                         : 0.5 * (std::sin((n - 1) * alpha) / (n - 1) - std::sin((n + 1) * alpha) / (n + 1));
    return 4 / PI * (A * tone + c * (std::cos(n * alpha) - std::cos(n * PI / 2)) / n);
}

// A tone clipped at full scale: odd harmonics of the clipped sine, from its
// Fourier series.
TEST(AnalyzeCapture, ClippedTone)
{
    tone_spec t{.freq_bins = 41, .amp = 2600, .harmonics = {}, .noise_rms = 0.5};
    synthesis s = synthesize(t);
    auto b = [&](int n) { return clipped_sine_coefficient(t.amp, t.clip, n); };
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

// ---- Numbers a converter engineer can trust ---------------------------------

cli::result run_table(const std::array<std::vector<int>, 4> &ch, const std::vector<std::string> &extra = {})
{
    cli::temp_dir dir;
    std::string file = dir.file("cap.tsv");
    cli::write_file(file, analyze_test::capture_text(ch));
    std::vector<std::string> args = {"capture", file};
    args.insert(args.end(), extra.begin(), extra.end());
    return analyze_test::analyze(args);
}

// The table's line for label, its four cells split.
std::vector<std::string> table_row(const std::string &table, const std::string &label)
{
    std::istringstream in(table);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(label + " ", 0) == 0 && line.size() == 18 + 4 * 14) {
            std::vector<std::string> cells;
            for (int c = 0; c < 4; ++c) {
                std::string cell = line.substr(18 + 14 * c, 14);
                cells.push_back(cell.substr(cell.find_first_not_of(' ')));
            }
            return cells;
        }
    ADD_FAILURE() << "no row " << label << " in\n" << table;
    return {"", "", "", ""};
}

// Noise alone in one bin of an unwindowed spectrum is exponential: it stays
// below -ln(1 - q) times its mean with probability q.
constexpr double Q_BELOW_NOISE = 0.999;

// A coherent tone with noise and no distortion: every harmonic is below
// noise and THD and SFDR are bounds (the noise's 99.9% level in the bins,
// computed here from the noise actually added); the same tone with real
// harmonics some 25 dB above the noise of a bin is measured as it is, the
// spur being the largest harmonic.
TEST(AnalyzeCaptureTrust, HarmonicsBelowNoiseGiveBoundsRealOnesDoNot)
{
    tone_spec clean{.freq_bins = 491, .amp = 1800, .harmonics = {}, .noise_rms = 0.7, .seed = 7};
    tone_spec dist = clean;
    dist.harmonics = {{2, 0.4}, {3, 0.36}, {4, 0.45}, {5, 0.32}, {6, 0.38}};  // about -73 dBc
    synthesis a = synthesize(clean), b = synthesize(dist);
    json j = run_capture({a.codes, b.codes, a.codes, b.codes});
    ASSERT_EQ(j["window"], "none");

    const json &c = j["channels"][0];
    double pf = 1800.0 * 1800 / 2, per_bin = a.noise_power / (N / 2);
    double k1 = -std::log(1 - Q_BELOW_NOISE);
    ASSERT_EQ(c["harmonics"].size(), 5u);
    for (const json &h : c["harmonics"])
        EXPECT_TRUE(h["below_noise"].get<bool>()) << h.dump();
    EXPECT_TRUE(c["thd_bound"].get<bool>());
    EXPECT_NEAR(c["thd_dbc"].get<double>(), db10(5 * k1 * per_bin / pf), 0.3);
    EXPECT_TRUE(c["sfdr_bound"].get<bool>());
    EXPECT_TRUE(c["sfdr_spur_below_noise"].get<bool>());
    // The largest that noise puts in any of N/2 bins: the same level at
    // 1 - (1 - q) / (N/2).
    EXPECT_NEAR(c["sfdr_dbc"].get<double>(), db10(pf / (-std::log((1 - Q_BELOW_NOISE) / (N / 2)) * per_bin)), 0.3);
    EXPECT_EQ(c["warnings"], json::array());

    const json &d = j["channels"][1];
    expected e = closed_form(dist, b);
    for (const json &h : d["harmonics"])
        EXPECT_FALSE(h["below_noise"].get<bool>()) << h.dump();
    expect_harmonics(d, dist, 1.0, 1e-3);  // the noise in a bin moves a -75 dBc harmonic by up to some 0.7 dB
    EXPECT_FALSE(d["thd_bound"].get<bool>());
    EXPECT_NEAR(d["thd_dbc"].get<double>(), e.thd, 0.3);
    EXPECT_FALSE(d["sfdr_bound"].get<bool>());
    EXPECT_NEAR(d["sfdr_dbc"].get<double>(), e.sfdr, 0.6);
    EXPECT_EQ(d["sfdr_spur_order"], 4);
    EXPECT_NEAR(d["sfdr_spur_hz"].get<double>(), 4 * 491 * FS / N, 1e-3);
    EXPECT_NEAR(d["sfdr_spur_dbfs"].get<double>(), 20 * std::log10(0.45 / 2048), 0.6);

    // The table prints the bounds with "<" and ">", the measured values bare.
    cli::result r = run_table({a.codes, b.codes, a.codes, b.codes});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> thd = table_row(r.out, "THD dBc"), sfdr = table_row(r.out, "SFDR dBc");
    EXPECT_EQ(thd[0].substr(0, 2), "<-");
    EXPECT_EQ(thd[1].substr(0, 1), "-");
    EXPECT_EQ(sfdr[0].substr(0, 1), ">");
    EXPECT_NE(sfdr[1].substr(0, 1), ">");
    EXPECT_EQ(table_row(r.out, "H3 dBc")[0].substr(0, 1), "<");
    EXPECT_EQ(table_row(r.out, "SFDR spur order")[1], "4");
    EXPECT_EQ(table_row(r.out, "SFDR spur order")[0], "-");
}

// A capture with the sign bit of offset-binary codes read as two's complement.
std::vector<int> as_offset_binary(const std::vector<int> &x)
{
    std::vector<int> out;
    for (int v : x) {
        int ob = (v + 2048) & 0xFFF;
        out.push_back(ob >= 2048 ? ob - 4096 : ob);
    }
    return out;
}

// Each warning from a capture made to earn it, and no other.
TEST(AnalyzeCaptureTrust, EachWarningFromACaptureThatEarnsIt)
{
    struct warned {
        const char *what;
        std::vector<int> codes;
        std::vector<std::string> warnings;
    };
    synthesis clip = synthesize({.freq_bins = 41, .amp = 2300, .harmonics = {}, .noise_rms = 1});
    synthesis ob = synthesize({.freq_bins = 41, .amp = 1000, .harmonics = {}, .noise_rms = 1, .seed = 3});
    synthesis noise = synthesize({.freq_bins = 41, .amp = 0, .harmonics = {}, .noise_rms = 3, .seed = 4});
    synthesis quarter = synthesize({.freq_bins = 1024, .amp = 1500, .harmonics = {{2, 20}}, .noise_rms = 1, .seed = 5});
    size_t rails = static_cast<size_t>(std::count_if(clip.codes.begin(), clip.codes.end(),
                                                     [](int v) { return v == 2047 || v == -2048; }));
    const warned cases[] = {
        {"clipping", clip.codes, {"clipping"}},
        // Offset binary misread: the codes wrap through the rails as well.
        {"noise only", noise.codes, {"no-tone"}},
        // A tone at fs/4 on a bin: H3 and H5 fold onto it, H4 onto DC.
        {"harmonics on DC and the tone", quarter.codes, {"harmonic-folded"}},
    };
    for (const warned &w : cases) {
        SCOPED_TRACE(w.what);
        json j = run_capture({w.codes, w.codes, w.codes, w.codes});
        EXPECT_EQ(j["channels"][2]["warnings"], json(w.warnings));
    }
    // Offset binary misread wraps through the rails as well (and its
    // harmonics are anyone's guess).
    json misread = run_capture({as_offset_binary(ob.codes), ob.codes, ob.codes, ob.codes});
    std::vector<std::string> got = misread["channels"][0]["warnings"];
    EXPECT_NE(std::find(got.begin(), got.end(), "offset-binary"), got.end());
    EXPECT_NE(std::find(got.begin(), got.end(), "clipping"), got.end());
    EXPECT_EQ(misread["channels"][1]["warnings"], json::array());
    json j = run_capture({clip.codes, noise.codes, quarter.codes, as_offset_binary(ob.codes)});
    EXPECT_EQ(j["channels"][0]["clipped_samples"], rails);
    EXPECT_GT(rails, 0u);
    const json &n = j["channels"][1];
    for (const char *k : {"fundamental_hz", "fundamental_dbfs", "snr_db", "sinad_db", "sfdr_dbc", "thd_dbc",
                          "enob_bits", "sfdr_spur_hz"})
        EXPECT_TRUE(n[k].is_null()) << k;
    // Without a tone the noise is all there is: SNRFS from the noise added.
    EXPECT_NEAR(n["snrfs_db"].get<double>(), db10(P_FS / noise.noise_power), 0.1);
    EXPECT_EQ(j["channels"][2]["harmonics_left_out"], json({3, 4, 5}));
    EXPECT_EQ(j["channels"][2]["harmonics"].size(), 1u);  // 2, at fs/2, where 6 lands too

    // One line under the table per channel with warnings.
    cli::result r = run_table({clip.codes, noise.codes, quarter.codes, ob.codes});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string tail = "Warnings ADC0 A: clipping (" + std::to_string(rails) +
                       " samples at the rails)\n"
                       "Warnings ADC0 B: no-tone\n"
                       "Warnings ADC1 A: harmonic-folded (H3 H4 H5 left out)\n";
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
}

// A tone inside the window's main lobe around DC, and one near fs/2: level,
// frequency and DC from the sine fit, to its precision, not the windowed
// mean's tens of codes.
TEST(AnalyzeCaptureTrust, ToneNearDcOrNyquistFromTheSineFit)
{
    tone_spec dc{.dc = 0, .freq_bins = 0.9e6 / (FS / N), .amp = 1000, .harmonics = {}, .noise_rms = 1};
    tone_spec ny{.dc = 12.5, .freq_bins = 2045.37, .amp = 1400, .phase = 0.7, .harmonics = {}, .noise_rms = 1, .seed = 9};
    synthesis a = synthesize(dc), b = synthesize(ny);
    json j = run_capture({a.codes, b.codes, a.codes, b.codes});
    EXPECT_EQ(j["window"], "blackman-harris-7");
    struct near {
        const json &c;
        const tone_spec &t;
        const synthesis &s;
        const char *warning;
    } cases[] = {{j["channels"][0], dc, a, "tone-near-dc"}, {j["channels"][1], ny, b, "tone-near-nyquist"}};
    for (const near &n : cases) {
        SCOPED_TRACE(n.warning);
        EXPECT_EQ(n.c["warnings"][0], n.warning);
        const json &fit = n.c["fit"];
        ASSERT_TRUE(fit.is_object());
        EXPECT_NEAR(fit["amplitude_dbfs"].get<double>(), 20 * std::log10(n.t.amp / 2048), 0.02);
        EXPECT_NEAR(fit["hz"].get<double>(), n.t.freq_bins * FS / N, 200.0);
        EXPECT_NEAR(fit["dc"].get<double>(), n.t.dc + n.s.noise_mean, 0.1);
        EXPECT_EQ(n.c["fundamental_dbfs"], fit["amplitude_dbfs"]);
        EXPECT_EQ(n.c["fundamental_hz"], fit["hz"]);
        EXPECT_EQ(n.c["dc"], fit["dc"]);
    }
}

// Two tones with known intermodulation: IMD3 at -60 dBc and IMD2 at -65 dBc
// against the weaker tone, found without being asked for.
TEST(AnalyzeCaptureTrust, TwoTonesIntermodulation)
{
    // 519, not 517: 517 is where the 49th harmonic of 491 lands (49 x 491 =
    // 5 x 4096 + 3579, folded 4096 - 3579), which is no second tone.
    constexpr int f1 = 491, f2 = 519;
    double a1 = 1000, a2 = 800, a3 = a2 * std::pow(10, -60 / 20.0), a2nd = a2 * std::pow(10, -65 / 20.0);
    std::mt19937 rng(11);
    std::normal_distribution<double> g(0, 0.7);
    std::vector<int> x(N);
    for (int i = 0; i < N; ++i) {
        auto s = [&](double bins, double ph) { return std::sin(2 * PI * bins * i / N + ph); };
        double v = a1 * s(f1, 0.1) + a2 * s(f2, 0.4) + a3 * s(2 * f1 - f2, 1.0) + 0.5 * a3 * s(2 * f2 - f1, 2.0) +
                   a2nd * s(f2 - f1, 0.3) + 0.5 * a2nd * s(f1 + f2, 0.9) + g(rng);
        x[static_cast<size_t>(i)] = static_cast<int>(std::lround(v));
    }
    json j = run_capture({x, x, x, x});
    const json &c = j["channels"][0];
    EXPECT_NEAR(c["fundamental_hz"].get<double>(), f1 * FS / N, 1e-3);
    EXPECT_NEAR(c["tone2_hz"].get<double>(), f2 * FS / N, 1e-3);
    EXPECT_NEAR(c["tone2_dbfs"].get<double>(), 20 * std::log10(a2 / 2048), 0.05);
    EXPECT_NEAR(c["imd3_dbc"].get<double>(), -60, 0.4);
    EXPECT_NEAR(c["imd2_dbc"].get<double>(), -65, 0.4);
    std::vector<std::pair<int, double>> want = {{2, f1 + f2}, {2, f2 - f1}, {3, 2 * f1 - f2}, {3, 2 * f2 - f1},
                                                {3, 2 * f1 + f2}, {3, f1 + 2 * f2}};
    ASSERT_EQ(c["imd_products"].size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(c["imd_products"][i]["order"], want[i].first);
        EXPECT_NEAR(c["imd_products"][i]["hz"].get<double>(), fold(want[i].second) * FS / N, 1e-3);
    }
    // One tone when told so: the second is then the spur.
    json one = run_capture({x, x, x, x}, {"--tones", "1"});
    EXPECT_TRUE(one["channels"][0]["imd3_dbc"].is_null());
    EXPECT_NEAR(one["channels"][0]["sfdr_spur_hz"].get<double>(), f2 * FS / N, 1e-3);
}

// Averaging N noisy captures: the noise bins' spread falls as 1/N, and a
// spur below one capture's noise stands out of sixteen.
TEST(AnalyzeCaptureTrust, AveragedCapturesShowASpurBelowOneCapturesNoise)
{
    constexpr int spur_bin = 777;
    auto with_spur = [](unsigned seed) {
        std::mt19937 rng(seed);
        std::normal_distribution<double> g(0, 2);
        std::vector<int> x(N);
        for (int i = 0; i < N; ++i)
            x[static_cast<size_t>(i)] = static_cast<int>(
                std::lround(1500 * std::sin(2 * PI * 491 * i / N) + 0.15 * std::sin(2 * PI * spur_bin * i / N) + g(rng)));
        return x;
    };
    cli::temp_dir dir;
    std::vector<std::string> files;
    std::vector<capture_data> caps;
    for (unsigned k = 0; k < 16; ++k) {
        std::vector<int> x = with_spur(100 + k);
        files.push_back(dir.file("cap" + std::to_string(k) + ".tsv"));
        cli::write_file(files.back(), analyze_test::capture_text({x, x, x, x}));
        capture_data cap;
        for (auto &ch : cap.ch)
            ch.assign(x.begin(), x.end());
        caps.push_back(cap);
    }
    json one = analyze_json({"capture", files[0], "--json"});
    EXPECT_TRUE(one["channels"][0]["sfdr_spur_below_noise"].get<bool>());
    EXPECT_TRUE(one["channels"][0]["sfdr_bound"].get<bool>());
    std::vector<std::string> args = {"capture", "--json"};
    args.insert(args.end(), files.begin(), files.end());
    json all = analyze_json(args);
    EXPECT_EQ(all["captures"], 16);
    const json &c = all["channels"][0];
    EXPECT_NEAR(c["sfdr_spur_hz"].get<double>(), spur_bin * FS / N, 1e-3);
    EXPECT_FALSE(c["sfdr_spur_below_noise"].get<bool>());
    EXPECT_FALSE(c["sfdr_bound"].get<bool>());
    EXPECT_NEAR(c["sfdr_dbc"].get<double>(), 20 * std::log10(1500 / 0.15), 1.5);

    // The spread of the noise bins (variance over mean squared, 1 for one
    // capture's exponential bins) against the number averaged.
    for (size_t count : {1u, 4u, 16u}) {
        std::vector<capture_data> some(caps.begin(), caps.begin() + static_cast<long>(count));
        capture_analysis a = analyse_captures(some, FS);
        const std::vector<double> &s = a.ch[0].spectrum_dbfs;
        double sum = 0, sum2 = 0, n = 0;
        for (size_t k = 20; k + 20 < s.size(); ++k) {
            if (std::labs(static_cast<long>(k) - 491) < 3 || std::labs(static_cast<long>(k) - spur_bin) < 3 ||
                std::labs(static_cast<long>(k) - 982) < 3 || std::labs(static_cast<long>(k) - 1473) < 3)
                continue;
            double p = std::pow(10.0, s[k] / 10);
            sum += p;
            sum2 += p * p;
            n += 1;
        }
        double mean = sum / n, spread = (sum2 / n - mean * mean) / (mean * mean);
        EXPECT_NEAR(spread * static_cast<double>(count), 1.0, 0.15) << count << " captures";
    }
}

// Any length from 64 to 65,536 rows; captures of different lengths are not
// averaged.
TEST(AnalyzeCaptureTrust, AnyLengthOneLengthToAverage)
{
    for (int n : {64, 1000, 65536}) {
        SCOPED_TRACE(n);
        tone_spec t{.freq_bins = 7.0 * n / 64, .amp = 1500, .harmonics = {}, .noise_rms = 1};
        synthesis s = synthesize(t, n);
        json j = run_capture({s.codes, s.codes, s.codes, s.codes});
        EXPECT_EQ(j["samples"], n);
        EXPECT_NEAR(j["channels"][0]["fundamental_hz"].get<double>(), 7.0 * FS / 64, 0.02 * FS / n);
        EXPECT_NEAR(j["channels"][0]["fundamental_dbfs"].get<double>(), 20 * std::log10(1500.0 / 2048), 0.05);
    }
    cli::temp_dir dir;
    synthesis a = synthesize({.freq_bins = 41, .amp = 1500, .harmonics = {}, .noise_rms = 1}, 512);
    synthesis b = synthesize({.freq_bins = 41, .amp = 1500, .harmonics = {}, .noise_rms = 1});
    cli::write_file(dir.file("a.tsv"), analyze_test::capture_text({a.codes, a.codes, a.codes, a.codes}));
    cli::write_file(dir.file("b.tsv"), analyze_test::capture_text({b.codes, b.codes, b.codes, b.codes}));
    cli::expect_output(analyze_test::analyze({"capture", dir.file("a.tsv"), dir.file("b.tsv")}), "",
                       "tanager-analyze: " + dir.file("b.tsv") +
                           ": 4096 rows, the first capture 512: captures averaged have one length\n",
                       2);
}

// The options: the harmonics measured, the window and its span, and the
// fundamental taken where asked.
TEST(AnalyzeCaptureTrust, Options)
{
    tone_spec t{.freq_bins = 317.37, .amp = 1500, .harmonics = {{2, 15}, {3, 7.5}, {7, 6}}, .noise_rms = 1};
    synthesis s = synthesize(t);
    json seven = run_capture({s.codes, s.codes, s.codes, s.codes}, {"--harmonics", "7"});
    const json &h = seven["channels"][0]["harmonics"];
    ASSERT_EQ(h.size(), 6u);
    EXPECT_EQ(h[5]["order"], 7);
    EXPECT_NEAR(h[5]["dbc"].get<double>(), 20 * std::log10(6 / 1500.0), 0.5);
    json three = run_capture({s.codes, s.codes, s.codes, s.codes}, {"--harmonics", "3"});
    EXPECT_EQ(three["channels"][0]["harmonics"].size(), 2u);

    struct windowed {
        std::vector<std::string> args;
        const char *window;
        int span;
    } cases[] = {{{"--window", "hann"}, "hann", 10},
                 {{"--window", "blackman-harris", "--span", "9"}, "blackman-harris-7", 9},
                 {{"--window", "none"}, "none", 0}};
    for (const windowed &w : cases) {
        SCOPED_TRACE(w.window);
        json j = run_capture({s.codes, s.codes, s.codes, s.codes}, w.args);
        EXPECT_EQ(j["window"], w.window);
        EXPECT_EQ(j["leakage_span"], w.span);
    }
    json hann = run_capture({s.codes, s.codes, s.codes, s.codes}, {"--window", "hann"});
    EXPECT_NEAR(hann["channels"][0]["fundamental_dbfs"].get<double>(), 20 * std::log10(1500.0 / 2048), 0.1);

    // Two tones 10 dB apart: the weaker one taken as the fundamental.
    tone_spec big{.freq_bins = 301, .amp = 1500, .harmonics = {}, .noise_rms = 1}, small{.freq_bins = 1203, .amp = 474, .phase = 1, .harmonics = {}};
    synthesis b = synthesize(big), sm = synthesize(small);
    std::vector<int> x(N);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = b.codes[i] + sm.codes[i];
    json f = run_capture({x, x, x, x}, {"--fundamental", std::to_string(1203 * FS / N), "--tones", "1"});
    EXPECT_NEAR(f["channels"][0]["fundamental_hz"].get<double>(), 1203 * FS / N, 1e-3);
    EXPECT_NEAR(f["channels"][0]["fundamental_dbfs"].get<double>(), 20 * std::log10(474 / 2048.0), 0.05);

    for (const std::vector<std::string> &bad :
         {std::vector<std::string>{"--window", "kaiser"}, {"--harmonics", "1"}, {"--tones", "3"}}) {
        cli::result r = run_table({s.codes, s.codes, s.codes, s.codes}, bad);
        EXPECT_EQ(r.status, 2) << bad[0];
        EXPECT_EQ(r.out, "");
    }
}

// ---- Figures a side-by-side check with an exact reconstruction found wrong --

// A tone clipped hard (3,000 codes into a 2,048-code converter): its third
// harmonic, some 16 dB below it, is no second tone. One tone, every figure
// against the clipped sine's Fourier series and SINAD against the error
// power of the samples themselves.
TEST(AnalyzeCaptureTrust, ClippedToneHarmonicsAreNoSecondTone)
{
    struct clipped_case {
        const char *what;
        double freq_bins;
        const char *window;
        double tol_db;
    } cases[] = {{"on a bin", 41, "none", 0.1}, {"between bins", 317.37, "blackman-harris-7", 0.2}};
    for (const clipped_case &k : cases) {
        SCOPED_TRACE(k.what);
        tone_spec t{.freq_bins = k.freq_bins, .amp = 3000, .harmonics = {}, .noise_rms = 0.5, .seed = 21};
        synthesis s = synthesize(t);
        auto b = [&](int n) { return clipped_sine_coefficient(t.amp, t.clip, n); };
        // The error: the samples less the clipped sine's fundamental and their mean.
        double mean = 0, err2 = 0;
        std::vector<double> e(N);
        for (int i = 0; i < N; ++i)
            e[static_cast<size_t>(i)] = s.codes[static_cast<size_t>(i)] - b(1) * std::sin(2 * PI * t.freq_bins * i / N + t.phase);
        for (double v : e)
            mean += v / N;
        for (double v : e)
            err2 += (v - mean) * (v - mean) / N;
        double sinad = db10(b(1) * b(1) / 2 / err2);
        double harm = 0;
        for (int h = 2; h <= 6; ++h)
            harm += b(h) * b(h);
        json j = run_capture({s.codes, s.codes, s.codes, s.codes});
        const json &c = j["channels"][0];
        EXPECT_EQ(j["window"], k.window);
        EXPECT_FALSE(c.contains("tone2_hz")) << c.dump();
        EXPECT_NEAR(c["fundamental_dbfs"].get<double>(), 20 * std::log10(b(1) / 2048), 0.05);
        EXPECT_NEAR(c["sinad_db"].get<double>(), sinad, k.tol_db);
        EXPECT_NEAR(c["enob_bits"].get<double>(), (sinad - 1.76) / 6.02, k.tol_db / 6.02);
        EXPECT_NEAR(c["thd_dbc"].get<double>(), db10(harm / (b(1) * b(1))), k.tol_db);
        EXPECT_FALSE(c["thd_bound"].get<bool>());
        EXPECT_NEAR(c["sfdr_dbc"].get<double>(), 20 * std::log10(b(1) / std::fabs(b(3))), k.tol_db);
        EXPECT_EQ(c["sfdr_spur_order"], 3);
    }
    // Asked for two tones, the second is still no harmonic: none stands
    // out of the noise but the harmonics, so there is no second tone.
    synthesis s = synthesize({.freq_bins = 41, .amp = 3000, .harmonics = {}, .noise_rms = 0.5, .seed = 21});
    json two = run_capture({s.codes, s.codes, s.codes, s.codes}, {"--tones", "2"});
    double f2 = two["channels"][0].value("tone2_hz", 0.0) / (FS / N);
    for (int h = 2; h <= HARMONIC_MAX; ++h)
        EXPECT_GT(std::fabs(f2 - fold(h * 41.0)), 0.5) << "H" << h;
}

// Two tones between bins, each a sine of its own phase, with a little noise.
std::vector<int> two_tones(int n, double f1, double a1, double f2, double a2, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> g(0, 0.5);
    std::vector<int> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] = static_cast<int>(std::lround(
            a1 * std::sin(2 * PI * f1 * i / n + 0.3) + a2 * std::sin(2 * PI * f2 * i / n + 1.1) + g(rng)));
    return x;
}

// The distance (in bins) from f to the nearest folded alias of a harmonic
// of f1, orders 2 to HARMONIC_MAX.
double nearest_alias(double f, double f1, int n)
{
    double d = INFINITY;
    for (int h = 2; h <= HARMONIC_MAX; ++h)
        d = std::min(d, std::fabs(fold(h * f1, n) - f));
    return d;
}

// A second tone is found, at its level, wherever it stands more than half a
// bin from the harmonics' aliases, even within the window's span (7 bins)
// of one: beside a tone between bins, windowed, over 4,096 samples and over
// 512 (where those spans cover 254 of the 257 bins). One within 0.2 bin of
// the seventh harmonic's alias is that harmonic, no second tone: the spur.
TEST(AnalyzeCaptureTrust, SecondToneApartFromTheHarmonicsAliases)
{
    constexpr double a1 = 1100;
    // Over 512 samples the second tone is weaker, 13 dB down: the noise the
    // first tone is judged against is first taken with the second in it.
    struct pair_case {
        int n;
        double f1, f2;  // bins
        double a2;
    } cases[] = {{4096, 317.37, 700.2, 700},
                 {4096, 317.37, 1203.3, 700},
                 {4096, 317.37, 1500.6, 700},
                 {512, 39.67, 101.3, 250}};
    for (const pair_case &k : cases) {
        SCOPED_TRACE(std::to_string(k.n) + " samples, second tone at " + std::to_string(k.f2));
        double d = nearest_alias(k.f2, k.f1, k.n);
        ASSERT_GT(d, 1.0);
        ASSERT_LT(d, 7.0);
        std::vector<int> x = two_tones(k.n, k.f1, a1, k.f2, k.a2, 51);
        json j = run_capture({x, x, x, x});
        const json &c = j["channels"][0];
        ASSERT_EQ(j["window"], "blackman-harris-7");
        ASSERT_TRUE(c.contains("tone2_hz")) << c.dump();
        EXPECT_NEAR(c["tone2_hz"].get<double>(), k.f2 * FS / k.n, 0.01 * FS / k.n);
        EXPECT_NEAR(c["tone2_dbfs"].get<double>(), 20 * std::log10(k.a2 / 2048), 0.02);
        EXPECT_NEAR(c["fundamental_hz"].get<double>(), k.f1 * FS / k.n, 0.01 * FS / k.n);
        EXPECT_NEAR(c["fundamental_dbfs"].get<double>(), 20 * std::log10(a1 / 2048), 0.02);
    }
    constexpr double f1 = 317.37, on_h7 = 1874.41 + 0.14, a2 = 700;
    ASSERT_NEAR(fold(7 * f1), 1874.41, 1e-9);
    std::vector<int> x = two_tones(N, f1, a1, on_h7, a2, 52);
    json j = run_capture({x, x, x, x});
    const json &c = j["channels"][0];
    EXPECT_FALSE(c.contains("tone2_hz")) << c.dump();
    EXPECT_NEAR(c["sfdr_spur_hz"].get<double>(), on_h7 * FS / N, 0.01 * FS / N);
    EXPECT_NEAR(c["sfdr_spur_dbfs"].get<double>(), 20 * std::log10(a2 / 2048), 0.02);
    // Measured up to the seventh, it is the seventh harmonic.
    json h7 = run_capture({x, x, x, x}, {"--harmonics", "7"});
    const json &d = h7["channels"][0];
    EXPECT_FALSE(d.contains("tone2_hz")) << d.dump();
    EXPECT_EQ(d["sfdr_spur_order"], 7);
    ASSERT_EQ(d["harmonics"].size(), 6u);
    EXPECT_EQ(d["harmonics"][5]["order"], 7);
    EXPECT_NEAR(d["harmonics"][5]["dbc"].get<double>(), 20 * std::log10(a2 / a1), 0.02);
}

// Harmonics whose bins the fundamental or DC share (a tone near DC, one near
// Nyquist, one near fs/3 whose harmonics fold back onto it and onto DC) are
// estimated, not left out: THD, SFDR and SINAD as the known harmonics and
// noise give them, each harmonic at its level.
TEST(AnalyzeCaptureTrust, HarmonicsSharingTheTonesBinsAreEstimated)
{
    const std::vector<std::pair<int, double>> harmonics = {{2, 1500 * std::pow(10, -50 / 20.0)},
                                                           {3, 1500 * std::pow(10, -56 / 20.0)},
                                                           {4, 1500 * std::pow(10, -62 / 20.0)},
                                                           {5, 1500 * std::pow(10, -66 / 20.0)},
                                                           {6, 1500 * std::pow(10, -70 / 20.0)}};
    struct shared_case {
        const char *what;
        tone_spec t;
        const char *warning;
    } cases[] = {
        {"near DC", {.freq_bins = 3.37, .amp = 1500, .harmonics = harmonics, .noise_rms = 0.5, .seed = 31},
         "tone-near-dc"},
        {"near Nyquist",
         {.dc = 12.5, .freq_bins = 2045.37, .amp = 1500, .phase = 0.7, .harmonics = harmonics, .noise_rms = 0.5,
          .seed = 32},
         "tone-near-nyquist"},
        {"near fs/3", {.freq_bins = 1366.1, .amp = 1500, .phase = 1.9, .harmonics = harmonics, .noise_rms = 0.5,
                       .seed = 33}, nullptr},
    };
    for (const shared_case &k : cases) {
        SCOPED_TRACE(k.what);
        synthesis s = synthesize(k.t);
        expected e = closed_form(k.t, s);
        json j = run_capture({s.codes, s.codes, s.codes, s.codes});
        const json &c = j["channels"][0];
        ASSERT_EQ(j["window"], "blackman-harris-7");
        std::vector<std::string> warnings = c["warnings"];
        EXPECT_NE(std::find(warnings.begin(), warnings.end(), "harmonic-folded"), warnings.end());
        if (k.warning) {
            EXPECT_NE(std::find(warnings.begin(), warnings.end(), k.warning), warnings.end());
        }
        EXPECT_EQ(c["harmonics_left_out"], json::array());
        EXPECT_FALSE(c["harmonics_estimated"].empty());
        ASSERT_EQ(c["harmonics"].size(), 5u);
        for (const json &h : c["harmonics"])
            EXPECT_FALSE(h["below_noise"].get<bool>()) << h.dump();
        expect_harmonics(c, k.t, 0.3, 0.05 * FS / N);
        EXPECT_NEAR(c["sinad_db"].get<double>(), e.sinad, 0.1);
        EXPECT_NEAR(c["snr_db"].get<double>(), e.snr, 0.3);
        EXPECT_NEAR(c["thd_dbc"].get<double>(), e.thd, 0.2);
        EXPECT_FALSE(c["thd_bound"].get<bool>());
        EXPECT_NEAR(c["sfdr_dbc"].get<double>(), e.sfdr, 0.3);
        EXPECT_EQ(c["sfdr_spur_order"], 2);
        EXPECT_NEAR(c["enob_bits"].get<double>(), e.enob, 0.1 / 6.02);
        EXPECT_NEAR(c["enob_fs_bits"].get<double>(), e.enob_fs, 0.1 / 6.02);
    }
    // The line under the table names the estimated harmonics.
    synthesis s = synthesize(cases[0].t);
    cli::result r = run_table({s.codes, s.codes, s.codes, s.codes});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Warnings ADC0 A: tone-near-dc (sine fit: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("harmonic-folded (H2 H3 H4 H5 H6 estimated from a sine fit)\n"), std::string::npos)
        << r.out;
}

// A bin's power in the unwindowed spectrum of codes, scaled so that a sine
// on that bin shows its power A^2 / 2: a DFT computed here.
double bin_power(const std::vector<int> &x, long k)
{
    double re = 0, im = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        double ph = 2 * PI * static_cast<double>(k) * static_cast<double>(i) / static_cast<double>(x.size());
        re += x[i] * std::cos(ph);
        im -= x[i] * std::sin(ph);
    }
    double n = static_cast<double>(x.size());
    return 2 * (re * re + im * im) / (n * n);
}

// A THD made mostly of real harmonics (H2 and H3 10 dB and more above the
// noise, H4 to H6 in it) is the measured figure of the two, not a bound; the
// most it can be counts the others at what the noise could hide in their
// bins. Only a THD of harmonics all below noise is a bound, and then the two
// agree. SFDR's least is its measured figure when nothing below the noise
// can beat the spur.
TEST(AnalyzeCaptureTrust, ThdOfHarmonicsAboveNoiseIsMeasured)
{
    tone_spec real{.freq_bins = 491, .amp = 1800, .harmonics = {{2, 0.25}, {3, 0.2}}, .noise_rms = 0.7, .seed = 41};
    tone_spec none = real;
    none.harmonics = {};
    synthesis a = synthesize(real), b = synthesize(none);
    json j = run_capture({a.codes, b.codes, a.codes, b.codes});
    ASSERT_EQ(j["window"], "none");

    const json &c = j["channels"][0];
    double p1 = bin_power(a.codes, 491), per_bin = a.noise_power / (N / 2);
    double k1 = -std::log(1 - Q_BELOW_NOISE);  // one exponential bin's 99.9% level, in means
    double above = bin_power(a.codes, 2 * 491) + bin_power(a.codes, 3 * 491), most = above;
    for (int h = 4; h <= 6; ++h)
        most += std::max(bin_power(a.codes, h * 491), k1 * per_bin);
    for (const json &h : c["harmonics"])
        EXPECT_EQ(h["below_noise"].get<bool>(), h["order"].get<int>() > 3) << h.dump();
    EXPECT_FALSE(c["thd_bound"].get<bool>());
    EXPECT_NEAR(c["thd_dbc"].get<double>(), db10(above / p1), 0.05);
    EXPECT_NEAR(c["thd_max_dbc"].get<double>(), db10(most / p1), 0.05);
    EXPECT_GT(c["thd_max_dbc"].get<double>() - c["thd_dbc"].get<double>(), 0.2);
    EXPECT_FALSE(c["sfdr_bound"].get<bool>());
    EXPECT_NEAR(c["sfdr_dbc"].get<double>(), db10(p1 / bin_power(a.codes, 2 * 491)), 0.05);
    EXPECT_NEAR(c["sfdr_min_dbc"].get<double>(), c["sfdr_dbc"].get<double>(), 1e-9);

    // None above noise: THD and SFDR are bounds, the most THD and the least
    // SFDR can be.
    const json &d = j["channels"][1];
    EXPECT_TRUE(d["thd_bound"].get<bool>());
    EXPECT_NEAR(d["thd_max_dbc"].get<double>(), d["thd_dbc"].get<double>(), 1e-9);
    EXPECT_NEAR(d["thd_dbc"].get<double>(), db10(5 * k1 * (b.noise_power / (N / 2)) / bin_power(b.codes, 491)), 0.3);
    EXPECT_TRUE(d["sfdr_bound"].get<bool>());
    EXPECT_NEAR(d["sfdr_min_dbc"].get<double>(), d["sfdr_dbc"].get<double>(), 1e-9);

    cli::result r = run_table({a.codes, b.codes, a.codes, b.codes});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> thd = table_row(r.out, "THD dBc");
    EXPECT_EQ(thd[0].substr(0, 1), "-");
    EXPECT_EQ(thd[1].substr(0, 2), "<-");
}

}  // namespace
