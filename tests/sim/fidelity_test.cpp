// The clock tree against the bring-up configuration: the card programmed the
// way the tool programs it locks and links in both clock modes; the same
// configuration with one lock/link-critical field changed does not; a field
// that only corrupts samples links with wrong samples; a field with no
// visible effect changes nothing.
//
// The configuration and the bring-up that writes it, in simulated time, are
// in bringup_config.h.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bringup_config.h"
#include "card/state_file.h"

namespace {

using namespace bringup_config;

TEST(Fidelity, ToolConfigurationLocksAndLinksInBothModes)
{
    for (bool external : {false, true}) {
        SCOPED_TRACE(external ? "external" : "on-board");
        bringup b;
        outcome o = b.run(external);
        if (!external) {
            EXPECT_TRUE(o.lmk_locked);  // both PLLs lock after their lock-detect counts (and the VCO calibration)
            EXPECT_TRUE(o.hmc_locked);  // the pair locks well inside the 10 ms wait
        }
        EXPECT_TRUE(o.link[0]);
        EXPECT_TRUE(o.link[1]);
        EXPECT_EQ(b.card->clocks.sync_pulses, 1u);  // both linked at the first try
        if (testing::Test::HasFailure())
            std::fputs(b.status().c_str(), stdout);
        // the ADCs run at 1 GSPS from the HMC835 pair or the front panel clock
        EXPECT_DOUBLE_EQ(b.view().link[0].fs_hz, 1.0e9);
        EXPECT_DOUBLE_EQ(b.view().link[1].fs_hz, 1.0e9);
        EXPECT_TRUE(b.view().link[0].up);
        EXPECT_FALSE(b.plan().link[0].garbled);
    }
}

struct critical_case {
    const char *what;
    bool        external;
    change      chg;
    bool        lmk_fails, hmc_fails, link0_fails, link1_fails;
};

// Each row: the tool's configuration with one field changed; what must fail.
constexpr critical_case critical[] = {
    // LMK04828 PLL1 and PLL2 (on-board clock)
    {"no 10 MHz reference",          false, {BENCH_NO_REF, 0, 0, 0},         true,  false, false, false},
    {"CLKin_SEL_MODE CLKin1",        false, {LMK, 0x147, 0x70, 0x10},        true,  false, false, false},
    {"CLKin0_EN off",                false, {LMK, 0x146, 0x08, 0x00},        true,  false, false, false},
    {"CLKin0_R 2",                   false, {LMK, 0x154, 0xFF, 0x02},        true,  false, false, false},
    {"PLL1_N 11",                    false, {LMK, 0x15A, 0xFF, 0x0B},        true,  false, false, false},
    {"PLL1_PD",                      false, {LMK, 0x140, 0x80, 0x80},        true,  false, false, false},
    {"VCXO off",                     false, {GPIO, 0x004, 1, 0},             true,  true,  true,  true},
    {"OSCin_PD",                     false, {LMK, 0x140, 0x10, 0x10},        true,  true,  true,  true},
    {"PLL2_R 1: VCO 5000 MHz",       false, {LMK, 0x161, 0xFF, 0x01},        true,  false, true,  true},
    {"PLL2_P 3: VCO 3750 MHz",       false, {LMK, 0x162, 0xE0, 0x60},        true,  false, true,  true},
    {"PLL2_N 27: VCO 2700 MHz",      false, {LMK, 0x168, 0xFF, 0x1B},        true,  false, true,  true},
    {"PLL2 doubler",                 false, {LMK, 0x162, 0x01, 0x01},        true,  false, true,  true},
    {"VCO_MUX VCO1",                 false, {LMK, 0x138, 0x60, 0x20},        true,  false, true,  true},
    {"VCO_PD",                       false, {LMK, 0x140, 0x20, 0x20},        true,  false, true,  true},
    {"VCO_LDO_PD",                   false, {LMK, 0x140, 0x40, 0x40},        true,  false, true,  true},
    {"PLL2_PD",                      false, {LMK, 0x173, 0x20, 0x20},        true,  false, true,  true},
    {"PLL2_PRE_PD",                  false, {LMK, 0x173, 0x40, 0x40},        true,  false, true,  true},
    // LMK04828 outputs and SYSREF
    {"DCLKout0_DIV 8: core clock",   false, {LMK, 0x100, 0x1F, 0x08},        false, false, true,  true},
    {"DCLKout0 divider (external)",  true,  {LMK, 0x100, 0x1F, 0x05},        false, false, true,  true},
    {"SYSREF_DIV 48",                false, {LMK, 0x13B, 0xFF, 0x30},        false, false, true,  true},
    {"SYSREF_GBL_PD",                false, {LMK, 0x140, 0x08, 0x08},        false, false, true,  true},
    {"SYSREF_PD",                    false, {LMK, 0x140, 0x04, 0x04},        false, false, true,  true},
    {"SYSREF_DDLY_PD",               false, {LMK, 0x140, 0x02, 0x02},        false, false, true,  true},
    {"SYSREF_MUX pulser",            false, {LMK, 0x139, 0x03, 0x02},        false, false, true,  true},
    {"SYSREF_MUX in external mode",  true,  {LMK, 0x139, 0x03, 0x02},        false, false, true,  true},
    // external clock distribution
    {"VCO_MUX VCO0 (external)",      true,  {LMK, 0x138, 0x60, 0x00},        false, false, true,  true},
    {"CLKin1_OUT_MUX PLL1",          true,  {LMK, 0x147, 0x0C, 0x08},        false, false, true,  true},
    {"no external clock",            true,  {BENCH_NO_EXT, 0, 0, 0},         false, false, true,  true},
    {"DCLKout4/6 off in external",   true,  {LMK, 0x117, 0x07, 0x00},        false, false, true,  false},
    // HMC835 pair
    {"HMC835 REFDIV 20: VCO 2000",   false, {HMC, 0x02, 0x3FFF, 20},         false, true,  true,  true},
    {"HMC835 N 500: VCO 5000",       false, {HMC, 0x03, 0x7FFFF, 500},       false, true,  true,  true},
    {"HMC835 fraction 1/2: 4005",    false, {HMC, 0x04, 0xFFFFFF, 0x800000}, false, false, true,  true},
    {"HMC835 output divider 2",      false, {HMC, 0x16, 0x3F, 2},            false, false, true,  true},
    {"HMC835 output muted",          false, {HMC, 0x16, 0x3F, 0},            false, false, true,  true},
    {"HMC835_CE low",                false, {GPIO, 0x054, 1, 0},             false, true,  true,  true},
    // AD9234 (both)
    {"0x570 L=2 F=2",                false, {ADC, 0x570, 0xFF, 0x49},        false, false, true,  true},
    {"0x58D K 16",                   false, {ADC, 0x58D, 0x1F, 0x0F},        false, false, true,  true},
    {"0x590 subclass 0",             false, {ADC, 0x590, 0xE0, 0x00},        false, false, true,  true},
    {"0x56E low lane rate",          false, {ADC, 0x56E, 0x10, 0x10},        false, false, true,  true},
    {"0x571 link powered down",      false, {ADC, 0x571, 0x01, 0x01},        false, false, true,  true},
    {"0x571 ILAS off",               false, {ADC, 0x571, 0x0C, 0x00},        false, false, true,  true},
    {"0x120 SYSREF off",             false, {ADC, 0x120, 0x06, 0x00},        false, false, true,  true},
    {"0x002 power-down",             false, {ADC, 0x002, 0x03, 0x02},        false, false, true,  true},
    {"ADC PDWN lines held",          false, {GPIO, 0x020, 3, 3},             false, false, true,  true},
    {"0x10B clock divide 2",         false, {ADC, 0x10B, 0x07, 0x01},        false, false, true,  true},
    // receivers (both)
    {"rx lanes 0x3",                 false, {RX, 0x028, 0xFF, 0x3},          false, false, true,  true},
    {"rx K 16",                      false, {RX, 0x024, 0xFF, 0xF},          false, false, true,  true},
    {"rx F 2",                       false, {RX, 0x020, 0xFF, 0x1},          false, false, true,  true},
    {"rx subclass 0",                false, {RX, 0x02C, 0x3, 0x0},           false, false, true,  true},
    {"rx test mode",                 false, {RX, 0x018, 0xFF, 0x1},          false, false, true,  true},
};

TEST(Fidelity, EachCriticalFieldBreaksLockOrLink)
{
    for (const critical_case &c : critical) {
        SCOPED_TRACE(c.what);
        bringup b;
        b.chg = c.chg;
        outcome o = b.run(c.external);
        if (!c.external) {
            EXPECT_EQ(o.lmk_locked, !c.lmk_fails);
            EXPECT_EQ(o.hmc_locked, !c.hmc_fails);
        }
        EXPECT_EQ(o.link[0], !c.link0_fails);
        EXPECT_EQ(o.link[1], !c.link1_fails);
    }
}

TEST(Fidelity, InvisibleFieldsChangeNothing)
{
    const change invisible[] = {
        {LMK, 0x13D, 0xFF, 0x10},      // SYSREF digital delay
        {LMK, 0x15B, 0x0F, 0x02},      // PLL1 charge-pump gain
        {LMK, 0x145, 0xFF, 0x00},      // fixed-value register
        {HMC, 0x09, 0xFFFFFF, 0x547264},  // charge pump
        {ADC, 0x5BF, 0xFF, 0x00},      // serializer drive
        {ADC, 0x5C2, 0x0F, 0x00},      // de-emphasis
        {ADC, 0x583, 0x1F, 0x05},      // lane ID
    };
    for (const change &c : invisible) {
        SCOPED_TRACE(c.reg);
        bringup b;
        b.chg = c;
        outcome o = b.run(false);
        EXPECT_TRUE(o.lmk_locked && o.hmc_locked && o.link[0] && o.link[1]);
    }
}

TEST(Fidelity, CorruptingFieldsLinkWithWrongSamples)
{
    bringup ref;
    ref.run(false);
    std::vector<uint32_t> good = ref.capture(0, 64);

    const change corrupting[] = {
        {ADC, 0x58B, 0x80, 0x00},  // scrambling off at the ADC only: garbage
        {ADC, 0x550, 0x0F, 0x04},  // checkerboard test pattern
        {ADC, 0x561, 0x03, 0x00},  // offset binary where the FPGA expects two's complement
    };
    for (const change &c : corrupting) {
        SCOPED_TRACE(c.reg);
        bringup b;
        b.chg = c;
        outcome o = b.run(false);
        EXPECT_TRUE(o.link[0] && o.link[1]);  // the link comes up
        EXPECT_NE(b.capture(0, 64), good);    // but carries other samples
    }
    // scrambling set differently at the two ends is reported as garbling
    bringup b;
    b.chg = {ADC, 0x58B, 0x80, 0x00};
    b.run(false);
    EXPECT_TRUE(b.plan().link[0].garbled);
}

TEST(Fidelity, ReceiverTakesItsConfigurationAtReset)
{
    bringup b;
    outcome o = b.run(false);
    ASSERT_TRUE(o.link[0]);
    // a configuration change alone does not reach the running core
    b.w(0x6028, 0x3);
    b.wait(100);
    EXPECT_EQ(b.r(0x6038) & 1, 1u);
    // its own reset makes it take two lanes, where the ADC sends four
    b.w(0x6004, 1);
    b.wait(1000);
    EXPECT_EQ(b.r(0x6038) & 1, 0u);
    EXPECT_EQ(b.r(0x7038) & 1, 1u);  // the other core keeps its link

    // released before its set-up, a core runs with its power-on configuration
    bringup early;
    early.chg = {RELEASE_EARLY, 0, 0, 0};
    early.run(false);
    EXPECT_TRUE(early.plan().link[0].garbled);  // power-on: scrambling off
    early.w(0x6004, 1);  // a reset now takes the set-up: scrambling on at both ends
    early.wait(1000);
    EXPECT_FALSE(early.plan().link[0].garbled);
}

TEST(Fidelity, LockLostIsStickyAndClearedByClr)
{
    bringup b;
    b.run(false);
    // the reference goes away: PLL1 loses lock, LD_LOST latches
    b.card->bench.ref_fpga_present = 0;
    card_settle(*b.card, b.now);
    EXPECT_EQ(b.lmk_read(0x182) & 6, 4u);
    // the reference returns: PLL1 locks again after settling, LD_LOST stays
    b.card->bench.ref_fpga_present = 1;
    card_settle(*b.card, b.now);
    b.wait(1000);
    EXPECT_EQ(b.lmk_read(0x182) & 6, 6u);
    // CLR written 1 then 0 clears LD_LOST; the lock bit is not writable
    b.lmk(0x182, 0x03);
    b.lmk(0x182, 0x00);
    EXPECT_EQ(b.lmk_read(0x182) & 6, 2u);
}

TEST(Fidelity, ScenarioLinkNeedsReruns)
{
    bringup b;
    b.card->bench.clocks.link_reruns[0] = 3;
    outcome o = b.run(false);
    EXPECT_TRUE(o.link[0] && o.link[1]);
    // one sequence at set-up and three re-runs for core 0; core 1 linked at once
    EXPECT_EQ(b.card->clocks.sync_pulses, 4u);
}

}  // namespace
