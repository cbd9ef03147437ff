// tanager-analyze diagnose on what the simulated card's programs print:
// cards faulted with the card's own controls or with one write after a good
// bring-up, each naming the stage and kind of its first fault; good cards
// healthy; partial input leaving what it cannot see unknown; bad input.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "analyze_support.h"
#include "card_fixture.h"

namespace {

using analyze_test::analyze;
using nlohmann::json;

constexpr const char *STAGES[] = {"reference", "pll1",  "pll2",  "lmk-outputs", "hmc835",
                                  "adc0",      "adc1",  "link0", "link1",       "samples"};

// The outputs of one card, as files: i, the four chip dumps, d all, a
// capture and the capture's own output.
struct card_files {
    cli::temp_dir dir;
    std::vector<std::string> all;
    std::string file(const char *name) const { return dir.file(name); }
};

void take(const cli::card &card, const std::string &program, const std::string &mode, card_files &f)
{
    auto keep = [&](const char *name, const std::string &text) {
        cli::write_file(f.file(name), text);
        f.all.push_back(f.file(name));
    };
    for (const char *k : {"l", "h", "a0", "a1"})
        keep((std::string("dd_") + k).c_str(), card.ok({"dd", k}, program));
    keep("d_all", card.ok({"d", "all"}, program));
    std::string cap = f.file("cap.tsv");
    keep("c_out", card.ok({"c", cap}, program));
    if (std::ifstream(cap))
        f.all.push_back(cap);
    (void)mode;
}

// The text of line n (from 1) of a file.
std::string line_of(const std::string &path, int n)
{
    std::ifstream in(path);
    std::string line;
    for (int i = 0; i < n && std::getline(in, line); ++i) {
    }
    return line;
}

const json &stage(const json &j, const std::string &name)
{
    for (const json &s : j["stages"])
        if (s["stage"] == name)
            return s;
    static const json none;
    return none;
}

// Every evidence line is the file's own line at that number.
void expect_evidence_true(const json &fault)
{
    ASSERT_FALSE(fault["evidence"].empty()) << fault.dump();
    for (const json &e : fault["evidence"])
        EXPECT_EQ(line_of(e["file"], e["line"]), e["text"].get<std::string>()) << e.dump();
}

struct faulted_card {
    const char *mode;
    std::vector<std::vector<std::string>> bench;  // tanager-simctl commands before bring-up
    std::vector<std::vector<std::string>> after;  // tool commands after it
    const char *stage;
    const char *kind;
    const char *device;
};

const faulted_card FAULTED[] = {
    // programming: a register makes it impossible
    {"b0", {}, {{"wd", "l", "0x168", "0x00"}}, "pll2", "programming", "LMK04828"},        // PLL2_N 0
    {"b0", {}, {{"wd", "l", "0x169", "0x5D"}}, "pll2", "programming", "LMK04828"},        // PLL2_CP_POL
    {"b0", {}, {{"wd", "l", "0x15B", "0xC4"}}, "pll1", "programming", "LMK04828"},        // PLL1_CP_POL
    {"b0", {}, {{"wd", "l", "0x106", "0xFF"}}, "lmk-outputs", "programming", "LMK04828"}, // CLKout0_1_PD
    {"b0", {}, {{"wd", "l", "0x13B", "0x64"}}, "lmk-outputs", "programming", "LMK04828"}, // SYSREF_DIV 100
    {"b1", {}, {{"wd", "l", "0x116", "0xFA"}}, "lmk-outputs", "programming", "LMK04828"}, // CLKout4_5_PD
    {"b0", {}, {{"wd", "h", "0x16", "0x680"}}, "hmc835", "programming", "HMC835"},        // RF out muted
    {"b0", {}, {{"w", "0x5054", "0x0"}}, "hmc835", "programming", "HMC835"},              // HMC835_CE
    {"b0", {}, {{"wd", "a0", "0x002", "0x02"}}, "adc0", "programming", "AD9234 0"},       // powered down
    {"b1", {}, {{"wd", "a1", "0x550", "0x04"}}, "adc1", "programming", "AD9234 1"},       // test mode
    {"b0", {}, {{"wd", "a0", "0x561", "0x00"}}, "adc0", "programming", "AD9234 0"},       // offset binary
    {"b0", {}, {{"w", "0x5028", "0x2"}}, "adc0", "programming", "AD9234 0"},              // FPGA takes offset binary
    {"b0", {}, {{"w", "0x5070", "0x2"}}, "link1", "programming", "Xilinx JESD204 Core 1"},
    {"b0", {}, {{"w", "0x5040", "0x1"}}, "reference", "programming", "LMK04828"},           // LMK04828_RST
    // hardware: programmed right, reported not working
    {"b0", {{"scenario", "no-ref"}}, {}, "reference", "hardware", "LMK04828"},
    {"b1", {{"scenario", "no-ext-clk"}}, {}, "reference", "hardware", "LMK04828"},
    {"b0", {{"scenario", "pll-never-lock", "pll1"}}, {}, "pll1", "hardware", "LMK04828"},
    {"b0", {{"scenario", "pll-never-lock", "pll2"}}, {}, "pll2", "hardware", "LMK04828"},
    {"b0", {{"scenario", "pll-never-lock", "hmc"}}, {}, "hmc835", "hardware", "HMC835"},
    {"b0", {{"scenario", "link-never", "1"}}, {}, "link1", "hardware", "Xilinx JESD204 Core 1"},
    {"b1", {{"scenario", "link-never", "0"}}, {}, "link0", "hardware", "Xilinx JESD204 Core 0"},
    {"b0", {{"fault", "fifo", "0", "never-fills"}}, {}, "samples", "hardware", "ZT GPIO Core"},
    {"b0", {{"input", "0", "amp", "4000"}}, {}, "samples", "hardware", "ZT GPIO Core"},     // clipping
    {"b1", {{"input", "3", "amp", "0"}}, {}, "samples", "hardware", "ZT GPIO Core"},        // no tone
    // the data path: a stuck bit (low, sign), two bits swapped
    {"b0", {{"fault", "bit", "1", "a", "stuck0", "2"}}, {}, "samples", "hardware", "ZT GPIO Core"},
    {"b0", {{"fault", "bit", "0", "b", "stuck0", "11"}}, {}, "samples", "hardware", "ZT GPIO Core"},
    {"b1", {{"fault", "bit", "1", "b", "swap", "3", "9"}}, {}, "samples", "hardware", "ZT GPIO Core"},
    // a chip that does not answer
    {"b0", {{"fault", "chip", "lmk", "ones"}}, {}, "reference", "no-answer", "LMK04828"},
    {"b0", {{"fault", "chip", "hmc", "zeros"}}, {}, "hmc835", "no-answer", "HMC835"},
    {"b1", {{"fault", "chip", "adc1", "ones"}}, {}, "adc1", "no-answer", "AD9234 1"},
};

struct faulted : testing::TestWithParam<const char *> {};

TEST_P(faulted, TheFirstFaultIsNamedWithItsKind)
{
    const std::string program = GetParam();
    for (const faulted_card &fc : FAULTED) {
        std::string what = std::string(fc.stage) + " " + fc.kind + " (" + fc.mode + ")";
        for (const auto &c : fc.bench)
            for (const std::string &w : c)
                what += " " + w;
        for (const auto &c : fc.after)
            for (const std::string &w : c)
                what += " " + w;
        SCOPED_TRACE(what);
        cli::card card{cli::native()};
        card.simctl({"reset", "--bench", "--force"});
        card.simctl({"bench", "clock", "virtual"});
        if (std::string(fc.mode) == "b1")
            card.simctl({"bench", "ext-clk", "1"});
        for (const auto &c : fc.bench)
            card.simctl(c);
        card_files f;
        cli::write_file(f.file("i"), card.sim({"i", fc.mode}).out);
        for (const auto &c : fc.after)
            card.ok(c, program);
        take(card, program, fc.mode, f);
        std::vector<std::string> args = {"diagnose", "--json", f.file("i")};
        args.insert(args.end(), f.all.begin(), f.all.end());
        cli::result r = analyze(args);
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        json j = json::parse(r.out, nullptr, false);
        ASSERT_TRUE(j.is_object()) << r.out;
        EXPECT_EQ(j["healthy"], false);
        const json &ff = j["first_fault"];
        ASSERT_TRUE(ff.is_object()) << r.out;
        EXPECT_EQ(ff["stage"], fc.stage) << r.out;
        EXPECT_EQ(ff["kind"], fc.kind) << r.out;
        EXPECT_EQ(ff["device"], fc.device);
        EXPECT_EQ(stage(j, fc.stage)["state"], "fault");
        expect_evidence_true(ff);
        // Every stage before the first fault is healthy or not used here.
        for (const char *s : STAGES) {
            if (s == std::string(fc.stage))
                break;
            EXPECT_TRUE(stage(j, s)["state"] == "ok" || stage(j, s)["state"] == "unused") << s << ": " << r.out;
        }
        if (std::string(fc.kind) == "hardware") {
            EXPECT_FALSE(ff["check"].empty());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Diagnose, faulted, testing::Values("tanager-sim", "tanager-drv"),
                         [](const auto &p) { return std::string(p.param) == "tanager-sim" ? "sim" : "drv"; });

// A good card is healthy in both modes, on the files of every program; the
// text names every stage in order, and in b1 the on-board synthesizers are
// unused.
TEST(Diagnose, GoodCardsAreHealthy)
{
    const char *const programs[] = {"tanager-sim", "tanager-drv"};
    cli::for_each_program(programs, [](const cli::target &t, const std::string &program) {
        for (const char *mode : {"b0", "b1"}) {
            SCOPED_TRACE(mode);
            cli::card card{t};
            card.simctl({"reset", "--bench", "--force"});
            card.simctl({"bench", "clock", "virtual"});
            if (std::string(mode) == "b1")
                card.simctl({"bench", "ext-clk", "1"});
            card_files f;
            cli::write_file(f.file("i"), card.ok({"i", mode}, program));
            take(card, program, mode, f);
            std::vector<std::string> args = {"diagnose", f.file("i")};
            args.insert(args.end(), f.all.begin(), f.all.end());
            cli::result r = analyze(args);
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            EXPECT_EQ(r.err, "");
            std::istringstream text(r.out);
            std::string line;
            bool b1 = std::string(mode) == "b1";
            for (const char *s : STAGES) {
                std::getline(text, line);
                bool unused = b1 && (s == std::string("pll1") || s == std::string("pll2") || s == std::string("hmc835"));
                EXPECT_EQ(line.substr(0, line.find(':')), std::string(s) + (unused ? " unused" : " ok")) << r.out;
            }
            std::string rest((std::istreambuf_iterator<char>(text)), std::istreambuf_iterator<char>());
            EXPECT_EQ(rest, "\nhealthy: no stage fails\n");

            args[0] = "diagnose";
            args.insert(args.begin() + 1, "--json");
            json j = json::parse(analyze(args).out);
            EXPECT_EQ(j["healthy"], true);
            EXPECT_TRUE(j["first_fault"].is_null());
            EXPECT_EQ(j["stages"].size(), std::size(STAGES));
            for (const json &s : j["stages"])
                EXPECT_TRUE(s["kind"].is_null());
            EXPECT_EQ(stage(j, "adc0")["device"], "AD9234 0");
            EXPECT_EQ(stage(j, "link1")["device"], "Xilinx JESD204 Core 1");
        }
    });
}

// The samples stage looks at every bit: a bit that holds while the signal
// moves through it is named with its level (a low bit costs the SNR barely a
// decibel; a stuck sign bit folds the sine and is no clipping), and a channel
// far below its neighbours' SNR is said with both figures.
TEST(Diagnose, DataPathFaultsAreNamedBitForBit)
{
    const struct {
        std::vector<std::string> fault;
        std::string              reason;  // the samples stage's reason begins so
    } CASES[] = {
        {{"fault", "bit", "1", "a", "stuck0", "2"}, "ADC1 A: stuck bit (bit 2 at 0 while the signal moves through it)"},
        {{"fault", "bit", "0", "b", "stuck1", "11"}, "ADC0 B: stuck bit (bit 11 at 1 while the signal moves through it)"},
        {{"fault", "bit", "1", "b", "swap", "3", "9"}, "ADC1 B: low SNR (SNR "},
    };
    for (const auto &c : CASES) {
        SCOPED_TRACE(c.reason);
        cli::card card{cli::native()};
        card.simctl({"reset", "--bench", "--force"});
        card.simctl({"bench", "clock", "virtual"});
        card.simctl(c.fault);
        card_files f;
        cli::write_file(f.file("i"), card.sim({"i", "b0"}).out);
        take(card, "tanager-sim", "b0", f);
        std::vector<std::string> args = {"diagnose", "--json", f.file("i")};
        args.insert(args.end(), f.all.begin(), f.all.end());
        json j = json::parse(analyze(args).out, nullptr, false);
        ASSERT_TRUE(j.is_object());
        std::string reason = stage(j, "samples")["reason"];
        EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
        EXPECT_EQ(stage(j, "samples")["kind"], "hardware");
    }
}

// Valid states bring-up does not leave: the ADCs in offset binary with the
// FPGA converting it (its data-format bit) is as healthy as two's
// complement at both ends; a front-panel reference selected (rs fp) and
// locked, as the read-backs say, is as healthy as the FPGA's.
TEST(Diagnose, UnusualValidStatesAreHealthy)
{
    struct valid_state {
        const char                           *what;
        std::vector<std::vector<std::string>> bench;  // tanager-simctl commands before bring-up
        std::vector<std::vector<std::string>> after;  // tool commands after it
    };
    const valid_state STATES[] = {
        {"offset binary at both ends", {},
         {{"wd", "a0", "0x561", "0x00"}, {"wd", "a1", "0x561", "0x00"}, {"w", "0x5028", "0x2"}}},
        // the capture lets PLL1 lock again on its new reference before the dumps
        {"front-panel reference", {{"bench", "ext-clk", "0"}, {"bench", "ref-fp", "1"}}, {{"rs", "fp"}, {"c", ""}}},
    };
    for (const valid_state &vs : STATES) {
        SCOPED_TRACE(vs.what);
        cli::card card{cli::native()};
        card.simctl({"reset", "--bench", "--force"});
        card.simctl({"bench", "clock", "virtual"});
        for (const auto &c : vs.bench)
            card.simctl(c);
        card_files f;
        cli::write_file(f.file("i"), card.ok({"i", "b0"}, "tanager-sim"));
        for (auto c : vs.after) {
            if (c[0] == "c")
                c[1] = f.file("wait.tsv");
            card.ok(c, "tanager-sim");
        }
        take(card, "tanager-sim", "b0", f);
        std::vector<std::string> args = {"diagnose", "--json", f.file("i")};
        args.insert(args.end(), f.all.begin(), f.all.end());
        cli::result r = analyze(args);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        json j = json::parse(r.out, nullptr, false);
        ASSERT_TRUE(j.is_object()) << r.out;
        EXPECT_EQ(j["healthy"], true) << r.out;
        for (const char *s : {"reference", "pll1", "adc0", "samples"})
            EXPECT_EQ(stage(j, s)["state"], "ok") << s;
    }
}

// Files from different moments: a good bring-up, then PLL2's divider
// written: the dumps judge the card, and the bring-up's word is contradicted.
// The dump analysis says the same: programmed not to lock, reported not
// locked, and its summary does not say "none" alone.
TEST(Diagnose, DumpsTakenLaterJudgeTheCard)
{
    cli::card card{cli::native()};
    card.simctl({"reset", "--bench", "--force"});
    card.simctl({"bench", "clock", "virtual"});
    card.simctl({"scenario", "pll-never-lock", "pll2"});
    card_files f;
    cli::write_file(f.file("i"), card.sim({"i", "b0"}).out);
    take(card, "tanager-sim", "b0", f);
    json j = json::parse(analyze({"diagnose", "--json", f.file("i"), f.file("dd_l"), f.file("d_all")}).out);
    EXPECT_EQ(j["first_fault"]["stage"], "pll2");
    EXPECT_EQ(stage(j, "lmk-outputs")["state"], "consequence");
    EXPECT_EQ(stage(j, "link0")["state"], "consequence");
    EXPECT_EQ(stage(j, "pll1")["state"], "ok");

    cli::result d = analyze({"dump", f.file("dd_l"), f.file("d_all")});
    EXPECT_NE(d.out.find("VCO 2500 MHz: programmed to lock; reports not locked (0x183 = 0x00: LD 0, LD_LOST 0)\n"),
              std::string::npos)
        << d.out;
    EXPECT_NE(d.out.find("\nDifferences from bring-up (i b0): none in the registers; the card reports otherwise: "
                         "PLL2 not locked, link 0 down, link 1 down\n"),
              std::string::npos)
        << d.out;

    // Later, the card is healthy again: the old bring-up output disagrees.
    card.simctl({"scenario", "clear"});
    card.ok({"i", "b0"});
    card_files now;
    take(card, "tanager-sim", "b0", now);
    j = json::parse(analyze({"diagnose", "--json", f.file("i"), now.file("dd_l"), now.file("d_all")}).out);
    EXPECT_EQ(j["healthy"], true);
    EXPECT_NE(stage(j, "pll2")["reason"].get<std::string>().find("reported not locked at bring-up, locked now"),
              std::string::npos)
        << j.dump(2);
}

// Partial input: what it does not show is unknown, never ok; a diagnosis
// without a fault is healthy.
TEST(Diagnose, PartialInputLeavesTheRestUnknown)
{
    cli::card card{cli::native()};
    card.simctl({"reset", "--bench", "--force"});
    card.simctl({"bench", "clock", "virtual"});
    card_files f;
    cli::write_file(f.file("i"), card.ok({"i", "b0"}));
    take(card, "tanager-sim", "b0", f);
    struct partial {
        std::vector<std::string> args;
        std::vector<const char *> known;  // the stages that are not unknown
    };
    const partial cases[] = {
        {{f.file("i")}, {"reference", "pll1", "pll2", "hmc835", "link0", "link1"}},
        {{f.file("dd_l")}, {"reference", "pll1", "pll2", "lmk-outputs"}},
        {{"--mode", "b0", f.file("cap.tsv")}, {"samples"}},
        {{"--mode", "b0", f.file("c_out")}, {"samples"}},
    };
    for (const partial &p : cases) {
        SCOPED_TRACE(p.args.back());
        std::vector<std::string> args = {"diagnose", "--json"};
        args.insert(args.end(), p.args.begin(), p.args.end());
        cli::result r = analyze(args);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        json j = json::parse(r.out);
        EXPECT_EQ(j["healthy"], true);
        for (const char *s : STAGES) {
            bool known = std::find_if(p.known.begin(), p.known.end(),
                                      [&](const char *k) { return std::string(k) == s; }) != p.known.end();
            EXPECT_EQ(stage(j, s)["state"], known ? "ok" : "unknown") << s;
        }
    }
    // A capture alone does not say the mode.
    cli::expect_output(analyze({"diagnose", f.file("cap.tsv")}), "",
                       "tanager-analyze: " + f.file("cap.tsv") +
                           ": the sampling clock is not known: no output of i and no LMK04828 dump; give --mode b0 "
                           "or b1\n",
                       2);
}

// A test mode only the capture shows is the samples stage's finding; a
// capture with the ADC's dump showing it is the ADC's fault.
TEST(Diagnose, TestPatternInTheCapture)
{
    cli::card card{cli::native()};
    card.simctl({"reset", "--bench", "--force"});
    card.simctl({"bench", "clock", "virtual"});
    card.ok({"i", "b0"});
    card.ok({"wd", "a0", "0x550", "0x01"});  // midscale short
    card_files f;
    take(card, "tanager-sim", "b0", f);
    json j = json::parse(analyze({"diagnose", "--json", "--mode", "b0", f.file("cap.tsv")}).out);
    EXPECT_EQ(j["first_fault"]["stage"], "samples");
    EXPECT_EQ(j["first_fault"]["kind"], "programming");
    EXPECT_NE(j["first_fault"]["reason"].get<std::string>().find("ADC0 A: test pattern"), std::string::npos);
    j = json::parse(analyze({"diagnose", "--json", f.file("dd_a0"), f.file("cap.tsv"), "--mode", "b0"}).out);
    EXPECT_EQ(j["first_fault"]["stage"], "adc0");
    EXPECT_EQ(stage(j, "samples")["state"], "consequence");
}

// Bad input: exit status 2, nothing on standard output, FILE:LINE on
// standard error.
TEST(Diagnose, BadInputIsRefused)
{
    cli::temp_dir dir;
    cli::card card{cli::native()};
    card.simctl({"reset", "--bench", "--force"});
    card.simctl({"bench", "clock", "virtual"});
    card.ok({"i", "b0"});
    std::string dump = card.ok({"dd", "l"});
    // The first 8 lines: the device line, the header, the columns and 5 rows.
    std::istringstream lines(dump);
    std::string head, line;
    int rows = 0;
    for (int n = 1; std::getline(lines, line); ++n) {
        if (n <= 8)
            head += line + "\n";
        rows += line.rfind("0x", 0) == 0;
    }
    struct bad {
        const char *name;
        std::string text;
        std::string err;
    };
    const bad cases[] = {
        {"empty", "", ":1: empty file"},
        {"prose", "\nhello\n",
         ":2: not an output of tanager (bring-up, register dump, capture or the capture's messages)"},
        {"truncated", head, ":8: truncated: the dump of LMK04828 ends after 5 of " + std::to_string(rows) + " registers"},
        {"fifo", "ADC1 and ADC0 FIFOs are not full. FIFO status = 0xZZ\n", ":1: FIFO status: not a hexadecimal number"},
    };
    for (const bad &b : cases) {
        SCOPED_TRACE(b.name);
        cli::write_file(dir.file(b.name), b.text);
        cli::expect_output(analyze({"diagnose", "--mode", "b0", dir.file("ok"), dir.file(b.name)}), "",
                           "tanager-analyze: " + dir.file("ok") + ": cannot be opened\n", 2);
        cli::write_file(dir.file("ok"), dump);
        cli::expect_output(analyze({"diagnose", "--mode", "b0", dir.file("ok"), dir.file(b.name)}), "",
                           "tanager-analyze: " + dir.file(b.name) + b.err + "\n", 2);
        std::remove(dir.file("ok").c_str());
    }
}

}  // namespace

namespace {

// The text form, byte for byte, on a card whose PLL2 never locks: one line
// per stage, then the first fault, its evidence and what to check.
TEST(Diagnose, TextFormOfAFault)
{
    cli::card card{cli::native()};
    card.simctl({"reset", "--bench", "--force"});
    card.simctl({"bench", "clock", "virtual"});
    card.simctl({"scenario", "pll-never-lock", "pll2"});
    cli::write_file(card.dir.file("i.txt"), card.ok({"i", "b0"}));
    cli::write_file(card.dir.file("dd-l.txt"), card.ok({"dd", "l"}));
    cli::write_file(card.dir.file("d-all.txt"), card.ok({"d", "all"}));
    cli::options o;
    o.cwd = card.dir.file("");
    cli::expect_output(
        analyze({"diagnose", "i.txt", "dd-l.txt", "d-all.txt"}, o),
        "reference ok: CLKin0 selected, no loss of signal (0x184 = 0x08)\n"
        "pll1 ok: programmed to lock; reports locked (0x182 = 0x02: LD 1, LD_LOST 0)\n"
        "pll2 fault hardware: VCO 2500 MHz: programmed to lock; reports not locked (0x183 = 0x00: LD 0, LD_LOST 0)\n"
        "lmk-outputs consequence: programmed; no VCO clock while PLL2 is not locked\n"
        "hmc835 ok: reports locked (GPIO 0x050 HMC835_LD = 1)\n"
        "adc0 unknown: judged by AD9234 0 (dd a0): not in the input\n"
        "adc1 unknown: judged by AD9234 1 (dd a1): not in the input\n"
        "link0 consequence: lane rate 10 Gbps, core clock 250 MHz: programmed to come up; reports in reset, not in "
        "sync, SYSREF not captured, link errors 0x0, lane errors 0\n"
        "link1 consequence: lane rate 10 Gbps, core clock 250 MHz: programmed to come up; reports in reset, not in "
        "sync, SYSREF not captured, link errors 0x0, lane errors 0\n"
        "samples unknown: judged by a capture (c FILE, or c's output): not in the input\n"
        "\n"
        "first fault: pll2 (LMK04828), hardware\n"
        "evidence:\n"
        "  dd-l.txt:122: 0x0183 \t0x00\t[2] RB_PLL2_LD_LOST; [1] RB_PLL2_LD; [0] CLR_PLL2_LD_LOST\n"
        "  i.txt:3: Checking if the LMK04828 is locked ... not locked after 50 ms!!!\n"
        "  d-all.txt:16: 0x044\t0x00000001\t[1] LMK04828_LD2 [0] LMK04828_LD1\n"
        "check:\n"
        "  the VCXO enable (GPIO VCXO_EN) and the VCXO's supply\n"
        "  OSCin: the VCXO's 100 MHz at the LMK04828\n"
        "  PLL2's loop filter (CPout2, LF2)\n",
        "", 1);
}

}  // namespace

namespace {

// The dump analysis beside what the registers program: the synthesizers'
// and the ADCs' read-backs, and a summary that does not say "none" alone.
TEST(Diagnose, DumpSaysWhatTheCardReports)
{
    cli::card card{cli::native()};
    card.simctl({"reset", "--bench", "--force"});
    card.simctl({"bench", "clock", "virtual"});
    card.simctl({"scenario", "pll-never-lock", "hmc"});
    card.ok({"i", "b0"});
    cli::options o;
    for (const char *k : {"h", "a0"})
        o.stdin_data += card.ok({"dd", k});
    cli::result r = analyze({"dump", "-"}, o);
    EXPECT_EQ(r.status, 0);
    for (const char *line : {
             "VCO 4000 MHz: programmed to lock; reports not locked (0x12 = 0x000000: lock detect 0)\n",
             "  sample clock 1000 MHz from HMC835 0; reports no clock detected (0x11C = 0x00)\n",
             "\nDifferences from bring-up (i b0): none in the registers; the card reports otherwise: HMC835 not "
             "locked, AD9234 0 detects no clock\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
}

}  // namespace
