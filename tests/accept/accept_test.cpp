// tanager-accept on the simulated card: good cards pass through every
// program and prefix, faulted cards fail the right phase and measurement and
// are left in normal mode, and the results files are what their readers
// (CI servers, JSON tools, a browser) take.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "card_fixture.h"
#include "cli.h"
#include "files.h"
#include "pattern_adapter.h"

namespace {

using cli::result;

const std::string BIN = TANAGER_NATIVE_DIR;
const std::string SRC = TANAGER_SOURCE_DIR;

// One simulated card on the virtual clock, its inputs at datasheet-like
// levels: a tone at -1 dBFS (1825 codes of 2048) with noise for an SNRFS of
// about 64 dB (0.85 codes rms; the quantisation adds its 0.29).
struct bench {
    cli::temp_dir dir;
    std::string state() const { return dir.file("card"); }
    cli::options opt() const
    {
        cli::options o;
        // the plotting and font libraries' leaks at exit are suppressed in a
        // sanitizer build, every check stays on
        o.env = {{"TANAGER_SIM_STATE", state()},
                 {"PATH", BIN + ":" + std::getenv("PATH")},
                 {"LSAN_OPTIONS", "suppressions=" TANAGER_LSAN_SUPPRESSIONS ":print_suppressions=0"}};
        return o;
    }
    std::string simctl(const std::vector<std::string> &args) const
    {
        std::vector<std::string> argv = {BIN + "/tanager-simctl"};
        argv.insert(argv.end(), args.begin(), args.end());
        result r = cli::run_host(argv, opt());
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }
    bench()
    {
        simctl({"reset", "--bench"});
        simctl({"bench", "clock", "virtual"});
        // a card model with a datasheet converter of its own: its ideal one,
        // so that the noise is the bench's alone (older models have only that)
        cli::run_host({BIN + "/tanager-simctl", "bench", "converter", "ideal"}, opt());
        for (const char *ch : {"0", "1", "2", "3"}) {
            simctl({"input", ch, "amp", "1825"});
            simctl({"input", ch, "noise", "0.85"});
        }
    }
    result accept(const std::vector<std::string> &args) const
    {
        std::vector<std::string> argv = {BIN + "/tanager-accept"};
        argv.insert(argv.end(), args.begin(), args.end());
        return cli::run_host(argv, opt());
    }
    // Both channels of both ADCs in normal mode, as the card itself says.
    void expect_normal_mode() const
    {
        for (const char *adc : {"adc0", "adc1"}) {
            std::string show = simctl({"show", adc});
            EXPECT_NE(show.find("0x550  A 0x00  B 0x00  "), std::string::npos) << adc << ":\n" << show;
        }
    }
};

nlohmann::json record(const std::string &out_dir)
{
    return nlohmann::json::parse(cli::read_file(out_dir + "/record.json"));
}

// The ids of the failed measurements.
std::set<std::string> failed(const nlohmann::json &rec)
{
    std::set<std::string> ids;
    for (auto &p : rec["phases"])
        for (auto &m : p["measurements"])
            if (!m["passed"].get<bool>())
                ids.insert(m["id"].get<std::string>());
    return ids;
}

std::set<std::string> failed_phases(const nlohmann::json &rec)
{
    std::set<std::string> names;
    for (auto &p : rec["phases"])
        if (!p["passed"].get<bool>())
            names.insert(p["name"].get<std::string>());
    return names;
}

std::string limits_file(const cli::temp_dir &d, const std::string &text)
{
    std::string path = d.file("limits.toml");
    cli::write_file(path, text);
    return path;
}

// ---- The results files, checked by their readers ---------------------------

void expect_valid_results(const std::string &out)
{
    result x = cli::run_host({"xmllint", "--noout", "--schema", SRC + "/tests/accept/junit.xsd", out + "/junit.xml"});
    EXPECT_EQ(x.status, 0) << x.err;
    result j = cli::run_host({"/usr/bin/jsonschema", "-i", out + "/record.json", SRC + "/accept/record.schema.json"});
    EXPECT_EQ(j.status, 0) << j.out << j.err;
}

// The page as a browser lays it out: the verdict's text, and the width the
// first plot takes on the page (a script added at its end reports both).
std::string rendered(const cli::temp_dir &d, const std::string &out)
{
    std::string page = cli::read_file(out + "/report.html");
    page.replace(page.rfind("</body>"), 7,
                 "<script>var s = document.querySelector('figure.plot svg');"
                 "document.body.setAttribute('data-seen', document.getElementById('verdict').innerText + ' ' +"
                 "(s ? Math.round(s.getBoundingClientRect().width) : 0) + ' ' +"
                 "document.querySelectorAll('figure.plot svg *').length);</script></body>");
    std::string probe = d.file("probe.html");
    cli::write_file(probe, page);
    std::vector<std::string> argv = {"chromium-headless-shell", "--headless", "--disable-gpu", "--window-size=1200,900",
                                     "--dump-dom", "file://" + probe};
    if (geteuid() == 0)
        argv.insert(argv.begin() + 1, "--no-sandbox");
    result r = cli::run_host(argv);
    std::smatch m;
    std::regex seen("data-seen=\"([^\"]*)\"");
    return std::regex_search(r.out, m, seen) ? m[1].str() : "(not rendered: " + r.err.substr(0, 300) + ")";
}

// ---- Pattern checks (the adapter) -------------------------------------------

// The test patterns as the AD9234 datasheet gives them, as printed codes.
std::vector<double> pattern_codes(const std::string &name, size_t n, uint32_t start)
{
    std::vector<uint32_t> words;
    if (name == "ramp") {
        for (size_t k = 0; k < n; ++k)
            words.push_back((start + k) & 0xFFF);
    } else if (name == "checkerboard") {
        for (size_t k = 0; k < n; ++k)
            words.push_back(((k + start) & 1) == 0 ? 0xAAA : 0x555);
    } else {
        // x^9 + x^5 + 1 or x^23 + x^18 + 1 from an arbitrary state.
        int order = name == "pn9" ? 9 : 23, tap = name == "pn9" ? 5 : 18;
        uint32_t st = start | 1;
        for (size_t k = 0; k < n; ++k) {
            uint32_t w = 0;
            for (int i = 0; i < 12; ++i) {
                uint32_t bit = ((st >> (order - 1)) ^ (st >> (tap - 1))) & 1;
                st = ((st << 1) | bit) & ((1u << order) - 1);
                w = w << 1 | bit;
            }
            words.push_back(w);
        }
    }
    std::vector<double> codes;
    for (uint32_t w : words)
        codes.push_back(w > 2047 ? static_cast<double>(w) - 4096 : w);
    return codes;
}

TEST(AcceptPatterns, CleanPatternsPassAndAStuckBitIsNamed)
{
    for (const test_pattern &p : TEST_PATTERNS) {
        SCOPED_TRACE(p.name);
        for (uint32_t start : {0u, 1u, 1234u}) {
            std::vector<double> good = pattern_codes(p.name, 4096, start);
            data_path_check c = check_data_path(good, p);
            EXPECT_EQ(c.bit_errors, 0u);
            EXPECT_EQ(c.samples, 4096u);
            for (int bit : {0, 5, 11}) {
                for (int level : {0, 1}) {
                    std::vector<double> bad = good;
                    size_t wrong = 0;
                    for (double &v : bad) {
                        uint32_t u = static_cast<uint32_t>(static_cast<int32_t>(v)) & 0xFFF;
                        uint32_t s = level ? u | 1u << bit : u & ~(1u << bit);
                        wrong += s != u;
                        v = s > 2047 ? static_cast<double>(s) - 4096 : s;
                    }
                    data_path_check b = check_data_path(bad, p);
                    EXPECT_EQ(b.bad_bits, 1u << bit) << "bit " << bit << " stuck at " << level;
                    EXPECT_EQ(b.bit_errors, wrong) << "bit " << bit << " stuck at " << level;
                }
            }
        }
    }
    // One pattern is no other: PN9 is not PN23, a ramp no checkerboard.
    EXPECT_GT(check_data_path(pattern_codes("pn9", 4096, 7), TEST_PATTERNS[2]).bit_errors, 1000u);
    EXPECT_GT(check_data_path(pattern_codes("ramp", 4096, 7), TEST_PATTERNS[3]).bit_errors, 1000u);
}

// ---- The run could not start -------------------------------------------------

TEST(AcceptStart, BadLimitsOrAMissingProgramStopBeforeAnything)
{
    bench b;
    cli::temp_dir d;
    struct {
        const char *text, *err;
    } cases[] = {
        {"[signal]\nsnr_db_min = 60.0\nsnr_min = 1\n", ":3: unknown key \"snr_min\"\n"},
        {"[signal]\n\n snr_db_low = 60.0\n", ":3: unknown key \"snr_db_low\"\n"},
        {"[signal]\nsnr_db_min = \"60\"\n", ":2: \"snr_db_min\" must be a number\n"},
        {"[signal]\ncaptures = 0\n", ":2: \"captures\" must be a whole number from 1 to 64\n"},
        {"[signal]\n[signal.\"ADC2 A\"]\nsnr_db_min = 1.0\n",
         ":2: unknown channel \"ADC2 A\" (ADC0 A, ADC0 B, ADC1 A or ADC1 B)\n"},
        {"[signal.\"ADC0 B\"]\nsfdr_min = 1.0\n", ":2: unknown key \"sfdr_min\"\n"},
        {"[signals]\nsnr_db_min = 1.0\n", ":1: unknown table \"signals\"\n"},
        {"captures = 4\n", ":1: unknown key \"captures\"\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        std::string lim = limits_file(d, c.text);
        std::string out = d.file("out");
        cli::expect_output(b.accept({"--limits", lim, "--out", out}), "", "tanager-accept: " + lim + c.err, 2);
        EXPECT_FALSE(cli::file_exists(out));
    }
    // A file that is no TOML at all: named with its line too.
    std::string lim = limits_file(d, "[signal]\nsnr_db_min = = 3\n");
    result r = b.accept({"--limits", lim, "--out", d.file("out")});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("tanager-accept: " + lim + ":2: ", 0), 0u) << r.err;

    cli::expect_output(b.accept({"--limits", d.file("none.toml")}), "",
                       "tanager-accept: " + d.file("none.toml") + ": cannot be opened\n", 2);
    cli::expect_output(b.accept({"--program", "tanager-none", "--out", d.file("out")}), "",
                       "tanager-accept: tanager-none: no such program\n", 2);
    EXPECT_FALSE(cli::file_exists(d.file("out")));
    // Through a prefix the program is looked for at the far end.
    result via = b.accept({"--via", "env", "--program", "tanager-none", "--out", d.file("out")});
    EXPECT_EQ(via.status, 2);
    EXPECT_EQ(via.err.rfind("tanager-accept: cannot run tanager-none: env: ", 0), 0u) << via.err;
}

// ---- A good card ---------------------------------------------------------------

// The progress text with every time replaced by T.
std::string without_times(const std::string &s)
{
    return std::regex_replace(s, std::regex(" +[0-9]+\\.[0-9]+ s\\b"), " T s");
}

std::string expected_progress(const std::string &out)
{
    auto line = [](const char *phase, const std::string &step, const char *outcome) {
        char b[160];
        std::snprintf(b, sizeof b, "  %-10s %-28s %s T s\n", phase, step.c_str(), outcome);
        return std::string(b);
    };
    auto end = [](const char *phase, int n) {
        char b[160];
        std::snprintf(b, sizeof b, "%-12s PASS %d measurements, 0 failed T s\n", phase, n);
        return std::string(b);
    };
    std::string s = "tanager-accept: card U-17 through tanager-sim, results in " + out + "\n";
    s += line("bring-up", "(version)", "ok") + line("bring-up", "i b0", "ok") + end("bring-up", 4);
    for (const char *d : {"d all", "dd l", "dd h", "dd a0", "dd a1"})
        s += line("state", d, "ok");
    s += end("state", 4);
    for (const char *adc : {"a0", "a1"}) {
        for (const char *mode : {"0xF", "0x6", "0x5", "0x4"})
            s += line("data-path", std::string("wd ") + adc + " 0x550 " + mode, "ok") +
                 line("data-path", "c /dev/stdout", "ok");
        s += line("data-path", std::string("wd ") + adc + " 0x550 0x0", "ok");
    }
    s += end("data-path", 16);
    for (int n = 0; n < 4; ++n)
        s += line("signal", "c /dev/stdout", "ok");
    s += end("signal", 20);
    s += line("restore", "wd a0 0x550 0x0", "ok") + line("restore", "wd a1 0x550 0x0", "ok");
    for (const char *d : {"d all", "dd l", "dd h", "dd a0", "dd a1"})
        s += line("restore", d, "ok");
    s += end("restore", 3);
    s += "tanager-accept: card U-17 PASSED: 47 measurements, 0 failed, T s\n";
    s += "report: " + out + "/report.html\n";
    return s;
}

TEST(AcceptGoodCard, PassesWithEveryFileItsReadersTake)
{
    bench b;
    std::string out = b.dir.file("results");
    result r = b.accept({"--serial", "U-17", "--mode", "b0", "--out", out});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(without_times(r.out), expected_progress(out));

    nlohmann::json rec = record(out);
    EXPECT_EQ(rec["serial"], "U-17");
    EXPECT_EQ(rec["program"], "tanager-sim");
    EXPECT_EQ(rec["passed"], true);
    EXPECT_EQ(rec["versions"]["tool"], "TANAGER on AMC Carrier Tool v18. Usage: tanager <cmd> [<opts>]");
    EXPECT_EQ(failed(rec), std::set<std::string>{});
    // The signal's figures are the bench's: -1 dBFS; an SNR of
    // 20 log10((1825 / sqrt 2) / sqrt(0.85^2 + 1/12)) = 63.1 dB.
    for (auto &p : rec["phases"])
        for (auto &m : p["measurements"]) {
            std::string id = m["id"];
            if (id.ends_with("/fundamental_dbfs")) {
                EXPECT_NEAR(m["value"].get<double>(), -1.0, 0.1) << id;
            }
            if (id.ends_with("/snr_db")) {
                EXPECT_NEAR(m["value"].get<double>(), 63.1, 0.5) << id;
            }
        }
    for (const char *raw : {"bring-up-i.txt", "state-dd-a0.txt", "data-path-adc1-pn23.tsv", "signal-capture-4.tsv", "signal.svg",
                            "restore-d-all.txt"})
        EXPECT_TRUE(cli::file_exists(out + "/" + raw)) << raw;
    expect_valid_results(out);
    std::string seen = rendered(b.dir, out);
    EXPECT_EQ(seen.rfind("PASS ", 0), 0u) << seen;
    int width = 0, elements = 0;
    std::sscanf(seen.c_str(), "PASS %d %d", &width, &elements);
    EXPECT_GT(width, 500) << seen;
    EXPECT_GT(elements, 100) << seen;

    // --json: the record on standard output, the progress on standard error.
    result j = b.accept({"--serial", "U-17", "--mode", "b0", "--out", b.dir.file("again"), "--json"});
    EXPECT_EQ(j.status, 0);
    EXPECT_EQ(without_times(j.err), expected_progress(b.dir.file("again")));
    EXPECT_EQ(nlohmann::json::parse(j.out)["serial"], "U-17");
}

// Through every program and prefix that reaches the card, one capture each.
TEST(AcceptGoodCard, PassesThroughEveryProgramAndPrefix)
{
    bench b;
    std::string lim = limits_file(b.dir, "[signal]\ncaptures = 1\nsnr_db_min = 58.0\n");
    // A prefix that runs the tool in a folder of its own: nothing is shared
    // through files.
    std::string far = b.dir.file("far");
    mkdir(far.c_str(), 0755);
    std::string elsewhere = b.dir.file("elsewhere");
    cli::write_file(elsewhere, "#!/bin/sh\ncd '" + far + "' && exec \"$@\"\n");
    chmod(elsewhere.c_str(), 0755);

    struct run {
        std::string via, program, name;
    };
    std::vector<run> runs = {{BIN + "/tanager-simrun", "tanager-drv", "drv"},
                             {BIN + "/tanager-simrun", "tanager-lb", "lb"},
                             {BIN + "/tanager-simrun", "tanager-pci", "pci"},
                             {elsewhere, "tanager-sim", "elsewhere"}};
    if (const cli::target *ppc = cli::ppc()) {
        runs.push_back({BIN + "/tanager-simrun", ppc->bin_dir + "/tanager-drv", "ppc-drv"});
        runs.push_back({BIN + "/tanager-simrun", ppc->bin_dir + "/tanager-lb", "ppc-lb"});
    }
    for (const run &r : runs) {
        SCOPED_TRACE(r.name);
        std::string out = b.dir.file("out-" + r.name);
        result a = b.accept({"--via", r.via, "--program", r.program, "--limits", lim, "--out", out});
        EXPECT_EQ(a.status, 0) << a.out << a.err;
        nlohmann::json rec = record(out);
        EXPECT_EQ(failed(rec), std::set<std::string>{});
        EXPECT_EQ(rec["via"], r.via);
        EXPECT_EQ(rec["phases"][3]["measurements"].size(), 4u * 5);  // the shipped limits, one capture
    }
    EXPECT_EQ(cli::run_host({"ls", "-A", far}).out, "");
}

// ---- Faulted cards -------------------------------------------------------------

TEST(AcceptFaultedCard, FailsTheRightPhaseAndMeasurementAndIsLeftInNormalMode)
{
    struct {
        std::vector<std::vector<std::string>> setup;
        std::string must_fail;                // this measurement fails
        std::set<std::string> phases;         // exactly these phases fail
        std::string only;                     // every failed id matches this, "" any
        std::string message;                  // the must_fail measurement's message, "" any
    } cases[] = {
        {{{"scenario", "pll-never-lock", "hmc"}}, "bring-up/hmc835/-/locked", {"bring-up", "state", "data-path", "signal"},
         "", "HMC835 not locked"},
        {{{"scenario", "link-never", "1"}}, "bring-up/jesd1/-/linked", {"bring-up", "state", "data-path", "signal"},
         "", "JESD204 core 1 not linked"},
        {{{"input", "3", "noise", "30"}}, "signal/adc1/B/snr_db", {"signal"}, "signal/adc1/B/.*", ""},
        // bit 7 of ADC1 A stuck at 0: half the samples of every pattern wrong there
        {{{"fault", "bit", "1", "a", "stuck0", "7"}}, "data-path/adc1/A/ramp/bit_errors", {"data-path", "signal"},
         "(data-path|signal)/adc1/A/.*", "2048 bits wrong in 4096 samples; bits in error: 7"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.must_fail);
        bench b;
        for (const auto &args : c.setup)
            b.simctl(args);
        std::string out = b.dir.file("out");
        result r = b.accept({"--mode", "b0", "--out", out});
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_NE(r.out.find("tanager-accept: card unknown FAILED: "), std::string::npos) << r.out;
        nlohmann::json rec = record(out);
        std::set<std::string> f = failed(rec);
        EXPECT_TRUE(f.count(c.must_fail)) << c.must_fail;
        EXPECT_EQ(failed_phases(rec), c.phases);
        for (const std::string &id : f)
            EXPECT_TRUE(c.only.empty() || std::regex_match(id, std::regex(c.only))) << id;
        for (auto &p : rec["phases"])
            for (auto &m : p["measurements"]) {
                if (m["id"] == c.must_fail && !c.message.empty()) {
                    EXPECT_EQ(m["message"], c.message);
                }
                // the card's diagnosis is said by its first fault, not its first stage's line
                if (m["id"] == "state/card/-/healthy" && !m["passed"].get<bool>()) {
                    EXPECT_EQ(m["message"].get<std::string>().rfind("first fault: ", 0), 0u) << m.dump();
                }
            }
        expect_valid_results(out);
        b.expect_normal_mode();
    }
}

// A per-channel limit overrides the common one for that channel only.
TEST(AcceptFaultedCard, AChannelsOwnLimitHoldsForThatChannel)
{
    bench b;
    std::string lim = limits_file(b.dir, "[signal]\ncaptures = 1\nsnr_db_min = 58.0\n[signal.\"ADC0 B\"]\nsnr_db_min = 70.0\n");
    std::string out = b.dir.file("out");
    EXPECT_EQ(b.accept({"--limits", lim, "--out", out}).status, 1);
    EXPECT_EQ(failed(record(out)), std::set<std::string>{"signal/adc0/B/snr_db"});
}

// SIGTERM in the middle of the data path: the run stops at the step's end,
// the ADCs go back to normal mode, the results say what was not measured.
TEST(AcceptFaultedCard, AnInterruptedRunRestoresNormalMode)
{
    bench b;
    std::string stopper = b.dir.file("stopper");
    cli::write_file(stopper, "#!/bin/sh\n[ \"$*\" = \"tanager-sim wd a0 0x550 0x6\" ] && kill -TERM $PPID\nexec \"$@\"\n");
    chmod(stopper.c_str(), 0755);
    std::string out = b.dir.file("out");
    result r = b.accept({"--via", stopper, "--out", out});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("tanager-accept: interrupted; the ADCs are back in normal mode\n"), std::string::npos) << r.out;
    nlohmann::json rec = record(out);
    EXPECT_EQ(rec["interrupted"], true);
    std::set<std::string> f = failed(rec);
    EXPECT_FALSE(f.count("data-path/adc0/A/ramp/bit_errors"));
    EXPECT_TRUE(f.count("data-path/adc1/B/checkerboard/bit_errors"));
    EXPECT_TRUE(f.count("signal/card/-/run"));
    EXPECT_EQ(failed_phases(rec), (std::set<std::string>{"data-path", "signal"}));
    b.expect_normal_mode();
}

}  // namespace
