// The frequency plan, from the programmed fields (LMK04828, HMC835 and
// AD9234 datasheets; Xilinx JESD204 v7 receiver).

#include "chips/clock_plan.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "chips/ad9234_map.h"
#include "chips/freq_text.h"
#include "chips/gpio_map.h"
#include "chips/hmc835_map.h"
#include "chips/jesd204_map.h"
#include "chips/lmk04828_map.h"

namespace {

// Computes every clock of the card from the programmed fields and decides whether each PLL and
// link can work. Frequencies flow one way through the shared plan: inputs, the LMK04828's two
// PLLs, its outputs, the HMC835s, the ADC clocks and last the links, so each step may rely only on
// those before it. A frequency of 0 stands for no signal and is passed down. Each step tests its
// conditions in order and stops at the first that fails, leaving its ok flag false. When asked to
// explain, it also stores one sentence and the register fields behind it.
struct vco_range {
    double lo_hz, hi_hz;
    const char *name;
};
// Indexed by VCO_MUX, so the order of the rows matters; plan_pll2 rejects values above 1 before it
// looks here.
constexpr vco_range lmk_vco[2] = {
    {2370.0e6, 2630.0e6, "VCO0"},
    {2920.0e6, 3080.0e6, "VCO1"},
};
// The message in plan_pll2 spells out 155 MHz as text, so a change here needs one there too.
constexpr double LMK_PLL2_PFD_MAX_HZ = 155.0e6;

constexpr double HMC_PFD_MAX_HZ = 100.0e6;
constexpr double HMC_VCO_LO_HZ  = 2050.0e6;
constexpr double HMC_VCO_HI_HZ  = 4100.0e6;
// Compared with the integer part alone, whatever the fraction.
constexpr uint32_t HMC_N_MIN    = 16;  // integer mode

constexpr double ADC_FS_MAX_HZ = 1.0e9;  // the 1 GSPS grade (0x006 = 0xA0)

// Declared ahead because plan_link calls both before their definitions.
void plan_link_sysref(const clock_inputs &in, clock_plan &p, int i, bool ex);
void plan_link_cgs(const clock_inputs &in, clock_plan &p, int i, bool ex);

// The tolerance is relative to the larger value, so it works alike for kHz and GHz. Two zeros
// agree, so callers test for a missing clock first where that matters.
bool agree(double a, double b) { return std::fabs(a - b) <= FREQ_TOL * std::fmax(std::fabs(a), std::fabs(b)); }

// True when x is a whole multiple of y.
bool whole_multiple(double x, double y)
{
    // A missing signal is a multiple of nothing; the test also keeps the division below from a
    // zero divisor.
    if (x <= 0 || y <= 0)
        return false;
    double r = x / y;
    // The allowed error grows with the ratio, as the rounding of the inputs does. 31.25 MHz over
    // 7.8125 MHz gives 4 and passes; 31.25 over 10 gives 3.125 and fails, and so does any ratio
    // below 1.
    return r >= 1.0 - FREQ_TOL && std::fabs(r - std::round(r)) <= FREQ_TOL * r;
}

// The 0 marks a va_list, so only the format itself is checked here; the 5 on why and failed has
// their arguments checked against it too.
void vwhy(plan_reason &r, bool explain, std::initializer_list<cited_field> cites, const char *fmt, va_list ap)
    __attribute__((format(printf, 4, 0)));
void vwhy(plan_reason &r, bool explain, std::initializer_list<cited_field> cites, const char *fmt, va_list ap)
{
    // Without explain nothing is formatted or cited, and the caller's flags alone carry the
    // result. Keeping the first reason makes the order of the checks part of the output.
    if (!explain || !r.empty())
        return;  // the first reason found is the one that counts
    std::vsnprintf(r.text, REASON_LEN, fmt, ap);
    r.cites = 0;
    // Citations beyond REASON_CITES are dropped, while the text stays as formatted.
    for (const cited_field &c : cites)
        if (r.cites < REASON_CITES)
            r.cite[r.cites++] = c;
}

void why(plan_reason &r, bool explain, std::initializer_list<cited_field> cites, const char *fmt, ...)
    __attribute__((format(printf, 4, 5)));
void why(plan_reason &r, bool explain, std::initializer_list<cited_field> cites, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vwhy(r, explain, cites, fmt, ap);
    va_end(ap);
}

// A check that fails: its reason, and false.
bool failed(plan_reason &r, bool explain, std::initializer_list<cited_field> cites, const char *fmt, ...)
    __attribute__((format(printf, 4, 5)));
// Returns false whether or not a reason was stored, so a check can end with it directly and give
// the same verdict with explain off.
bool failed(plan_reason &r, bool explain, std::initializer_list<cited_field> cites, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vwhy(r, explain, cites, fmt, ap);
    va_end(ap);
    return false;
}

// A reason that quotes another takes its citations too.
void cites_of(plan_reason &r, const plan_reason &from)
{
    // Appends after the citations already there and stops when the array is full, so the reason's
    // own come first.
    for (uint8_t k = 0; k < from.cites && r.cites < REASON_CITES; ++k)
        r.cite[r.cites++] = from.cite[k];
}

// A reason without its leading "name: ", to quote it under another name.
const char *after_label(const plan_reason &why)
{
    // Cuts at the first colon and space: "HMC835 0: REFDIV 0" becomes "REFDIV 0", and a text
    // without one comes back whole. The result points into the reason, so it is good only as long
    // as that reason is.
    const char *colon = std::strstr(why.text, ": ");
    return colon != nullptr ? colon + 2 : why.text;
}

constexpr uint32_t bit(bool b) { return b ? 1u : 0u; }

// These helpers tie a field to the register file it belongs to, with the value read and the value
// that would clear the fault: lmk(PLL1_PD, 1, 0) says it reads 1 and should be 0.
cited_field lmk(const reg_field &f, uint32_t read, uint32_t needed) { return {FILE_LMK, &f, read, needed}; }
cited_field hmc(const reg_field &f, uint32_t read, uint32_t needed) { return {FILE_HMC, &f, read, needed}; }
cited_field adc(int i, const reg_field &f, uint32_t read, uint32_t needed) { return {adc_file(i), &f, read, needed}; }
cited_field gpio(const reg_field &f, uint32_t read, uint32_t needed) { return {FILE_GPIO, &f, read, needed}; }
cited_field rx_cite(int i, const reg_field &f, uint32_t read, uint32_t needed) { return {jesd_file(i), &f, read, needed}; }

using namespace lmk04828;
using namespace hmc835;

// ---- LMK04828 -----------------------------------------------------------------

void plan_inputs(const clock_inputs &in, clock_plan &p)
{
    const board_fields &b = in.board;
    p.clkin_hz[0] = b.ref_fpga ? b.ref_hz : 0.0;
    // Both sources share CLKin1, and the external clock wins if both are connected.
    p.clkin_hz[1] = b.ext_clk ? b.ext_clk_hz : b.ref_fp ? b.ref_hz : 0.0;
    p.clkin_hz[2] = 0.0;  // not connected
    // OSCin counts only with the VCXO enabled and the input buffer powered; PLL1, PLL2 and OSCout
    // all depend on this value.
    p.oscin_hz = b.vcxo_en && !in.lmk.oscin_pd ? b.vcxo_hz : 0.0;
    p.lmk_in_reset = b.lmk_reset;
    // Covers reset and power-down alike. The reset is kept on its own as well, so that a reason
    // can blame the GPIO line rather than a register.
    p.lmk_off      = b.lmk_reset || in.lmk.powerdown;
}

// Why the LMK04828 runs nothing, for the reasons of its PLLs.
cited_field lmk_off_cite(const clock_plan &p)
{
    // Call this only when lmk_off is set: if the chip is not in reset, it cites POWERDOWN as
    // reading 1 without looking.
    return p.lmk_in_reset ? gpio(gpio_core::LMK_RST, 1, 0) : lmk(POWERDOWN, 1, 0);
}

// Holds the text by value, so a caller can pass lmk_off_why(p).s straight to why: the temporary
// lives until that whole call has finished formatting.
struct phrase {
    char s[REASON_LEN];
};

phrase lmk_off_why(const clock_plan &p)
{
    // Reset is named first, as it is the cause to remove first when the power-down bit is set as
    // well.
    phrase t{};
    if (p.lmk_in_reset)
        std::snprintf(t.s, sizeof t.s, "LMK04828 held in reset (GPIO %s)", field_label(gpio_core::LMK_RST).s);
    else
        std::snprintf(t.s, sizeof t.s, "LMK04828 powered down (%s)", cite_named(lmk_off_cite(p)).s);
    return t;
}

// Follows the signal from the selected input through both dividers to the charge pump. Values
// worked out before a failing check stay in the plan, so a loop that is not ok can still show its
// reference and phase-detector rates.
void plan_pll1(const lmk04828_fields &f, clock_plan &p, bool ex)
{
    pll_plan &q = p.pll1;
    q.powered = !f.pll1_pd;
    int mode = static_cast<int>(f.clkin_sel_mode);
    // Set before any check, so the selection is known even with PLL1 off. Modes 0 to 2 name CLKin0
    // to CLKin2; the rest give -1, which must be caught before it is used as an index.
    p.clkin_sel = mode <= 2 ? mode : -1;  // manual modes; pin and auto modes are not wired
    if (!q.powered)
        {
        const cited_field c = lmk(PLL1_PD, 1, 0);
        return why(q.why, ex, {c}, "PLL1: powered down (%s)", cite_named(c).s);
    }
    if (p.lmk_off)
        return why(q.why, ex, {lmk_off_cite(p)}, "PLL1: %s", lmk_off_why(p).s);
    if (p.clkin_sel < 0)
        return why(q.why, ex, {}, "PLL1: CLKin_SEL_MODE %d selects no input", mode);
    int n = p.clkin_sel;
    if ((f.clkin_en & (1u << n)) == 0)
    {
        // The needed value keeps the inputs already enabled: with CLKin_EN 1 and CLKin1 selected,
        // it is 3.
        const cited_field c = lmk(CLKIN_EN, f.clkin_en, f.clkin_en | 1u << n);
        return why(q.why, ex, {c}, "PLL1: CLKin%d selected but not enabled (%s)", n, cite_at(c).s);
    }
    q.ref_hz = p.clkin_hz[n];
    if (q.ref_hz <= 0)
        return why(q.why, ex, {}, "PLL1: no signal on CLKin%d", n);
    uint32_t r  = f.clkin_r[n];
    uint32_t nn = f.pll1_n;
    // Has to come before the divisions below.
    if (r == 0 || nn == 0)
        return why(q.why, ex, {}, "PLL1: divider of 0 (CLKin%d_R %u, PLL1_N %u)", n, r, nn);
    if (p.oscin_hz <= 0)
        return why(q.why, ex, {}, "PLL1: no VCXO on OSCin (VCXO_EN or OSCin_PD)");
    q.pfd_hz = q.ref_hz / r;
    // PLL1 has no oscillator of its own: the VCXO on OSCin is what it steers.
    q.vco_hz = p.oscin_hz;
    // Lock needs both sides of the phase detector at one rate. A 10 MHz input with R 1 and the 100
    // MHz VCXO needs N 10; N 20 feeds back 5 MHz and fails.
    double fb = p.oscin_hz / nn;
    if (!agree(q.pfd_hz, fb))
        return why(q.why, ex, {}, "PLL1: CLKin%d %g MHz / R %u = %g MHz differs from VCXO %g MHz / N %u = %g MHz",
                   n, in_mhz(q.ref_hz), r, in_mhz(q.pfd_hz), in_mhz(p.oscin_hz), nn, in_mhz(fb));
    // The card's VCXO tunes up with its control voltage: the loop needs a
    // positive charge pump, and one that is not tri-stated.
    if (f.pll1_cp_tri) {
        const cited_field c = lmk(PLL1_CP_TRI, 1, 0);
        return why(q.why, ex, {c}, "PLL1: charge pump tri-stated (%s): the loop is open", cite_named(c).s);
    }
    if (!f.pll1_cp_pos) {
        const cited_field c = lmk(PLL1_CP_POL, 0, 1);
        return why(q.why, ex, {c}, "PLL1: charge pump negative (%s): the VCXO needs positive", cite_named(c).s);
    }
    q.ok = true;
}

// Does not look at PLL1: it needs the VCXO running, not locked. Its ok flag decides whether
// plan_distribution has a VCO clock to share out.
void plan_pll2(const lmk04828_fields &f, clock_plan &p, bool ex)
{
    pll_plan &q = p.pll2;
    bool pll_pd = f.pll2_pd || f.pll2_pre_pd;
    bool vco_pd = f.vco_pd || f.vco_ldo_pd;
    q.powered = !pll_pd && !vco_pd;
    p.vco_mux = static_cast<int>(f.vco_mux);
    if (pll_pd) {
        // Both bits are cited with the values they read, as either one alone stops the PLL.
        const cited_field c = lmk(PLL2_PD, bit(f.pll2_pd), 0), d = lmk(PLL2_PRE_PD, bit(f.pll2_pre_pd), 0);
        return why(q.why, ex, {c, d}, "PLL2: powered down (%s/%s)", cite_named(c).s, field_label(PLL2_PRE_PD).s);
    }
    if (vco_pd) {
        const cited_field c = lmk(VCO_PD, bit(f.vco_pd), 0), d = lmk(VCO_LDO_PD, bit(f.vco_ldo_pd), 0);
        return why(q.why, ex, {c, d}, "PLL2: VCO powered down (%s/%s)", cite_named(c).s, field_label(VCO_LDO_PD).s);
    }
    if (p.lmk_off)
        return why(q.why, ex, {lmk_off_cite(p)}, "PLL2: %s", lmk_off_why(p).s);
    if (p.oscin_hz <= 0)
        return why(q.why, ex, {}, "PLL2: no VCXO on OSCin (VCXO_EN or OSCin_PD)");
    uint32_t r = f.pll2_r, n = f.pll2_n;
    if (r == 0 || n == 0)
        return why(q.why, ex, {}, "PLL2: divider of 0 (PLL2_R %u, PLL2_N %u)", r, n);
    q.ref_hz = p.oscin_hz * (f.pll2_ref_2x ? 2 : 1);
    q.pfd_hz = q.ref_hz / r;
    // The prescaler and N both multiply: 100 MHz with R 1, prescaler 2 and N 15 gives 3000 MHz,
    // inside VCO1. Doubling the reference at R 1 would put the phase detector at 200 MHz, over its
    // limit.
    q.vco_hz = q.pfd_hz * f.pll2_p * n;
    if (q.pfd_hz > LMK_PLL2_PFD_MAX_HZ)
        return why(q.why, ex, {}, "PLL2: phase detector %g MHz above 155 MHz", in_mhz(q.pfd_hz));
    // Guards the table lookup below, which has just two entries.
    if (p.vco_mux > 1)
        return why(q.why, ex, {}, "PLL2: VCO_MUX %d selects no VCO", p.vco_mux);
    const vco_range &v = lmk_vco[p.vco_mux];
    if (q.vco_hz < v.lo_hz || q.vco_hz > v.hi_hz)
        return why(q.why, ex, {}, "PLL2: VCO %g MHz outside %s %g-%g MHz", in_mhz(q.vco_hz), v.name,
                   in_mhz(v.lo_hz), in_mhz(v.hi_hz));
    // The internal VCO needs a negative charge pump (PLL2_CP_POL 0).
    if (f.pll2_cp_tri) {
        const cited_field c = lmk(PLL2_CP_TRI, 1, 0);
        return why(q.why, ex, {c}, "PLL2: charge pump tri-stated (%s): the loop is open", cite_named(c).s);
    }
    if (f.pll2_cp_pos) {
        const cited_field c = lmk(PLL2_CP_POL, 1, 0);
        return why(q.why, ex, {c}, "PLL2: charge pump positive (%s): the internal VCO needs negative",
                   cite_named(c).s);
    }
    q.ok = true;
}

// Shares the distribution clock out to the seven groups. It must run after plan_pll2, whose result
// and VCO_MUX it reads, and before the HMC835s, which take OSCout as their reference.
void plan_distribution(const clock_inputs &in, clock_plan &p)
{
    const lmk04828_fields &f = in.lmk;
    if (p.lmk_off)
        return;  // no distribution, no SYSREF, no OSCout: every output stays off
    // A SYNC held on the pin (level-sensitive unless SYNC_1SHOT_EN) holds
    // the dividers it may reset in reset: their outputs stop until it ends.
    bool sync_path = !f.sysref_gbl_pd && !f.sysref_pd && !f.sysref_ddly_pd && f.sysref_mux <= 1 && f.sync_en &&
                     f.sync_mode == 1;
    // The pin is active when it differs from the polarity bit: high with polarity 0, or low with
    // polarity 1. In one-shot mode a level holds nothing.
    bool sync_held = sync_path && !f.sync_1shot && in.board.sync_pin != f.sync_pol;
    // A set bit k in sync_dis exempts group k: with 0x01, group 0 keeps running while the others
    // stop.
    for (int k = 0; k < CLK_GROUPS; ++k)
        p.held[k] = sync_held && (f.sync_dis & (1u << k)) == 0;
    p.sysref_held = sync_held && !f.sync_dis_sysref;
    if (p.vco_mux <= 1) {
        p.dist_from_vco = true;
        // A PLL2 that is not ok counts as no clock at all, so one loop fault shows as dead outputs
        // downstream.
        p.dist_hz = p.pll2.ok ? p.pll2.vco_hz : 0.0;
    } else if (p.vco_mux == 2) {
        // CLKin1 feeds the distribution only when its output is routed there and bit 1 of CLKin_EN
        // is set. A VCO_MUX of 3 takes neither branch and leaves 0.
        bool fin = f.clkin1_out_mux == 0 && (f.clkin_en & 2) != 0;
        p.dist_hz = fin ? p.clkin_hz[1] : 0.0;
    }
    for (int k = 0; k < CLK_GROUPS; ++k) {
        const lmk04828_group_fields &g = f.group[k];
        // 3000 MHz with a divider of 12 gives 250 MHz. Bypass skips the divider, so a held SYNC
        // does not stop that output.
        double dclk   = g.dclk_mux == 2 ? p.dist_hz : p.dist_hz / g.dclk_div;  // 2: bypass
        if (p.held[k] && g.dclk_mux != 2)
            dclk = 0.0;
        p.dclk_hz[k]  = !g.group_pd && g.dclk_fmt != 0 ? dclk : 0.0;
        p.sdclk_sysref[k] = g.sdclk_sysref;
        bool sd_on    = !g.group_pd && !g.sdclk_pd && g.sdclk_fmt != 0;
        // The SYSREF rate is worked out only after this loop, so -1 marks the outputs that wait
        // for it. The loop further down replaces each mark; no negative value may leave this
        // function.
        p.sdclk_hz[k] = sd_on ? (g.sdclk_sysref ? -1.0 : dclk) : 0.0;  // SYSREF filled below
    }
    bool sysref_powered = !f.sysref_gbl_pd && !f.sysref_pd && !f.sysref_ddly_pd;
    // A divider below 8 gives no SYSREF, which also keeps a 0 out of the division. 3000 MHz over
    // 384 gives 7.8125 MHz.
    p.sysref_hz = (f.sysref_div >= 8 && sysref_powered && !p.sysref_held) ? p.dist_hz / f.sysref_div : 0.0;
    // The rate above is set in other modes too; only mode 3 sends edges without being asked.
    p.sysref_running = p.sysref_hz > 0 && f.sysref_mux == 3;
    for (int k = 0; k < CLK_GROUPS; ++k)
        if (p.sdclk_hz[k] < 0)
            p.sdclk_hz[k] = p.sysref_hz;
    // Tells whether a SYNC could get through, not whether one is held now; unlike sync_path, it
    // also asks for polarity 0.
    p.sync_path_ok = sysref_powered && f.sysref_mux <= 1 && f.sync_en && f.sync_mode == 1 && !f.sync_pol;
    p.oscout_hz = f.oscout_mux == 0 && f.oscout_fmt != 0 ? p.oscin_hz : 0.0;
}

// ---- HMC835 pair ------------------------------------------------------------

void plan_hmc(const clock_inputs &in, clock_plan &p, int i, bool ex)
{
    // Checks in order the chip enables, the reference, the frequencies, and then the settings that
    // would keep the loop from correcting. The output is filled in only once all of them pass.
    pll_plan &q = p.hmc[i];
    const hmc835_fields &f = in.hmc[i];
    bool ce = in.board.hmc_ce;
    q.powered = ce && f.spi_enabled;
    if (!ce)
        return why(q.why, ex, {gpio(gpio_core::HMC_CE, 0, 1)}, "HMC835 %d: chip enable %s low", i,
                   field_label(gpio_core::HMC_CE).s);
    if (!f.spi_enabled) {
        const cited_field c = hmc(CE_SPI, 0, 1);
        return why(q.why, ex, {c}, "HMC835 %d: disabled by SPI (%s)", i, cite_at(c).s);
    }
    q.ref_hz = p.oscout_hz;
    if (q.ref_hz <= 0)
        return why(q.why, ex, {}, "HMC835 %d: no reference (LMK04828 OSCout off or no VCXO)", i);
    if (f.refdiv == 0)
        return why(q.why, ex, {}, "HMC835 %d: REFDIV 0", i);
    q.pfd_hz = q.ref_hz / f.refdiv;
    // The fraction is in units of 1/2^24: with a 50 MHz phase detector, N 60 and a fraction of
    // 8388608, the VCO runs at 50 x 60.5 = 3025 MHz.
    q.vco_hz = q.pfd_hz * (f.n_int + f.n_frac / 16777216.0);
    if (q.pfd_hz > HMC_PFD_MAX_HZ)
        return why(q.why, ex, {}, "HMC835 %d: PFD %g MHz above %g MHz", i, in_mhz(q.pfd_hz), in_mhz(HMC_PFD_MAX_HZ));
    if (f.n_int < HMC_N_MIN)
        return why(q.why, ex, {}, "HMC835 %d: N %u below %u", i, f.n_int, HMC_N_MIN);
    if (q.vco_hz < HMC_VCO_LO_HZ || q.vco_hz > HMC_VCO_HI_HZ)
        return why(q.why, ex, {}, "HMC835 %d: VCO %g MHz outside %g-%g MHz", i, in_mhz(q.vco_hz),
                   in_mhz(HMC_VCO_LO_HZ), in_mhz(HMC_VCO_HI_HZ));
    // The loop itself: a charge pump that corrects both ways, the analog
    // blocks enabled, the phase detector driving it.
    if (f.cp_up == 0 || f.cp_dn == 0) {
        // If both currents are 0 only the up one is cited, while the text shows both.
        const cited_field c = f.cp_up == 0 ? hmc(CP_UP, 0, 1) : hmc(CP_DN, 0, 1);
        return why(q.why, ex, {c}, "HMC835 %d: charge-pump current 0 (%s up %u, down %u): no correction", i,
                   cite_at(c).s, f.cp_up, f.cp_dn);
    }
    if (!f.analog_on) {
        // Applying the field to all ones gives the value with each of its enables set, which is
        // what the loop needs.
        const cited_field c = hmc(LOOP_ENABLES, f.loop_enables, LOOP_ENABLES.of(~0u));
        const cited_field d = hmc(PRESCALER_EN, f.prescaler_en, PRESCALER_EN.of(~0u));
        return why(q.why, ex, {c, d}, "HMC835 %d: analog blocks of the loop disabled (%s)", i, cite_at(c).s);
    }
    if (!f.pd_up || !f.pd_dn) {
        const cited_field c = f.pd_up ? hmc(PD_DN_EN, 0, 1) : hmc(PD_UP_EN, 0, 1);
        return why(q.why, ex, {c}, "HMC835 %d: phase-detector %s output disabled (%s)", i, f.pd_up ? "down" : "up",
                   cite_at(c).s);
    }
    if (f.pd_forced) {
        const cited_field c = hmc(PD_FORCE, f.pd_force, 0);
        return why(q.why, ex, {c}, "HMC835 %d: charge pump forced (%s): the loop is open", i, cite_at(c).s);
    }
    if (f.pd_inverted) {
        const cited_field c = hmc(PD_INVERT, 1, 0);
        return why(q.why, ex, {c}, "HMC835 %d: phase-detector polarity inverted (%s)", i, cite_at(c).s);
    }
    if (f.pd_shorted) {
        const cited_field c = hmc(PD_SHORT, 1, 0);
        return why(q.why, ex, {c}, "HMC835 %d: phase-detector inputs shorted (%s): no phase error to correct", i,
                   cite_at(c).s);
    }
    q.ok = true;
    // The loop can be ok with no output: 0 mutes it, and odd dividers above 1 give 0 Hz as well. A
    // 4000 MHz VCO over 4 gives 1000 MHz.
    uint32_t div = f.out_div;
    bool valid = div == 1 || (div >= 2 && div % 2 == 0);
    p.hmc_out_hz[i] = valid ? q.vco_hz / div : 0.0;
}

// ---- AD9234 and the JESD204 links ---------------------------------------------

void plan_adc_clock(const clock_inputs &in, clock_plan &p, int i, bool ex)
{
    double from_hmc = p.hmc[i].ok ? p.hmc_out_hz[i] : 0.0;
    // ADC 0 hangs on group 2 (DCLKout4) and ADC 1 on group 3 (DCLKout6).
    double from_lmk = p.dclk_hz[2 + i];
    if (from_hmc > 0 && from_lmk > 0) {
        // The clock stays 0 on this path, so the link fails too and quotes this reason.
        why(p.adc_why[i], ex, {}, "ADC %d: driven by both HMC835 %d and DCLKout%d", i, i, 4 + 2 * i);
        return;
    }
    p.adc_clk_hz[i] = from_hmc > 0 ? from_hmc : from_lmk;
    p.adc_clk_from_hmc[i] = from_hmc > 0;
    if (p.adc_clk_hz[i] <= 0) {
        // From here on only the reason is chosen, from the nearest cause outward: a muted output,
        // a loop that cannot lock, a dead LMK04828, a missing CLKin1, and last both sources simply
        // off.
        if (p.hmc[i].powered && p.hmc[i].ok) {
            const cited_field c = hmc(OUT_DIV, in.hmc[i].out_div, 1);
            why(p.adc_why[i], ex, {c}, "ADC %d: HMC835 %d output muted (%s divider %u)", i, i, cite_at(c).s,
                in.hmc[i].out_div);
        } else if (p.hmc[i].powered) {
            why(p.adc_why[i], ex, {}, "ADC %d: HMC835 %d cannot lock: %s", i, i, after_label(p.hmc[i].why));
            // Without explain the quoted reason is empty and there is nothing to take over.
            if (ex)
                cites_of(p.adc_why[i], p.hmc[i].why);
        } else if (p.lmk_off)
            why(p.adc_why[i], ex, {lmk_off_cite(p)}, "ADC %d: no sample clock (HMC835 %d off, %s)", i, i,
                lmk_off_why(p).s);
        else if (p.vco_mux == 2 && p.dist_hz <= 0)
            why(p.adc_why[i], ex, {}, "ADC %d: no sample clock (HMC835 %d off, DCLKout%d: no clock from CLKin1)",
                i, i, 4 + 2 * i);
        else
            why(p.adc_why[i], ex, {}, "ADC %d: no sample clock (HMC835 %d off, DCLKout%d off)", i, i, 4 + 2 * i);
    }
}

// The link's parameters: the ADC's framing and rates, the receiver's clock.
void plan_link_params(const clock_inputs &in, clock_plan &p, int i)
{
    link_plan &l = p.link[i];
    const ad9234_fields &a = in.adc[i];
    l.fs_hz = p.adc_clk_hz[i] / (a.clk_div + 1);
    l.L  = static_cast<int>(a.lanes);
    l.M  = static_cast<int>(a.converters);
    l.F  = static_cast<int>(a.octets);
    l.K  = static_cast<int>(a.k);
    l.N  = static_cast<int>(a.n);
    l.Np = static_cast<int>(a.np);
    l.S  = 1;
    // The 10/8 is the 8b/10b overhead. Two converters of 16 bits at 1 GSPS over 4 lanes give 2 x
    // 16 x 1.25 / 4 = 10 Gbps a lane.
    l.lane_bps    = l.M * l.Np * 10.0 / 8.0 * l.fs_hz / l.L;
    l.core_clk_hz = p.dclk_hz[0];
    // One LMFC period is K frames of one sample: 1 GSPS with K = 32 gives 31.25 MHz.
    l.lmfc_hz     = l.fs_hz / l.S / l.K;
    l.subclass1   = a.subclass == 1;
    // Recorded on its own and not part of the link's ok flag: a scrambling mismatch spoils the
    // data, not the link.
    l.garbled     = (a.scrambling ? 1u : 0u) != in.rx[i].scrambling;
    l.fs_max_hz   = ADC_FS_MAX_HZ;
    // The margin keeps a clock that lands on 1 GSPS with a little rounding from being refused.
    l.fs_too_high = l.fs_hz > ADC_FS_MAX_HZ * (1 + FREQ_TOL);
}

// Whether the ADC's lanes carry characters: clocked, powered, not in a
// standby that sends /K/, every lane the link uses powered.
bool plan_adc_transmits(const clock_inputs &in, clock_plan &p, int i, bool ex)
{
    link_plan &l = p.link[i];
    const ad9234_fields &a = in.adc[i];
    plan_reason &w = l.why;
    if (l.fs_hz <= 0) {
        if (p.adc_why[i].empty())
            return failed(w, ex, {}, "ADC: no sample clock");
        // The ADC clock's reason already names its chip, so it is taken over unchanged, citations
        // included.
        failed(w, ex, {}, "%s", p.adc_why[i].text);
        if (ex)
            cites_of(w, p.adc_why[i]);
        return false;
    }
    if (in.board.adc_pdwn[i] && a.pdwn_pin_enabled)
        return failed(w, ex, {gpio(gpio_core::ADC_PDWN[i], 1, 0)}, "ADC %d: powered down by GPIO ADC%d_PDWN", i, i);
    // Either channel powered down is enough to stop the link, even if the other one is normal.
    for (int ch = 0; ch < 2; ++ch)
        if (a.chan_mode[ch] >= 2) {
            const cited_field c = adc(i, ad9234::CHAN_MODE, a.chan_mode[ch], 0);
            return failed(w, ex, {c}, "ADC %d: channel %c powered down (%s)", i, 'A' + ch, cite_at(c).s);
        }
    if (a.link_pd) {
        const cited_field c = adc(i, ad9234::LINK_PD, 1, 0);
        return failed(w, ex, {c}, "ADC %d: JESD204B link powered down (%s)", i, cite_bit(c).s);
    }
    // Standby keeps the JESD204B output running with zero data, unless 0x571
    // bit 7 makes it send /K/ characters, which ends the data phase.
    for (int ch = 0; ch < 2; ++ch)
        if (a.chan_mode[ch] == 1 && a.stby_k) {
            const cited_field c = adc(i, ad9234::STBY_K, 1, 0);
            return failed(w, ex, {c}, "ADC %d: channel %c in standby, the link sends /K/ (%s)", i, 'A' + ch,
                          cite_bit(c).s);
        }
    // Only the first L outputs count: with L = 2, SERDOUT2 and SERDOUT3 may be off.
    for (int n = 0; n < 4 && n < l.L; ++n)
        if ((a.lane_pd >> n & 1) != 0) {
            const cited_field c = adc(i, ad9234::LANE_PD[n], 1, 0);
            return failed(w, ex, {c}, "ADC %d: SERDOUT%d powered down (%s), an L = %d link needs it", i, n,
                          cite_at(c).s, l.L);
        }
    // Set only after all the checks above; an early return leaves these flags false from the
    // initial clearing.
    l.tx_on = true;
    l.ilas_sent = a.ilas_mode == 1;
    // The core clock runs at a fortieth of the lane rate: 10 Gbps needs 250 MHz. A missing core
    // clock is not called a mismatch here; plan_receiver_agrees reports it.
    l.rate_mismatch = l.core_clk_hz > 0 && !agree(l.core_clk_hz, l.lane_bps / 40);
    l.bad_chars = l.rate_mismatch || a.bit_invert;
    return true;
}

// Whether what the ADC sends can make a link: decodable characters, a SYNC~
// it answers, its grade's rate, its lanes and their rate range.
bool plan_adc_sends_a_link(const clock_inputs &in, clock_plan &p, int i, bool ex)
{
    link_plan &l = p.link[i];
    const ad9234_fields &a = in.adc[i];
    plan_reason &w = l.why;
    if (a.bit_invert) {
        const cited_field c = adc(i, ad9234::BIT_INVERT, 1, 0);
        return failed(w, ex, {c}, "ADC %d: 8b/10b symbols inverted (%s): no character the receiver can decode", i,
                      cite_bit(c).s);
    }
    if (a.sync_ctl == 2) {
        const cited_field c = adc(i, ad9234::SYNC_CTL, 2, 0);
        return failed(w, ex, {c}, "ADC %d: SYNCINB ignored, CGS forced (%s = 2): the link never leaves CGS", i,
                      cite_bits(c).s);
    }
    if (a.sync_active_high) {
        const cited_field c = adc(i, ad9234::SYNC_ACTIVE_HIGH, 1, 0);
        return failed(w, ex, {c}, "ADC %d: SYNCINB active high (%s): the receiver's in-sync level asks for CGS", i,
                      cite_bit(c).s);
    }
    if (l.fs_too_high)
        return failed(w, ex, {}, "ADC %d: sample rate %g MSPS above the %g MSPS of its grade", i, l.fs_hz / 1e6,
                      ADC_FS_MAX_HZ / 1e6);
    // Lanes are numbered from 0, so with L = 2 only 0 and 1 pass.
    for (int n = 0; n < 4 && n < l.L; ++n)
        if (a.lane_assign[n] >= static_cast<uint32_t>(l.L))
            return failed(w, ex, {},
                          "ADC %d: SERDOUT%d carries lane %u, which an L = %d link does not have", i, n,
                          a.lane_assign[n], l.L);
    // Exactly 6.25 Gbps belongs to the fast range, so the two ranges do not overlap.
    bool rate_ok = a.slow_lanes ? (l.lane_bps >= 3.125e9 && l.lane_bps < 6.25e9)
                                : (l.lane_bps >= 6.25e9 && l.lane_bps <= 12.5e9);
    if (!rate_ok) {
        const cited_field c = adc(i, ad9234::SLOW_LANES, bit(a.slow_lanes), bit(!a.slow_lanes));
        return failed(w, ex, {c}, "ADC %d: lane rate %g Gbps outside the range %s selects (%s)", i,
                      l.lane_bps / 1e9, cite_at(c).s, a.slow_lanes ? "3.125-6.25 Gbps" : "6.25-12.5 Gbps");
    }
    return true;
}

// Whether the receiver can take it: its core clock at the lane rate, and its
// configuration agreeing with the ADC's.
bool plan_receiver_agrees(const clock_inputs &in, clock_plan &p, int i, bool ex)
{
    link_plan &l = p.link[i];
    const ad9234_fields &a = in.adc[i];
    const rx_config &rx = in.rx[i];
    plan_reason &w = l.why;
    int adc_subclass = static_cast<int>(a.subclass);
    // Tested ahead of the rate, so that a missing clock is not reported as a wrong one.
    if (l.core_clk_hz <= 0)
        return failed(w, ex, {}, "core %d: no core clock on DCLKout0", i);
    if (!agree(l.core_clk_hz, l.lane_bps / 40))
        return failed(w, ex, {}, "core %d: core clock %g MHz, lane rate %g Gbps needs %g MHz", i,
                      in_mhz(l.core_clk_hz), l.lane_bps / 1e9, in_mhz(l.lane_bps / 40));
    if (rx.test_modes != 0) {
        const cited_field c = rx_cite(i, jesd204::TEST_MODES, rx.test_modes, 0);
        return failed(w, ex, {c}, "core %d: test mode 0x%X set (%s)", i, rx.test_modes.get(), cite_at(c).s);
    }
    // The receiver has one bit per lane and they must be the lowest L: 0xF for 4 lanes, 0x3 for 2.
    if (rx.lanes != (1u << l.L) - 1)
        return failed(w, ex, {},
                      "core %d: lanes in use 0x%X, the ADC sends %d lanes", i, rx.lanes.get(), l.L);
    if (rx.f_minus_1 + 1 != static_cast<uint32_t>(l.F))
        return failed(w, ex, {},
                      "core %d: F %u, the ADC sends F %d", i, rx.f_minus_1 + 1, l.F);
    if (rx.k_minus_1 + 1 != static_cast<uint32_t>(l.K))
        return failed(w, ex, {},
                      "core %d: K %u, the ADC sends K %d", i, rx.k_minus_1 + 1, l.K);
    // With F = 1, K = 32 passes, while K = 16 gives 16 octets and falls below 17.
    if ((l.F * l.K) % 4 != 0 || l.F * l.K < 17 || l.F * l.K > 1024)
        return failed(w, ex, {}, "link %d: F x K = %d not a multiple of 4 in 17-1024", i, l.F * l.K);
    if (rx.subclass != static_cast<uint32_t>(adc_subclass))
        return failed(w, ex, {},
                      "link %d: subclass %u at the receiver, %d at the ADC", i, rx.subclass.get(), adc_subclass);
    // Reached only when both ends agree, so this catches a matching pair set to subclass 2 or
    // more.
    if (adc_subclass > 1)
        return failed(w, ex, {}, "link %d: subclass %d not supported", i,
                      adc_subclass);
    if (a.ilas_mode >= 2) {
        const cited_field c = adc(i, ad9234::ILAS_MODE, a.ilas_mode, 1);
        return failed(w, ex, {c}, "ADC %d: ILAS mode %u (%s) never enters the data phase", i, a.ilas_mode,
                      cite_at(c).s);
    }
    // Mode 0 passes only when the receiver does not expect an ILAS.
    if (rx.ila != 0 && a.ilas_mode != 1)
        return failed(w, ex, {}, "core %d: ILA support on, the ADC sends no ILAS",
                      i);
    return true;
}

// The parameters come first because all the checks read them. SYSREF and CGS are judged whether or
// not the link is ok and keep their own flags, as they concern coming up. The three checks then
// run from sender to receiver, and && stops at the first failure.
void plan_link(const clock_inputs &in, clock_plan &p, int i, bool ex)
{
    plan_link_params(in, p, i);
    plan_link_sysref(in, p, i, ex);
    plan_link_cgs(in, p, i, ex);
    p.link[i].ok = plan_adc_transmits(in, p, i, ex) && plan_adc_sends_a_link(in, p, i, ex) &&
                   plan_receiver_agrees(in, p, i, ex);
}

// What a subclass-1 link needs of SYSREF to come up (a re-sync or a reset
// needs it again); an established link runs on without it.
void plan_link_sysref(const clock_inputs &in, clock_plan &p, int i, bool ex)
{
    link_plan &l = p.link[i];
    const ad9234_fields &a = in.adc[i];
    const rx_config &rx = in.rx[i];
    plan_reason &w = l.sysref_why;
    l.sysref_ok = false;
    // Only subclass 1 aligns on SYSREF, so for the others there is nothing to wait for.
    if (a.subclass != 1) {
        l.sysref_ok = true;
        return;
    }
    if (a.sysref_mode == 0) {
        const cited_field c = adc(i, ad9234::SYSREF_MODE, 0, 1);
        return why(w, ex, {c}, "ADC %d: SYSREF input off (%s mode 0), needed to come up in subclass 1", i,
                   cite_at(c).s);
    }
    if (p.sysref_hz <= 0)
        return why(w, ex, {}, "link %d: no SYSREF to come up (divider, power-down bits or no clock)", i);
    // Both ends need it: group 2 + i feeds the ADC and group 5 + i the core, so link 0 uses
    // SDCLKout5 and 11, link 1 uses 7 and 13. Each output must be on and set to SYSREF.
    if (!p.sdclk_sysref[2 + i] || p.sdclk_hz[2 + i] <= 0 || !p.sdclk_sysref[5 + i] || p.sdclk_hz[5 + i] <= 0)
        return why(w, ex, {}, "link %d: SYSREF does not reach ADC %d (SDCLKout%d) and core %d (SDCLKout%d)",
                   i, i, 5 + 2 * i, i, 11 + 2 * i);
    double lmfc_hz = p.link[i].lmfc_hz;
    // The core takes 4 octets a clock, so 250 MHz x 4 / (1 x 32) gives 31.25 MHz, the same as the
    // ADC's figure in the example of plan_link_params.
    double rx_lmfc = p.dclk_hz[0] * 4 / (rx.f_minus_1 + 1) / (rx.k_minus_1 + 1);
    // In continuous mode every SYSREF edge resets the ADC's LMFC: one that
    // does not fall on an LMFC boundary moves it under a running link.
    l.sysref_shifts_lmfc = a.sysref_mode == 1 && p.sysref_running && !whole_multiple(lmfc_hz, p.sysref_hz);
    // The SYSREF divider's own fault: both ends agree on the LMFC, which the
    // SYSREF misses (where they disagree, or one has no clock, the fault is
    // theirs, not the SYSREF's).
    l.sysref_off_lmfc = lmfc_hz > 0 && agree(lmfc_hz, rx_lmfc) && !whole_multiple(lmfc_hz, p.sysref_hz);
    // The LMFC rate must be a multiple of the SYSREF rate at both ends: 31.25 MHz with 7.8125 MHz
    // puts an edge on each fourth boundary.
    if (!whole_multiple(lmfc_hz, p.sysref_hz) || !whole_multiple(rx_lmfc, p.sysref_hz))
        return why(w, ex, {}, "link %d: SYSREF %g MHz is not a whole multiple of the LMFC %g MHz period",
                   i, in_mhz(p.sysref_hz), in_mhz(lmfc_hz));
    l.sysref_ok = true;
}

// Whether the ADC starts code-group sync when the receiver asks for it over
// SYNC~: needed to come up (a reset, a re-sync), not to stay up, as the
// request comes only then.
void plan_link_cgs(const clock_inputs &in, clock_plan &p, int i, bool ex)
{
    link_plan &l = p.link[i];
    const ad9234_fields &a = in.adc[i];
    l.cgs_ok = false;
    // Only 3 is dealt with here; 2, which forces CGS for good, fails the link itself in
    // plan_adc_sends_a_link.
    if (a.sync_ctl == 3) {
        const cited_field c = adc(i, ad9234::SYNC_CTL, 3, 0);
        return why(l.cgs_why, ex, {c}, "ADC %d: SYNCINB ignored, ILAS and data forced (%s = 3): no CGS to come up",
                   i, cite_bits(c).s);
    }
    // The receiver drives SYNC~ as an LVDS pair; a CMOS input reads only its
    // positive leg, whose common mode is above the CMOS threshold: it never
    // sees a request (?).
    if (a.sync_cmos) {
        const cited_field c = adc(i, ad9234::SYNC_CMOS, 1, 0);
        return why(l.cgs_why, ex, {c}, "ADC %d: SYNCINB a CMOS input (%s) on the receiver's LVDS SYNC~: no request",
                   i, cite_bit(c).s);
    }
    l.cgs_ok = true;
}

}  // namespace

void clock_plan_compute(const clock_inputs &in, clock_plan &p, bool explain)
{
    // Clears flags, frequencies and reasons alike. The steps rely on it: they set ok only on
    // success, and a text left from an earlier run would block the new reason.
    std::memset(&p, 0, sizeof p);
    plan_inputs(in, p);
    plan_pll1(in.lmk, p, explain);
    plan_pll2(in.lmk, p, explain);
    plan_distribution(in, p);
    for (int i = 0; i < 2; ++i) {
        // Has to precede plan_adc_clock, which reads this HMC835's ok flag, output and reason.
        plan_hmc(in, p, i, explain);
        plan_adc_clock(in, p, i, explain);
    }
    for (int i = 0; i < 2; ++i)
        plan_link(in, p, i, explain);
}
