// The chips' behaviour as a bench engineer meets it through the real
// programs: the card brought up with tanager-sim, one field changed with the
// tool's own wd command, and what the tool (r, rd, c) and tanager-simctl
// (status, status --json, show counters) show afterwards.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "card_fixture.h"
#include "cli.h"
#include "init_texts.h"

namespace {

struct card : cli::card {
    using cli::card::card;

    // Bit 0 of a JESD204 core's SYNC_STATUS, read with the tool.
    bool linked(const char *core_status) const
    {
        cli::result r = sim({"r", core_status});
        unsigned v = 0;
        EXPECT_EQ(std::sscanf(r.out.c_str(), "Read value = 0x%X", &v), 1) << r.out;
        return (v & 1) != 0;
    }
    nlohmann::json status_json() const
    {
        cli::result r = run("tanager-simctl", {"status", "--json"});
        EXPECT_EQ(r.status, 0) << r.err;
        return nlohmann::json::parse(r.out, nullptr, false);
    }
};

// One field changed with the tool after a good bring-up; the links as the
// tool reads them afterwards, and the status view's word for the cause.
struct after_row {
    const char              *what;
    std::vector<std::string> wd;        // tanager-sim wd arguments
    bool                     linked;    // both links still up
    const char              *status;    // text the status view shows, or null
};

TEST(FidelityCli, ChangesAfterBringUpThroughTheTool)
{
    const after_row rows[] = {
        {"SYSREF_GBL_PD: an established link keeps running", {"l", "0x140", "0x09"}, true, nullptr},
        {"ADC SYSREF input off", {"a0", "0x120", "0x00"}, true, nullptr},
        {"LMK04828 POWERDOWN", {"l", "0x002", "0x01"}, false, "powered down"},
        {"PLL2 charge pump tri-stated", {"l", "0x169", "0x5B"}, false, "PLL2_CP_TRI"},
        {"AD9234 0 standby keeps its link", {"a0", "0x002", "0x01"}, true, "standby"},
        {"AD9234 0 powered down", {"a0", "0x002", "0x02"}, false, "powered down"},
        {"AD9234 0 SERDOUT1 powered down", {"a0", "0x5B0", "0xAE"}, false, "SERDOUT1 powered down (0x5B0)"},
        {"AD9234 0 8b/10b symbols inverted", {"a0", "0x572", "0x04"}, false, "symbols inverted (0x572 bit 2)"},
        {"AD9234 0 SYNCINB polarity inverted", {"a0", "0x572", "0x20"}, false, "SYNCINB active high"},
        {"AD9234 0 SYNCINB ignored: a running link runs on", {"a0", "0x572", "0xC0"}, true, nullptr},
        {"SYSREF 25 MHz on continuous SYSREF inputs", {"l", "0x13B", "0x64"}, false, "not a whole multiple"},
        {"SYSREF 15.625 MHz on continuous SYSREF inputs", {"l", "0x13B", "0xA0"}, true, nullptr},
    };
    const cli::target &t = cli::native();
    for (const after_row &r : rows) {
        SCOPED_TRACE(r.what);
        card c(t);
        cli::expect_output(c.sim({"i", "b0"}), init_text::ON_BOARD_OK);
        std::vector<std::string> args = {"wd"};
        args.insert(args.end(), r.wd.begin(), r.wd.end());
        ASSERT_EQ(c.sim(args).status, 0);
        bool both = c.linked("0x6038") && c.linked("0x7038");
        if (r.wd[0] == "a0")
            both = c.linked("0x6038");
        EXPECT_EQ(both, r.linked);
        if (r.status != nullptr) {
            std::string s = c.simctl({"status"});
            EXPECT_NE(s.find(r.status), std::string::npos) << s;
        }
    }
}

TEST(FidelityCli, AnAdcThatDoesNotAnswerSyncRunsOnUntilTheReceiverResets)
{
    // With SYNCINB ignored (or read as a CMOS input) the running link keeps
    // its data phase; the receiver's reset asks for CGS, which never comes.
    for (const char *ctl : {"0xC0", "0x10"}) {
        SCOPED_TRACE(ctl);
        card c(cli::native());
        cli::expect_output(c.sim({"i", "b0"}), init_text::ON_BOARD_OK);
        ASSERT_EQ(c.sim({"wd", "a0", "0x572", ctl}).status, 0);
        EXPECT_TRUE(c.linked("0x6038"));
        ASSERT_EQ(c.sim({"w", "0x6004", "0x1"}).status, 0);
        EXPECT_FALSE(c.linked("0x6038"));
        EXPECT_TRUE(c.linked("0x7038"));
        std::string s = c.simctl({"status"});
        EXPECT_NE(s.find(std::string(ctl) == "0x10" ? "SYNCINB a CMOS input (0x572 bit 4)"
                                                    : "SYNCINB ignored, ILAS and data forced"),
                  std::string::npos)
            << s;
    }
}

TEST(FidelityCli, HmcReadbackFollowsItsPinOptions)
{
    // The HMC835 answers on its LD/SDO pin: register 0 reads its ID while
    // the pin switches to data for a read, the lock-detect level on every
    // bit when that switch is prevented, nothing when the pin cannot drive
    // high (and GPIO HMC835_LD then reads unlocked too).
    struct pin_row {
        const char *gpo;  // reg 0x0F
        const char *reg0, *hmc_ld;
    };
    const pin_row rows[] = {
        {"0x81", "0xC7701A", "0x00000001"},  // LDO driver always on: no change
        {"0x41", "0xFFFFFF", "0x00000001"},
        {"0x101", "0x0", "0x00000000"},
        {"0x1", "0xC7701A", "0x00000001"},
    };
    card c(cli::native());
    cli::expect_output(c.sim({"i", "b0"}), init_text::ON_BOARD_OK);
    for (const pin_row &r : rows) {
        SCOPED_TRACE(r.gpo);
        cli::expect_output(c.sim({"wd", "h", "0xF", r.gpo}), std::string("Wrote ") + r.gpo + " @ 0xF to device h\n");
        cli::expect_output(c.sim({"rd", "h", "0"}),
                           std::string("Read value = ") + r.reg0 + " @ register address 0x0 from device h\n");
        cli::expect_output(c.sim({"r", "0x5050"}),
                           std::string("Read value = ") + r.hmc_ld + " @ register address 0x5050\n");
    }
}

TEST(FidelityCli, BringUpPollsAsLongAsTheLocksTake)
{
    // The LMK04828's lock detect needs 8192 phase-detector cycles after its
    // PLLs' last programming (and PLL2 its VCO calibration): the tool's
    // first 500 us try comes too early, a later one finds both locked.
    for (const cli::target &t : cli::carrier_targets()) {
        SCOPED_TRACE(t.name);
        card c(t);
        c.simctl({"bench", "clock", "virtual"});
        cli::expect_output(c.sim({"i", "b0"}), init_text::ON_BOARD_OK);
        EXPECT_GT(c.counter("reads_0x182"), 1u);
        EXPECT_LT(c.counter("reads_0x182"), 50u);
        EXPECT_EQ(c.counter("sync_pulses"), 1u);
        EXPECT_EQ(c.counter("reads_core0_0x038"), 1u);
        EXPECT_EQ(c.counter("reads_core1_0x038"), 1u);
        cli::expect_output(c.sim({"i", "b1"}), init_text::EXTERNAL_OK);
    }
}

TEST(FidelityCli, CapturesRepeatOnlyWithPhaseFixed)
{
    const cli::target &t = cli::native();
    card c(t);
    cli::expect_output(c.sim({"i", "b0"}), init_text::ON_BOARD_OK);
    EXPECT_NE(c.simctl({"show", "bench"}).find("phase = free\n"), std::string::npos);
    std::string a = c.sim({"c"}).out, b = c.sim({"c"}).out;
    EXPECT_NE(a, b);  // each capture starts where the card's time puts it
    c.simctl({"bench", "phase", "fixed"});
    EXPECT_NE(c.simctl({"show", "bench"}).find("phase = fixed\n"), std::string::npos);
    a = c.sim({"c"}).out, b = c.sim({"c"}).out;
    EXPECT_EQ(a, b);
    cli::result bad = c.run("tanager-simctl", {"bench", "phase", "sometimes"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "usage: tanager-simctl bench phase <fixed|free>\n");
}

TEST(FidelityCli, StatusJsonGivesTheTextsFacts)
{
    const cli::target &t = cli::native();
    card c(t);
    cli::expect_output(c.sim({"i", "b0"}), init_text::ON_BOARD_OK);
    nlohmann::json j = c.status_json();
    ASSERT_TRUE(j.is_object()) << c.simctl({"status", "--json"});
    EXPECT_EQ(j["pll1"]["state"], "locked");
    EXPECT_EQ(j["pll2"]["state"], "locked");
    EXPECT_DOUBLE_EQ(j["outputs"]["DCLKout0"]["mhz"].get<double>(), 250.0);
    EXPECT_DOUBLE_EQ(j["outputs"]["DCLKout2"]["mhz"].get<double>(), 250.0);
    EXPECT_DOUBLE_EQ(j["outputs"]["OSCout"]["mhz"].get<double>(), 100.0);
    EXPECT_EQ(j["hmc835"][0]["state"], "locked");
    EXPECT_DOUBLE_EQ(j["adc"][1]["msps"].get<double>(), 1000.0);
    EXPECT_EQ(j["links"][0]["up"], true);
    EXPECT_EQ(j["links"][1]["up"], true);

    // a sample rate the AD9234 cannot take is named as such
    ASSERT_EQ(c.sim({"wd", "h", "0x16", "0x682"}).status, 0);  // HMC835 output VCO / 2: 2 GHz
    std::string s = c.simctl({"status"});
    EXPECT_NE(s.find("2000 MSPS"), std::string::npos) << s;
    EXPECT_EQ(s.find("lane rate 20"), std::string::npos) << s;
    j = c.status_json();
    EXPECT_EQ(j["links"][0]["up"], false);
    EXPECT_NE(j["links"][0]["why"].get<std::string>().find("sample rate"), std::string::npos) << j.dump(1);
}

}  // namespace
