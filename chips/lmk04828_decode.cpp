// The LMK04828's programmed fields and read-backs from a register file: the
// model's own registers, or a dump's.

#include "chips/lmk04828_decode.h"

#include "chips/lmk04828_map.h"

using namespace lmk04828;

// Decodes LMK04828 registers in two independent ways, what the chip reports and what was
// programmed into it, and tells which bits of a register hold a written value. Nothing is kept
// between calls, so each result reflects only the registers passed in.
lmk04828_readback lmk04828_readback_of(const reg_span &reg)
{
    lmk04828_readback rb{};
    for (uint32_t i = 0; i < 2; ++i) {
        rb.ld[i]      = reg.of(RB_LD[i]) != 0;
        rb.ld_lost[i] = reg.of(RB_LD_LOST[i]) != 0;
    }
    // Stays -1 when no select bit is set. The loop counts down, so the lowest set input wins: with
    // bits for inputs 1 and 2 both set, the result is 1.
    rb.clkin_sel = -1;
    for (int n = 2; n >= 0; --n)
        if (reg.of(RB_CLKIN_SEL[n]) != 0)
            rb.clkin_sel = n;
    for (uint32_t n = 0; n < 2; ++n)
        rb.clkin_los[n] = reg.of(RB_CLKIN_LOS[n]) != 0;
    return rb;
}

// Flags become bools and selector codes stay as stored, for the reader to interpret. The PLL2
// prescaler, the PLL1 charge-pump gain and the group dividers are the exceptions: their codes are
// turned into real values here, so users of the fields must not translate them again.
lmk04828_fields lmk04828_fields_of(const reg_span &reg)
{
    lmk04828_fields f{};
    f.powerdown      = reg.of(POWERDOWN) != 0;
    f.pll1_pd        = reg.of(PLL1_PD) != 0;
    f.vco_ldo_pd     = reg.of(VCO_LDO_PD) != 0;
    f.vco_pd         = reg.of(VCO_PD) != 0;
    f.oscin_pd       = reg.of(OSCIN_PD) != 0;
    f.sysref_gbl_pd  = reg.of(SYSREF_GBL_PD) != 0;
    f.sysref_pd      = reg.of(SYSREF_PD) != 0;
    f.sysref_ddly_pd = reg.of(SYSREF_DDLY_PD) != 0;
    f.pll2_pre_pd    = reg.of(PLL2_PRE_PD) != 0;
    f.pll2_pd        = reg.of(PLL2_PD) != 0;
    f.vco_mux        = reg.of(VCO_MUX);
    f.oscout_mux     = reg.of(OSCOUT_MUX);
    f.oscout_fmt     = reg.of(OSCOUT_FMT);
    f.sysref_mux     = reg.of(SYSREF_MUX);
    f.sysref_div     = reg.of(SYSREF_DIV);
    f.sync_pol       = reg.of(SYNC_POL) != 0;
    f.sync_en        = reg.of(SYNC_EN) != 0;
    f.sync_mode      = reg.of(SYNC_MODE);
    f.sync_dis       = reg.of(SYNC_DISX);
    f.sync_dis_sysref = reg.of(SYNC_DISSYSREF) != 0;
    f.clkin_en       = reg.of(CLKIN_EN);
    f.clkin_sel_mode = reg.of(CLKIN_SEL_MODE);
    f.clkin1_out_mux = reg.of(CLKIN1_OUT_MUX);
    for (uint32_t i = 0; i < 3; ++i)
        f.clkin_r[i] = reg.of(CLKIN_R[i]);
    f.pll1_n      = reg.of(PLL1_N);
    f.pll2_r      = reg.of(PLL2_R);
    uint32_t praw = reg.of(PLL2_P);
    // Code 0 stands for 8, codes 1 and 2 both give 2, and higher codes stand for themselves, so 5
    // gives 5.
    f.pll2_p      = praw == 0 ? 8 : praw <= 2 ? 2 : praw;
    f.pll2_ref_2x = reg.of(PLL2_REF_2X_EN) != 0;
    f.pll2_n      = reg.of(PLL2_N);
    f.pll1_ld_mux = reg.of(PLL1_LD_MUX);
    f.pll2_ld_mux = reg.of(PLL2_LD_MUX);
    f.pll1_cp_tri = reg.of(PLL1_CP_TRI) != 0;
    f.pll1_cp_pos = reg.of(PLL1_CP_POL) != 0;
    // The gain code counts steps of 100 above a base of 50: code 0 gives 50, code 4 gives 450.
    f.pll1_cp_ua  = 50 + 100 * reg.of(PLL1_CP_GAIN);
    f.pll2_cp_tri = reg.of(PLL2_CP_TRI) != 0;
    f.pll2_cp_pos = reg.of(PLL2_CP_POL) != 0;
    f.pll1_dld_cnt = reg.of(PLL1_DLD_CNT);
    f.pll2_dld_cnt = reg.of(PLL2_DLD_CNT);
    f.sync_1shot   = reg.of(SYNC_1SHOT_EN) != 0;
    for (uint32_t k = 0; k < CLK_GROUPS; ++k) {
        lmk04828_group_fields &o = f.group[k];
        uint32_t div   = reg.of(in_group(DCLK_DIV, k));
        // A stored 0 means divide by 32, so dclk_div is never 0.
        o.dclk_div     = div == 0 ? 32 : div;
        o.dclk_mux     = reg.of(in_group(DCLK_MUX, k));
        o.sdclk_sysref = reg.of(in_group(SDCLK_MUX, k)) != 0;
        o.group_pd     = reg.of(in_group(GROUP_PD, k)) != 0;
        o.sdclk_pd     = reg.of(in_group(SDCLK_PD, k)) != 0;
        o.dclk_fmt     = reg.of(in_group(DCLK_FMT, k));
        o.sdclk_fmt    = reg.of(in_group(SDCLK_FMT, k));
    }
    return f;
}

uint32_t lmk04828_readback_bits(uint32_t addr)
{
    const reg_row *r = lmk_map.find(addr);
    if (r == nullptr)
        return 0;
    switch (r->kind) {
    case LMK_RW: return r->mask;
    case LMK_RESET: return r->mask & ~RESET.mask();  // RESET clears itself
    // A read-back register keeps only its clear-lock-lost bit from a write. The address picks
    // which PLL's bit applies, and read-back registers holding neither give 0.
    case LMK_READBACK:
        return addr == CLR_LD_LOST[0].addr ? CLR_LD_LOST[0].mask()
               : addr == CLR_LD_LOST[1].addr ? CLR_LD_LOST[1].mask() : 0u;
    default: return 0;
    }
}
