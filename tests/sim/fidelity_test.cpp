// The clock tree against the bring-up configuration: the card programmed the
// way the tool programs it locks and links in both clock modes; the same
// configuration with one lock/link-critical field changed does not; a field
// that only corrupts samples links with wrong samples; a field with no
// visible effect changes nothing.
//
// The configuration is written here from the chips' register tables, through
// the SPI controllers, in the tool's order and with its waits (simulated time).

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "card.h"

namespace {

struct wr {
    uint32_t addr, val;
};

// LMK04828, on-board sampling clock, in write order.
constexpr uint8_t lmk_group_vals[7][7] = {
    // d = 0     1     3     4     5     6     7
    {0x2A, 0x55, 0x00, 0x20, 0x00, 0xF7, 0x05},  // DCLKout0:  250 MHz, core clock
    {0x2A, 0x55, 0x00, 0x20, 0x00, 0xF7, 0x05},  // DCLKout2:  250 MHz
    {0x38, 0x55, 0x00, 0x20, 0x00, 0xF2, 0x10},  // DCLKout4 off, SDCLKout5 SYSREF
    {0x38, 0x55, 0x00, 0x20, 0x00, 0xF2, 0x10},  // DCLKout6 off, SDCLKout7 SYSREF
    {0x08, 0x55, 0x00, 0x00, 0x00, 0xFB, 0x00},  // group off
    {0x2A, 0x55, 0x00, 0x20, 0x00, 0xF2, 0x10},  // SDCLKout11 SYSREF
    {0x2A, 0x55, 0x00, 0x20, 0x00, 0xF2, 0x10},  // SDCLKout13 SYSREF
};
constexpr wr lmk_tail[] = {
    {0x138, 0x06}, {0x139, 0x00}, {0x13A, 0x00}, {0x13B, 0x50}, {0x13C, 0x00}, {0x13D, 0x08},
    {0x13E, 0x03}, {0x13F, 0x00}, {0x140, 0x01}, {0x141, 0x00}, {0x142, 0x00}, {0x143, 0x11},
    {0x144, 0x00}, {0x145, 0x7F}, {0x146, 0x18}, {0x147, 0x0A}, {0x148, 0x0B}, {0x149, 0x0B},
    {0x14A, 0x02}, {0x14B, 0x32}, {0x14C, 0x00}, {0x14D, 0x00}, {0x14E, 0x00}, {0x14F, 0x7F},
    {0x150, 0x03}, {0x151, 0x02}, {0x152, 0x00}, {0x153, 0x00}, {0x154, 0x01}, {0x155, 0x00},
    {0x156, 0x01}, {0x157, 0x00}, {0x158, 0x01}, {0x159, 0x00}, {0x15A, 0x0A}, {0x15B, 0xD4},
    {0x15C, 0x20}, {0x15D, 0x00}, {0x15E, 0x00}, {0x15F, 0x0B}, {0x160, 0x00}, {0x161, 0x02},
    {0x162, 0x44}, {0x163, 0x00}, {0x164, 0x00}, {0x165, 0x19}, {0x171, 0xAA}, {0x172, 0x02},
    {0x17C, 0x15}, {0x17D, 0x33}, {0x166, 0x00}, {0x167, 0x00}, {0x168, 0x19}, {0x169, 0x59},
    {0x16A, 0x20}, {0x16B, 0x00}, {0x16C, 0x00}, {0x16D, 0x00}, {0x16E, 0x13}, {0x173, 0x00},
    {0x182, 0x00}, {0x183, 0x00},
};
// External sampling clock: the distribution-only configuration differs in these.
constexpr wr lmk_dist_only[] = {
    {0x100, 0x24}, {0x108, 0x24}, {0x10E, 0xFB}, {0x110, 0x21}, {0x113, 0x02}, {0x117, 0x15},
    {0x118, 0x21}, {0x11B, 0x12}, {0x11F, 0x15}, {0x138, 0x40}, {0x13B, 0x20}, {0x140, 0xF1},
    {0x146, 0x10}, {0x147, 0x13}, {0x148, 0x03}, {0x14B, 0x02}, {0x150, 0x00}, {0x15F, 0x03},
    {0x16E, 0x03}, {0x173, 0x60},
};

constexpr uint32_t DELAY = 0xFFFFFFFF;  // addr of a wait: val in microseconds

constexpr wr hmc_cfg[] = {
    {0x00, 0x20},     {DELAY, 10},      {0x00, 0x0},      {0x01, 0x3},      {0x02, 0xA},
    {0x03, 0x190},    {0x04, 0x0},      {0x06, 0x3078A},  {0x07, 0x200844}, {0x08, 0x41BFFF},
    {0x09, 0x146850}, {0x0A, 0x2046},   {0x0B, 0x7C061},  {0x0C, 0x0},      {0x0F, 0x1},
    {0x14, 0x630},    {0x15, 0xF48A0},  {0x16, 0x684},    {0x17, 0xBB},     {0x18, 0x54C1},
    {0x19, 0xAB2},    {0x1A, 0xB29D0B}, {0x07, 0x300844}, {0x07, 0x200844},
};

constexpr wr adc_cfg[] = {
    {0x000, 0x81}, {DELAY, 6000},  {0x001, 0x00}, {0x002, 0x00}, {0x008, 0x03}, {0x002, 0x00},
    {0x00A, 0x00}, {0x00B, 0x01}, {0x015, 0x00}, {0x016, 0x23}, {0x018, 0x40}, {0x024, 0x00},
    {0x028, 0x00}, {0x03F, 0x00}, {0x040, 0x3F}, {0x10B, 0x00}, {0x10C, 0x00}, {0x10D, 0x00},
    {0x117, 0x00}, {0x118, 0x00}, {0x120, 0x02}, {0x121, 0x00}, {0x123, 0x00}, {0x1FF, 0x00},
    {0x200, 0x00}, {0x201, 0x00}, {0x228, 0x00}, {0x245, 0x00}, {0x247, 0x00}, {0x248, 0x00},
    {0x249, 0x00}, {0x24A, 0x00}, {0x24B, 0x00}, {0x24C, 0x00}, {0x26F, 0x00}, {0x270, 0x00},
    {0x271, 0x00}, {0x272, 0x00}, {0x273, 0x00}, {0x274, 0x00}, {0x279, 0x00}, {0x27A, 0x00},
    {0x300, 0x00}, {0x310, 0x00}, {0x311, 0x00}, {0x314, 0x00}, {0x315, 0x00}, {0x320, 0x00},
    {0x321, 0x00}, {0x327, 0x00}, {0x330, 0x00}, {0x331, 0x00}, {0x334, 0x00}, {0x335, 0x00},
    {0x340, 0x00}, {0x341, 0x00}, {0x347, 0x00}, {0x550, 0x00}, {0x551, 0x00}, {0x552, 0x00},
    {0x553, 0x00}, {0x554, 0x00}, {0x555, 0x00}, {0x556, 0x00}, {0x557, 0x00}, {0x558, 0x00},
    {0x559, 0x00}, {0x55A, 0x01}, {0x561, 0x01}, {0x562, 0x00}, {0x563, 0x00}, {0x564, 0x00},
    {0x56E, 0x00}, {0x570, 0x88}, {0x571, 0x54}, {0x572, 0x00}, {0x573, 0x00}, {0x574, 0x00},
    {0x578, 0x00}, {0x580, 0x00}, {0x581, 0x00}, {0x583, 0x00}, {0x584, 0x01}, {0x585, 0x02},
    {0x586, 0x03}, {0x58B, 0x80}, {0x58D, 0x1F}, {0x58F, 0x0B}, {0x590, 0x2F}, {0x5B0, 0xAA},
    {0x5B2, 0x00}, {0x5B3, 0x11}, {0x5B5, 0x22}, {0x5B6, 0x33}, {0x5BF, 0x05}, {0x5C1, 0x00},
    {0x5C2, 0x05}, {0x5C3, 0x05}, {0x5C4, 0x05}, {0x5C5, 0x05},
};

constexpr wr rx_cfg[] = {
    {0x004, 0x1}, {0x008, 0x1}, {0x00C, 0x1}, {0x010, 0x10000}, {0x018, 0x0}, {0x020, 0x0},
    {0x024, 0x1F}, {0x028, 0xF}, {0x02C, 0x1}, {0x030, 0x0}, {0x034, 0x101},
};

constexpr wr sync_seq[] = {{0x139, 0x00}, {0x143, 0x11}, {0x144, 0x00},
                           {0x144, 0x9F}, {0x143, 0x10}, {0x139, 0x03}};

enum target { NONE, LMK, HMC, ADC, RX, GPIO, BENCH_NO_REF, BENCH_NO_EXT, RELEASE_EARLY };

// One changed field: every write of reg on target gets (v & ~mask) | val.
struct change {
    target   t;
    uint32_t reg, mask, val;
};

struct outcome {
    bool lmk_locked, hmc_locked, link[2];
};

struct bringup {
    std::unique_ptr<card_state> card = std::make_unique<card_state>();
    uint64_t now = 1000000000;
    change   chg{};

    bringup() { card_power_on(*card, now, false); }

    uint32_t patch(target t, uint32_t reg, uint32_t v) const
    {
        return chg.t == t && chg.reg == reg ? (v & ~chg.mask) | chg.val : v;
    }
    void wait(uint64_t us) { now += us * 1000; }
    void w(uint32_t off, uint32_t v) { card_write32(*card, off, v, now += 1000); }
    uint32_t r(uint32_t off) { return card_read32(*card, off, now += 1000); }
    void gpio(uint32_t off, uint32_t v) { w(0x5000 + off, patch(GPIO, off, v)); }

    // One SPI transfer through controller block blk, as the tool drives it.
    uint32_t spi(uint32_t blk, uint32_t ctrl, uint32_t tx)
    {
        w(blk + 0x60, ctrl);
        w(blk + 0x68, tx);
        wait(10);
        EXPECT_EQ(r(blk + 0x64) & 1, 1u);
        return r(blk + 0x6C);
    }
    void lmk(uint32_t reg, uint32_t v) { spi(0x1000, 0x01180818, (reg << 8 | (patch(LMK, reg, v) & 0xFF)) << 8); }
    uint32_t lmk_read(uint32_t reg) { return spi(0x1000, 0x01180818, (0x800000 | reg << 8) << 8) & 0xFF; }
    void hmc(uint32_t reg, uint32_t v) { spi(0x2000, 0x07002020, patch(HMC, reg, v) << 8 | reg << 3); }
    void adc(int i, uint32_t reg, uint32_t v)
    {
        spi(0x3000 + 0x1000 * static_cast<uint32_t>(i), 0x01180818, (reg << 8 | (patch(ADC, reg, v) & 0xFF)) << 8);
    }
    void sync()
    {
        for (int i = 0; i < 6; ++i) {
            if (i == 3) {
                gpio(0x04C, 1), wait(10), gpio(0x04C, 0), wait(10);
            }
            lmk(sync_seq[i].addr, sync_seq[i].val);
        }
    }
    void rx_setup()
    {
        for (const wr &x : rx_cfg)
            for (uint32_t core : {0x6000u, 0x7000u})
                w(core + x.addr, patch(RX, x.addr, x.val));
    }

    outcome run(bool external)
    {
        outcome o{};
        if (chg.t == BENCH_NO_REF)
            card->bench.ref_fpga_present = 0;
        if (chg.t == BENCH_NO_EXT)
            card->bench.ext_clk_present = 0;
        gpio(0x004, external ? 0 : 1);
        gpio(0x014, 0);
        gpio(0x070, 7);
        gpio(0x040, 1), wait(10), gpio(0x040, 0), wait(10);
        lmk(0x000, 0x80);
        lmk(0x002, 0x00);
        for (uint32_t k = 0; k < 7; ++k) {
            const uint32_t d[7] = {0, 1, 3, 4, 5, 6, 7};
            for (int j = 0; j < 7; ++j) {
                uint32_t reg = 0x100 + 8 * k + d[j], v = lmk_group_vals[k][j];
                for (const wr &x : lmk_dist_only)
                    if (external && x.addr == reg)
                        v = x.val;
                lmk(reg, v);
            }
        }
        for (const wr &t : lmk_tail) {
            uint32_t v = t.val;
            for (const wr &x : lmk_dist_only)
                if (external && x.addr == t.addr)
                    v = x.val;
            lmk(t.addr, v);
        }
        if (!external) {
            wait(500);
            o.lmk_locked = (lmk_read(0x182) & 2) && (lmk_read(0x183) & 2);
            gpio(0x054, 0), wait(10), gpio(0x054, 1);
            for (const wr &x : hmc_cfg)
                x.addr == DELAY ? wait(x.val) : hmc(x.addr, x.val);
            wait(10000);
            wait(500);
            o.hmc_locked = r(0x5050) & 1;
        } else {
            gpio(0x054, 0);
        }
        gpio(0x020, 3), wait(10), gpio(0x020, 0), wait(10000);
        for (int i = 0; i < 2; ++i)
            for (const wr &x : adc_cfg)
                x.addr == DELAY ? wait(x.val) : adc(i, x.addr, x.val);
        wait(300000);
        if (chg.t == RELEASE_EARLY)
            gpio(0x070, 0), wait(1000);
        rx_setup();
        sync();
        wait(1000);
        gpio(0x070, 0);
        wait(1000);
        for (int c = 0; c < 2; ++c) {
            for (int i = 0; i < 50 && !o.link[c]; ++i) {
                wait(500);
                o.link[c] = r(0x6038 + 0x1000 * static_cast<uint32_t>(c)) & 1;
                if (!o.link[c])
                    sync();
            }
        }
        return o;
    }

    // A block of ADC words after the FIFO reset and write enable.
    std::vector<uint32_t> capture(int adc, int n)
    {
        w(0x5074, 4), wait(1), w(0x5074, 0), wait(1), w(0x5074, 8), wait(1000);
        std::vector<uint32_t> words;
        for (int i = 0; i < n; ++i)
            words.push_back(r(0x8000 + 0x1000 * static_cast<uint32_t>(adc)));
        return words;
    }
};

TEST(Fidelity, ToolConfigurationLocksAndLinksInBothModes)
{
    for (bool external : {false, true}) {
        SCOPED_TRACE(external ? "external" : "on-board");
        bringup b;
        outcome o = b.run(external);
        if (!external) {
            EXPECT_TRUE(o.lmk_locked);  // both PLLs lock 200 us after their last write
            EXPECT_TRUE(o.hmc_locked);  // the pair locks well inside the 10 ms wait
        }
        EXPECT_TRUE(o.link[0]);
        EXPECT_TRUE(o.link[1]);
        EXPECT_EQ(b.card->clocks.sync_pulses, 1u);  // both linked at the first try
        if (testing::Test::HasFailure())
            clock_tree_report(*b.card, b.now, stdout);
        // the ADCs run at 1 GSPS from the HMC835 pair or the front panel clock
        EXPECT_DOUBLE_EQ(adc_sample_rate_hz(*b.card, 0, b.now), 1.0e9);
        EXPECT_DOUBLE_EQ(adc_sample_rate_hz(*b.card, 1, b.now), 1.0e9);
        EXPECT_TRUE(sample_path_running(*b.card, 0, b.now));
        EXPECT_FALSE(sample_path_garbled(*b.card, 0, b.now));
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
    EXPECT_TRUE(sample_path_garbled(*b.card, 0, b.now));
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
    EXPECT_TRUE(sample_path_garbled(*early.card, 0, early.now));  // power-on: scrambling off
    early.w(0x6004, 1);  // a reset now takes the set-up: scrambling on at both ends
    early.wait(1000);
    EXPECT_FALSE(sample_path_garbled(*early.card, 0, early.now));
}

TEST(Fidelity, LockLostIsStickyAndClearedByClr)
{
    bringup b;
    b.run(false);
    // the reference goes away: PLL1 loses lock, LD_LOST latches
    b.card->bench.ref_fpga_present = 0;
    clock_tree_update(*b.card, b.now);
    EXPECT_EQ(b.lmk_read(0x182) & 6, 4u);
    // the reference returns: PLL1 locks again after settling, LD_LOST stays
    b.card->bench.ref_fpga_present = 1;
    clock_tree_update(*b.card, b.now);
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
