// The frequency plan's reasons for a dump with one register off what
// bring-up writes: the text says the register as the datasheet names it,
// and the reason carries the field it cites, the value read and the value
// the plan needs, for the diagnosis to take as evidence.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bringup_state.h"
#include "chips/plan_reason.h"
#include "freq_plan.h"

namespace {

enum which_reason { PLL1, PLL2, HMC0, ADC0_CLOCK, LINK0, LINK1, SYSREF0, CGS0 };

const plan_reason &reason_of(const clock_plan &p, which_reason w)
{
    switch (w) {
    case PLL1: return p.pll1.why;
    case PLL2: return p.pll2.why;
    case HMC0: return p.hmc[0].why;
    case ADC0_CLOCK: return p.adc_why[0];
    case LINK0: return p.link[0].why;
    case LINK1: return p.link[1].why;
    case SYSREF0: return p.link[0].sysref_why;
    default: return p.link[0].cgs_why;
    }
}

// Every block dumped as bring-up leaves it (on-board clock), one register
// changed: its bits in clear set to 0, then those of set to 1.
clock_plan plan_with(dump_block b, uint32_t addr, uint32_t clear, uint32_t set)
{
    register_snapshot snap;
    for (int k = 0; k < BLK_COUNT; ++k) {
        snap.blk[k].present = k != BLK_GPIO;
        snap.blk[k].value   = bringup_values(static_cast<dump_block>(k), false);
    }
    // the lines bring-up leaves set: the VCXO and the synthesizers enabled
    snap.blk[BLK_GPIO].present = false;
    uint32_t &v = snap.blk[b].value[addr];
    v = (v & ~clear) | set;
    std::vector<std::string> assumed;
    return plan_from_registers(snap, false, bench_inputs{}, assumed);
}

struct reason_case {
    dump_block   blk;
    uint32_t     addr, clear, set;
    which_reason which;
    const char  *text;
    reg_file     file;       // the first citation's
    uint32_t     cited_addr;
    uint32_t     read, needed;
};

const reason_case CASES[] = {
    {BLK_LMK, 0x140, 0, 1u << 7, PLL1, "PLL1: powered down (0x140 PLL1_PD)", FILE_LMK, 0x140, 1, 0},
    {BLK_LMK, 0x15B, 1u << 4, 0, PLL1, "PLL1: charge pump negative (0x15B PLL1_CP_POL): the VCXO needs positive",
     FILE_LMK, 0x15B, 0, 1},
    {BLK_LMK, 0x169, 0, 1u << 2, PLL2,
     "PLL2: charge pump positive (0x169 PLL2_CP_POL): the internal VCO needs negative", FILE_LMK, 0x169, 1, 0},
    {BLK_LMK, 0x173, 0, 1u << 5, PLL2, "PLL2: powered down (0x173 PLL2_PD/PLL2_PRE_PD)", FILE_LMK, 0x173, 1, 0},
    {BLK_HMC, 0x0B, 1u << 5, 0, HMC0, "HMC835 0: phase-detector up output disabled (reg 0x0B)", FILE_HMC, 0x0B, 0,
     1},
    {BLK_HMC, 0x16, 0x3F, 0, ADC0_CLOCK, "ADC 0: HMC835 0 output muted (reg 0x16 divider 0)", FILE_HMC, 0x16, 0, 1},
    // the link quotes the sample clock's reason, citations and all
    {BLK_HMC, 0x16, 0x3F, 0, LINK0, "ADC 0: HMC835 0 output muted (reg 0x16 divider 0)", FILE_HMC, 0x16, 0, 1},
    {BLK_ADC1, 0x571, 0, 1u << 0, LINK1, "ADC 1: JESD204B link powered down (0x571 bit 0)", FILE_ADC1, 0x571, 1, 0},
    {BLK_ADC0, 0x572, 0, 3u << 6, CGS0,
     "ADC 0: SYNCINB ignored, ILAS and data forced (0x572 [7:6] = 3): no CGS to come up", FILE_ADC0, 0x572, 3, 0},
    {BLK_ADC0, 0x120, 3u << 1, 0, SYSREF0,
     "ADC 0: SYSREF input off (0x120 mode 0), needed to come up in subclass 1", FILE_ADC0, 0x120, 0, 1},
    {BLK_JESD0, 0x018, 0, 1, LINK0, "core 0: test mode 0x1 set (0x018)", FILE_JESD0, 0x018, 1, 0},
};

TEST(PlanReason, TextAndCitationsOfOneRegisterOff)
{
    for (const reason_case &c : CASES) {
        SCOPED_TRACE(c.text);
        const clock_plan   p = plan_with(c.blk, c.addr, c.clear, c.set);
        const plan_reason &r = reason_of(p, c.which);
        EXPECT_STREQ(r.text, c.text);
        ASSERT_GE(r.cites, 1);
        EXPECT_EQ(r.cite[0].file, c.file);
        ASSERT_NE(r.cite[0].field, nullptr);
        EXPECT_EQ(r.cite[0].field->addr, c.cited_addr);
        EXPECT_EQ(r.cite[0].read, c.read);
        EXPECT_EQ(r.cite[0].needed, c.needed);
    }
}

TEST(PlanReason, BringUpHasNoReasonAndAReasonWithoutARegisterCitesNone)
{
    const clock_plan ok = plan_with(BLK_LMK, 0x000, 0, 0);
    for (which_reason w : {PLL1, PLL2, HMC0, ADC0_CLOCK, LINK0, LINK1, SYSREF0, CGS0})
        EXPECT_TRUE(reason_of(ok, w).empty()) << reason_of(ok, w).text;
    // PLL1_N 0 (0x159, 0x15A): a divider, named by its field, no register
    const clock_plan   p = plan_with(BLK_LMK, 0x15A, 0xFF, 0);
    const plan_reason &r = p.pll1.why;
    EXPECT_EQ(std::string(r.text).rfind("PLL1: divider of 0 (", 0), 0u) << r.text;
    EXPECT_EQ(r.cites, 0);
}

TEST(PlanReason, CitationTextsInTheChipsAddressForms)
{
    constexpr reg_field lmk_pol{0x15B, 4, 1, "PLL1_CP_POL: 1 positive"};
    constexpr reg_field adc_ctl{0x572, 6, 2, "SYNC~ control"};
    constexpr reg_field hmc_div{0x16, 0, 6, "output divider"};
    EXPECT_STREQ(cite_named({FILE_LMK, &lmk_pol, 0, 1}).s, "0x15B PLL1_CP_POL");
    EXPECT_STREQ(cite_at({FILE_LMK, &lmk_pol, 0, 1}).s, "0x15B");
    EXPECT_STREQ(cite_bit({FILE_LMK, &lmk_pol, 0, 1}).s, "0x15B bit 4");
    EXPECT_STREQ(cite_bits({FILE_ADC0, &adc_ctl, 3, 0}).s, "0x572 [7:6]");
    EXPECT_STREQ(cite_at({FILE_HMC, &hmc_div, 0, 1}).s, "reg 0x16");
    EXPECT_STREQ(field_label(adc_ctl).s, "SYNC~ control");
}

}  // namespace
