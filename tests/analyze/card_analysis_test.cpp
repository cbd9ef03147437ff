// tanager-analyze on what the simulated card's programs print: a capture
// after bring-up against the bench's inputs, dumps after i b0 and i b1
// against the card's frequency plan, a register changed after bring-up, and
// the verdict on bring-up's output.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "analyze_support.h"
#include "card_fixture.h"

namespace {

using analyze_test::analyze;
using analyze_test::analyze_json;
using nlohmann::json;

// The bench inputs tanager-simctl shows: "input N (NAME): freq F Hz, amp A
// codes, phase P deg, noise S codes rms".
struct bench_input {
    double freq, amp, noise;
};
std::vector<bench_input> bench_inputs(const cli::card &card)
{
    std::vector<bench_input> in;
    std::istringstream s(card.simctl({"show", "inputs"}));
    std::string line;
    while (std::getline(s, line)) {
        bench_input b{};
        if (std::sscanf(line.c_str(), "input %*d (%*[^)]): freq %lf Hz, amp %lf codes, phase %*f deg, noise %lf",
                        &b.freq, &b.amp, &b.noise) == 3)
            in.push_back(b);
    }
    return in;
}

std::string dumps(const cli::card &card, const std::string &program = "tanager-sim")
{
    std::string all;
    for (const char *k : {"l", "h", "a0", "a1"})
        all += card.ok({"dd", k}, program);
    return all + card.ok({"d", "all"}, program);
}

// The plan of card-facts.md for each sampling clock.
void expect_plan(const json &j, bool external)
{
    const json &lmk = j["lmk04828"];
    const json &out = lmk["outputs"];
    EXPECT_EQ(out["DCLKout0"], 250e6);
    // DCLKout2 (to the FPGA, unused) is powered down with the external clock.
    EXPECT_EQ(out["DCLKout2"], external ? json(nullptr) : json(250e6));
    EXPECT_EQ(lmk["sysref_hz"], 31.25e6);
    EXPECT_EQ(j["ad9234"]["lane_rate_bps"], 10e9);
    EXPECT_EQ(j["ad9234"]["fs_hz"], 1e9);
    for (const char *k : {"L", "M", "F", "K", "subclass"})
        EXPECT_EQ(j["ad9234"][k], json({{"L", 4}, {"M", 2}, {"F", 1}, {"K", 32}, {"subclass", 1}})[k]) << k;
    EXPECT_EQ(j["ad9234"]["scrambling"], true);
    if (!external) {
        EXPECT_EQ(lmk["pll1"]["pfd_hz"], 10e6);
        EXPECT_EQ(lmk["pll1"]["locks"], true);
        EXPECT_EQ(lmk["pll2"]["pfd_hz"], 50e6);
        EXPECT_EQ(lmk["vco_hz"], 2.5e9);
        EXPECT_TRUE(out["DCLKout4"].is_null());
        EXPECT_TRUE(out["DCLKout6"].is_null());
        EXPECT_EQ(j["hmc835"]["pll"]["pfd_hz"], 10e6);
        EXPECT_EQ(j["hmc835"]["pll"]["vco_hz"], 4e9);
        EXPECT_EQ(j["hmc835"]["out_hz"], 1e9);
    } else {
        EXPECT_TRUE(lmk["vco_hz"].is_null());
        EXPECT_EQ(lmk["pll1"]["powered"], false);
        EXPECT_EQ(out["DCLKout4"], 1e9);
        EXPECT_EQ(out["DCLKout6"], 1e9);
        EXPECT_TRUE(j["hmc835"]["out_hz"].is_null());
    }
    for (const json &rx : j["jesd204"]) {
        EXPECT_EQ(rx["in_sync"], true);
        EXPECT_EQ(rx["sysref_captured"], true);
    }
    EXPECT_EQ(j["jesd204"].size(), 2u);
}

struct brought_up : testing::TestWithParam<const char *> {
    cli::card card{cli::native()};
    bool external() const { return std::string(GetParam()) == "b1"; }
    void SetUp() override
    {
        card.simctl({"reset", "--bench", "--force"});
        if (external())
            card.simctl({"bench", "ext-clk", "1"});
        init_output = card.ok({"i", GetParam()});
    }
    std::string init_output;
};

TEST_P(brought_up, DumpsExplainThePlanWithoutDifferences)
{
    cli::temp_dir dir;
    // Several files, and the same dumps as one concatenated file.
    std::vector<std::string> args = {"dump", "--json", "--mode", GetParam()};
    for (const char *k : {"l", "h", "a0", "a1"}) {
        cli::write_file(dir.file(k), card.ok({"dd", k}));
        args.push_back(dir.file(k));
    }
    cli::write_file(dir.file("all"), card.ok({"d", "all"}));
    args.push_back(dir.file("all"));
    json j = analyze_json(args);
    expect_plan(j, external());
    EXPECT_EQ(j["differences"], json::array());
    EXPECT_TRUE(j["assumed"].empty());

    cli::write_file(dir.file("one"), dumps(card));
    json one = analyze_json({"dump", "--json", "--mode", GetParam(), dir.file("one")});
    expect_plan(one, external());
    EXPECT_EQ(one["differences"], json::array());
}

// The carrier's programs (through the driver stand-in, natively and as
// PowerPC programs) print the same dumps and bring-up texts: the same
// analysis, the same verdict.
TEST_P(brought_up, FilesFromEveryProgram)
{
    cli::options o;
    o.stdin_data = dumps(card);
    json sim = analyze_json({"dump", "--json", "--mode", GetParam(), "-"}, o);
    for (const cli::target &t : cli::carrier_targets())
        for (const char *program : {"tanager-lb", "tanager-drv"}) {
            SCOPED_TRACE(t.name + " " + program);
            cli::card on{t};
            on.simctl({"reset", "--bench", "--force"});
            if (external())
                on.simctl({"bench", "ext-clk", "1"});
            cli::options in;
            in.stdin_data = on.ok({"i", GetParam()}, program);
            EXPECT_EQ(analyze({"init"}, in).status, 0) << in.stdin_data;
            in.stdin_data = dumps(on, program);
            EXPECT_EQ(analyze_json({"dump", "--json", "--mode", GetParam(), "-"}, in), sim);
        }
}

TEST_P(brought_up, InitVerdictPasses)
{
    cli::options o;
    o.stdin_data = "tanager: Found AMC Carrier board at 3:0.0\n" + init_output;
    cli::result r = analyze({"init", "-"}, o);
    std::string expect = external() ? "bring-up passed (external sampling clock): JESD204 core 0 linked, "
                                      "JESD204 core 1 linked\n"
                                    : "bring-up passed (on-board sampling clock): LMK04828 locked, HMC835 locked, "
                                      "JESD204 core 0 linked, JESD204 core 1 linked\n";
    cli::expect_output(r, expect);
}

// Other bench parts than the card's: the plan follows the frequencies given.
TEST(AnalyzeCard, BenchFrequenciesCanBeOverridden)
{
    cli::card card{cli::native()};
    card.simctl({"reset", "--bench", "--force"});
    card.ok({"i", "b0"});
    cli::options o;
    o.stdin_data = dumps(card);
    // a 102 MHz VCXO: PLL2's VCO at 102 / 2 x 2 x 25 = 2550 MHz (still in VCO0),
    // DCLKout0 255 MHz; PLL1 compares 10 MHz with 102 / 10 and cannot lock
    json j = analyze_json({"dump", "--json", "--vcxo", "102e6", "-"}, o);
    EXPECT_EQ(j["lmk04828"]["vco_hz"], 2.55e9);
    EXPECT_EQ(j["lmk04828"]["outputs"]["DCLKout0"], 255e6);
    EXPECT_EQ(j["lmk04828"]["pll1"]["locks"], false);
    // no reference at all: PLL1 has none
    json none = analyze_json({"dump", "--json", "--ref", "0", "-"}, o);
    EXPECT_EQ(none["lmk04828"]["pll1"]["locks"], false);
    EXPECT_EQ(none["lmk04828"]["vco_hz"], 2.5e9);
}

INSTANTIATE_TEST_SUITE_P(AnalyzeCard, brought_up, testing::Values("b0", "b1"));

// After bring-up one register written with wd (or an FPGA w) is reported,
// and only that one.
TEST(AnalyzeCard, OneRegisterWrittenAfterBringUpIsTheOneDifference)
{
    struct change {
        const char *mode;
        std::vector<std::string> cmd;
        const char *device;
        uint32_t addr, expected, actual;
    };
    const change changes[] = {
        {"b0", {"wd", "l", "0x13B", "0x40"}, "LMK04828", 0x13B, 0x50, 0x40},
        {"b0", {"wd", "h", "0x16", "0x682"}, "HMC835", 0x16, 0x684, 0x682},
        {"b1", {"wd", "a1", "0x5C3", "0x7"}, "AD9234 1", 0x5C3, 0x05, 0x07},
        {"b1", {"w", "0x6030", "0x2"}, "Xilinx JESD204 Core 0", 0x030, 0x0, 0x2},
        // CLR_PLL1_LD_LOST reads back as written; RB_PLL1_LD beside it shows the lock
        {"b0", {"wd", "l", "0x182", "0x01"}, "LMK04828", 0x182, 0x00, 0x03},
    };
    for (const change &c : changes) {
        SCOPED_TRACE(c.device);
        cli::card card{cli::native()};
        card.simctl({"reset", "--bench", "--force"});
        if (std::string(c.mode) == "b1")
            card.simctl({"bench", "ext-clk", "1"});
        card.ok({"i", c.mode});
        card.ok(c.cmd);
        cli::options o;
        o.stdin_data = dumps(card);
        json j = analyze_json({"dump", "--json", "--mode", c.mode, "-"}, o);
        ASSERT_EQ(j["differences"].size(), 1u) << j["differences"].dump();
        const json &d = j["differences"][0];
        EXPECT_EQ(d["device"], c.device);
        EXPECT_EQ(d["addr"], c.addr);
        EXPECT_EQ(d["expected"], c.expected);
        EXPECT_EQ(d["actual"], c.actual);
    }
}

// Bits that do not read back what was written (derived, self-clearing) are
// no difference, whatever a later write put there.
TEST(AnalyzeCard, FieldsThatDoNotReadBackAreNoDifference)
{
    const std::vector<std::string> writes[] = {
        {"wd", "a0", "0x58B", "0x9F"},  // L - 1 is derived from the quick configuration
        {"wd", "a1", "0x001", "0x02"},  // the datapath soft reset clears itself
        {"w", "0x7004", "0x1"},         // the receiver's reset clears itself
    };
    for (const std::vector<std::string> &w : writes) {
        SCOPED_TRACE(w[2]);
        cli::card card{cli::native()};
        card.simctl({"reset", "--bench", "--force"});
        card.ok({"i", "b0"});
        card.ok(w);
        cli::options o;
        o.stdin_data = dumps(card);
        json j = analyze_json({"dump", "--json", "--mode", "b0", "-"}, o);
        EXPECT_EQ(j["differences"], json::array());
    }
}

// A capture after i b0 through the ideal converter: the fundamentals are the
// bench's inputs, the SNR the bench's noise (and the 12-bit rounding).
TEST(AnalyzeCard, CaptureAfterBringUpMatchesTheBench)
{
    cli::card card{cli::native()};
    card.simctl({"reset", "--bench", "--force"});
    card.simctl({"bench", "converter", "ideal"});
    for (const char *ch : {"0", "1", "2", "3"})
        card.simctl({"input", ch, "noise", "2"});
    card.ok({"i", "b0"});
    std::string file = card.dir.file("cap.tsv");
    card.ok({"c", file});
    std::vector<bench_input> in = bench_inputs(card);
    ASSERT_EQ(in.size(), 4u);
    json j = analyze_json({"capture", file, "--json"});
    for (size_t c = 0; c < 4; ++c) {
        const json &ch = j["channels"][c];
        SCOPED_TRACE(ch["name"].get<std::string>());
        EXPECT_NEAR(ch["fundamental_hz"].get<double>(), in[c].freq, 1.0);
        EXPECT_NEAR(ch["fundamental_dbfs"].get<double>(), 20 * std::log10(in[c].amp / 2048), 0.1);
        double noise = in[c].noise * in[c].noise + 1.0 / 12;
        EXPECT_NEAR(ch["snr_db"].get<double>(), 10 * std::log10(in[c].amp * in[c].amp / 2 / noise), 0.5);
    }
}

// The dump's whole text, against tests/analyze/golden/<name>.txt, for a card
// brought up each way and for one whose LMK04828 is then held in reset
// (every clock it makes off; the LMK04828 not dumped, taken from bring-up).
// TANAGER_UPDATE_GOLDENS=1 rewrites them.
TEST(AnalyzeCard, DumpTextOfThePlan)
{
    struct text_case {
        const char *golden;
        std::vector<std::vector<std::string>> simctl;
        std::vector<std::vector<std::string>> tool;
        std::vector<std::vector<std::string>> dumps;
        const char *mode;
    };
    const std::vector<std::vector<std::string>> all = {{"dd", "l"}, {"dd", "h"}, {"dd", "a0"}, {"dd", "a1"},
                                                       {"d", "all"}};
    const text_case cases[] = {
        {"dump_b0", {}, {{"i", "b0"}}, all, "b0"},
        {"dump_b1", {{"bench", "ext-clk", "1"}}, {{"i", "b1"}}, all, "b1"},
        {"dump_lmk_reset", {}, {{"i", "b0"}, {"w", "0x5040", "1"}}, {{"dd", "a1"}, {"d", "g"}}, "b0"},
    };
    const std::string dir = std::string(TANAGER_SOURCE_DIR) + "/tests/analyze/golden/";
    for (const text_case &c : cases) {
        SCOPED_TRACE(c.golden);
        cli::card card{cli::native()};
        card.simctl({"reset", "--bench", "--force"});
        card.simctl({"bench", "clock", "virtual"});
        for (const auto &args : c.simctl)
            card.simctl(args);
        for (const auto &args : c.tool)
            card.ok(args);
        cli::options o;
        for (const auto &args : c.dumps)
            o.stdin_data += card.ok(args);
        cli::result r = analyze({"dump", "--mode", c.mode, "-"}, o);
        if (std::getenv("TANAGER_UPDATE_GOLDENS") != nullptr)
            cli::write_file(dir + c.golden + ".txt", r.out);
        cli::expect_output(r, cli::read_file(dir + c.golden + ".txt"), "", 0);
    }
}

// A link that never comes up fails the verdict, and so does a bring-up
// output that ends early.
TEST(AnalyzeCard, InitVerdictFails)
{
    cli::card card{cli::native()};
    card.simctl({"reset", "--bench", "--force"});
    card.simctl({"scenario", "link-never", "1"});
    cli::options o;
    o.stdin_data = card.ok({"i", "b0"});
    cli::expect_output(analyze({"init"}, o),
                       "bring-up FAILED (on-board sampling clock): LMK04828 locked, HMC835 locked, JESD204 core 0 "
                       "linked, JESD204 core 1 not linked\n",
                       "", 1);
    json j = nlohmann::json::parse(analyze({"init", "--json"}, o).out);
    EXPECT_EQ(j["passed"], false);
    EXPECT_EQ(j["checks"][3], json({{"name", "JESD204 core 1"}, {"result", "not linked"}, {"ok", false}}));

    o.stdin_data = o.stdin_data.substr(0, o.stdin_data.find("Checking JESD204 core 1"));
    cli::result r = analyze({"init", "-"}, o);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("JESD204 core 1 missing"), std::string::npos) << r.out;
}

}  // namespace
