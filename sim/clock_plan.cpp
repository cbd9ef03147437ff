// The frequency plan, field by field from the registers (LMK04828, HMC835
// and AD9234 datasheets; Xilinx JESD204 v7 receiver).

#include "clock_plan.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "card.h"

namespace {

// ---- LMK04828 fields --------------------------------------------------------
constexpr uint32_t LMK_VCO_MUX      = 0x138;  // [6:5] VCO_MUX [4] OSCout_MUX [3:0] OSCout_FMT
constexpr uint32_t LMK_SYSREF_SRC   = 0x139;  // [1:0] SYSREF_MUX
constexpr uint32_t LMK_SYSREF_DIV_H = 0x13A;  // [4:0]
constexpr uint32_t LMK_SYSREF_DIV_L = 0x13B;
constexpr uint32_t LMK_PD           = 0x140;  // power-down bits
constexpr uint8_t    PD_PLL1        = 0x80;
constexpr uint8_t    PD_VCO_LDO     = 0x40;
constexpr uint8_t    PD_VCO         = 0x20;
constexpr uint8_t    PD_OSCIN       = 0x10;
constexpr uint8_t    PD_SYSREF_GBL  = 0x08;
constexpr uint8_t    PD_SYSREF      = 0x04;
constexpr uint8_t    PD_SYSREF_DDLY = 0x02;
constexpr uint32_t LMK_SYNC         = 0x143;  // [5] SYNC_POL [4] SYNC_EN [1:0] SYNC_MODE
constexpr uint32_t LMK_CLKIN_EN     = 0x146;  // [5:3] CLKin2..0_EN
constexpr uint32_t LMK_CLKIN_SEL    = 0x147;  // [6:4] CLKin_SEL_MODE [3:2] CLKin1_OUT_MUX
constexpr uint32_t LMK_CLKIN0_R     = 0x153;  // R of CLKin n at 0x153 + 2n, 14 bits
constexpr uint32_t LMK_PLL1_N       = 0x159;  // 14 bits
constexpr uint32_t LMK_PLL2_R       = 0x160;  // 12 bits
constexpr uint32_t LMK_PLL2_P       = 0x162;  // [7:5] P [0] doubler
constexpr uint32_t LMK_PLL2_N       = 0x166;  // 18 bits over 0x166-0x168
constexpr uint32_t LMK_PLL2_PD      = 0x173;  // [6] PLL2_PRE_PD [5] PLL2_PD

// Both limits are inclusive; the name only goes into the reason text when a frequency falls
// outside.
struct vco_range {
    double lo_hz, hi_hz;
    const char *name;
};
// Indexed directly by VCO_MUX, so the order must stay 0 then 1; larger mux values have to be
// turned away before the lookup.
constexpr vco_range lmk_vco[2] = {
    {2370.0e6, 2630.0e6, "VCO0"},
    {2920.0e6, 3080.0e6, "VCO1"},
};

// ---- HMC835 fields ----------------------------------------------------------
constexpr uint32_t HMC_ENABLE  = 0x01;  // [1] SPI chip enable [0] ... taken from SPI
constexpr uint32_t HMC_REFDIV  = 0x02;  // [13:0]
constexpr uint32_t HMC_N_INT   = 0x03;  // [18:0]
constexpr uint32_t HMC_N_FRAC  = 0x04;  // [23:0]
constexpr uint32_t HMC_OUT_DIV = 0x16;  // [5:0] 0 mute, 1 fundamental, even 2-62
constexpr double   HMC_PFD_MAX_HZ = 100.0e6;
constexpr double   HMC_VCO_LO_HZ  = 2050.0e6;
constexpr double   HMC_VCO_HI_HZ  = 4100.0e6;
constexpr uint32_t HMC_N_MIN      = 16;  // integer mode

// ---- GPIO outputs -----------------------------------------------------------
constexpr uint32_t GPIO_VCXO_EN    = 0x004;
constexpr uint32_t GPIO_LMK_RST    = 0x040;
constexpr uint32_t GPIO_ADC_PDWN   = 0x020;
constexpr uint32_t GPIO_HMC835_CE  = 0x054;

// ---- Receiver fields --------------------------------------------------------
constexpr uint32_t RX_ILA        = 0x008;
constexpr uint32_t RX_SCRAMBLING = 0x00C;
constexpr uint32_t RX_TEST_MODES = 0x018;
constexpr uint32_t RX_F          = 0x020;
constexpr uint32_t RX_K          = 0x024;
constexpr uint32_t RX_LANES      = 0x028;
constexpr uint32_t RX_SUBCLASS   = 0x02C;

uint8_t lmk(const card_state &c, uint32_t a) { return c.lmk.reg[a]; }
// Offsets are in bytes while the register array holds 32-bit words, so 0x054 lands on element 21.
uint32_t gpio(const card_state &c, uint32_t off) { return c.gpio.reg[off / 4]; }

// The tolerance is relative to the larger value. Two zeros agree, so callers rule out absent
// clocks before comparing.
bool agree(double a, double b) { return std::fabs(a - b) <= FREQ_TOL * std::fmax(std::fabs(a), std::fabs(b)); }

// True when x is a whole multiple of y.
bool whole_multiple(double x, double y)
{
    // An absent clock is a multiple of nothing; this also keeps the division below away from zero.
    if (x <= 0 || y <= 0)
        return false;
    double r = x / y;
    // The first test rejects a y faster than x, such as a ratio of 0.5. The second allows an error
    // that grows with the ratio, which keeps the tolerance relative.
    return r >= 1.0 - FREQ_TOL && std::fabs(r - std::round(r)) <= FREQ_TOL * r;
}

void why(char *buf, bool explain, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
void why(char *buf, bool explain, const char *fmt, ...)
{
    // An empty buffer means no reason yet, so the plan has to be zeroed before the first call. The
    // function returns void, which lets the planners write "return why(...)" to record the cause
    // and leave in one step; with explain off only the leaving happens.
    if (!explain || buf[0] != '\0')
        return;  // the first reason found is the one that counts
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, REASON_LEN, fmt, ap);
    va_end(ap);
}

double mhz(double hz) { return hz / 1.0e6; }

// FNV-1a over the eight bytes of v, lowest first. The result depends on the order of the calls, so
// two signatures compare only when built from the same register list.
uint64_t fnv(uint64_t h, uint64_t v)
{
    for (int i = 0; i < 8; ++i) {
        h ^= (v >> (8 * i)) & 0xFF;
        h *= 0x100000001B3ULL;
    }
    return h;
}
constexpr uint64_t FNV_SEED = 0xCBF29CE484222325ULL;

uint64_t lmk_regs_signature(const card_state &c, const uint32_t *regs, int n)
{
    uint64_t h = FNV_SEED;
    // Address and value are packed into one word, 0x140 holding 0x80 giving 0x14080, so the same
    // value in two different registers hashes differently.
    for (int i = 0; i < n; ++i)
        h = fnv(h, static_cast<uint64_t>(regs[i]) << 8 | lmk(c, regs[i]));
    return h;
}

// The low six bits of the first register are the high part: 0x01 followed by 0x2C gives 300.
uint32_t lmk14(const card_state &c, uint32_t hi) { return (lmk(c, hi) & 0x3Fu) << 8 | lmk(c, hi + 1); }

// ---- LMK04828 -----------------------------------------------------------------

void plan_inputs(const card_state &c, clock_plan &p)
{
    p.clkin_hz[0] = c.bench.ref_fpga_present ? REF_10M_HZ : 0.0;
    // CLKin1 has two possible sources, and the external clock takes precedence over the
    // front-panel reference when both are present.
    p.clkin_hz[1] = c.bench.ext_clk_present ? EXT_CLK_HZ : c.bench.ref_fp_present ? REF_10M_HZ : 0.0;
    p.clkin_hz[2] = 0.0;  // not connected
    // The oscillator needs its enable line high and the OSCin buffer powered. Losing it stops both
    // PLLs, and through OSCout the HMC835 references too.
    bool oscin_on = (gpio(c, GPIO_VCXO_EN) & 1) != 0 && (lmk(c, LMK_PD) & PD_OSCIN) == 0;
    p.oscin_hz = oscin_on ? VCXO_HZ : 0.0;
    p.lmk_in_reset = (gpio(c, GPIO_LMK_RST) & 1) != 0;
}

// Checks run from the most basic cause to the most specific, and the first failure ends the
// function with ok still false. Fields set before that point stay in the plan, so a PLL that is
// not ok can still show its reference or phase-detector frequency.
void plan_pll1(const card_state &c, clock_plan &p, bool ex)
{
    pll_plan &q = p.pll1;
    // This reflects the power-down bit alone; a chip held in reset can still count as powered
    // here.
    q.powered = (lmk(c, LMK_PD) & PD_PLL1) == 0;
    int mode = (lmk(c, LMK_CLKIN_SEL) >> 4) & 7;
    p.clkin_sel = mode <= 2 ? mode : -1;  // manual modes; pin and auto modes are not wired
    if (!q.powered)
        return why(q.why, ex, "PLL1: powered down (0x140 PLL1_PD)");
    if (p.lmk_in_reset)
        return why(q.why, ex, "PLL1: LMK04828 held in reset (GPIO LMK04828_RST)");
    if (p.clkin_sel < 0)
        return why(q.why, ex, "PLL1: CLKin_SEL_MODE %d selects no input", mode);
    int n = p.clkin_sel;
    // The enable bits start at bit 3, so inputs 0, 1 and 2 test 0x08, 0x10 and 0x20.
    if ((lmk(c, LMK_CLKIN_EN) & (0x08 << n)) == 0)
        return why(q.why, ex, "PLL1: CLKin%d selected but not enabled (0x146)", n);
    q.ref_hz = p.clkin_hz[n];
    if (q.ref_hz <= 0)
        return why(q.why, ex, "PLL1: no signal on CLKin%d", n);
    // Each input has its own two-register divider: 0x153 for CLKin0, 0x155 for CLKin1, 0x157 for
    // CLKin2.
    uint32_t r  = lmk14(c, LMK_CLKIN0_R + 2 * static_cast<uint32_t>(n));
    uint32_t nn = lmk14(c, LMK_PLL1_N);
    if (r == 0 || nn == 0)
        return why(q.why, ex, "PLL1: divider of 0 (CLKin%d_R %u, PLL1_N %u)", n, r, nn);
    if (p.oscin_hz <= 0)
        return why(q.why, ex, "PLL1: no VCXO on OSCin (VCXO_EN or OSCin_PD)");
    q.pfd_hz = q.ref_hz / r;
    q.vco_hz = p.oscin_hz;
    // Lock needs both phase-detector inputs at the same rate. A 10 MHz reference with R 1 would
    // need N 10 against a 100 MHz oscillator; N 12 would give 8.33 MHz and fail.
    double fb = p.oscin_hz / nn;
    if (!agree(q.pfd_hz, fb))
        return why(q.why, ex, "PLL1: CLKin%d %g MHz / R %u = %g MHz differs from VCXO %g MHz / N %u = %g MHz",
                   n, mhz(q.ref_hz), r, mhz(q.pfd_hz), mhz(p.oscin_hz), nn, mhz(fb));
    q.ok = true;
}

void plan_pll2(const card_state &c, clock_plan &p, bool ex)
{
    pll_plan &q = p.pll2;
    uint8_t pd  = lmk(c, LMK_PD);
    q.powered = (lmk(c, LMK_PLL2_PD) & 0x60) == 0 && (pd & (PD_VCO | PD_VCO_LDO)) == 0;
    // Stored ahead of the early exits because plan_distribution and plan_adc_clock read it even
    // when PLL2 is down.
    p.vco_mux = (lmk(c, LMK_VCO_MUX) >> 5) & 3;
    if ((lmk(c, LMK_PLL2_PD) & 0x60) != 0)
        return why(q.why, ex, "PLL2: powered down (0x173 PLL2_PD/PLL2_PRE_PD)");
    if ((pd & (PD_VCO | PD_VCO_LDO)) != 0)
        return why(q.why, ex, "PLL2: VCO powered down (0x140 VCO_PD/VCO_LDO_PD)");
    if (p.lmk_in_reset)
        return why(q.why, ex, "PLL2: LMK04828 held in reset (GPIO LMK04828_RST)");
    if (p.oscin_hz <= 0)
        return why(q.why, ex, "PLL2: no VCXO on OSCin (VCXO_EN or OSCin_PD)");
    uint32_t r = (lmk(c, LMK_PLL2_R) & 0x0Fu) << 8 | lmk(c, LMK_PLL2_R + 1);
    uint32_t praw = lmk(c, LMK_PLL2_P) >> 5;
    // Codes 0 and 1 are special: 0 divides by 8 and 1 by 2, while 2 to 7 stand for themselves.
    uint32_t pdiv = praw == 0 ? 8 : praw <= 2 ? 2 : praw;
    bool dbl = (lmk(c, LMK_PLL2_P) & 1) != 0;
    uint32_t n = (lmk(c, LMK_PLL2_N) & 0x03u) << 16 | lmk(c, LMK_PLL2_N + 1) << 8 | lmk(c, LMK_PLL2_N + 2);
    if (r == 0 || n == 0)
        return why(q.why, ex, "PLL2: divider of 0 (PLL2_R %u, PLL2_N %u)", r, n);
    q.ref_hz = p.oscin_hz * (dbl ? 2 : 1);
    q.pfd_hz = q.ref_hz / r;
    // The prescaler and N both multiply the phase-detector rate: 100 MHz with P 2 and N 15 gives
    // 3000 MHz, within VCO1's range. The value is stored before the limit checks, so a rejected
    // frequency stays visible in the plan.
    q.vco_hz = q.pfd_hz * pdiv * n;
    if (q.pfd_hz > 155.0e6)
        return why(q.why, ex, "PLL2: phase detector %g MHz above 155 MHz", mhz(q.pfd_hz));
    if (p.vco_mux > 1)
        return why(q.why, ex, "PLL2: VCO_MUX %d selects no VCO", p.vco_mux);
    // The check above leaves only 0 or 1, the two entries of the table.
    const vco_range &v = lmk_vco[p.vco_mux];
    if (q.vco_hz < v.lo_hz || q.vco_hz > v.hi_hz)
        return why(q.why, ex, "PLL2: VCO %g MHz outside %s %g-%g MHz", mhz(q.vco_hz), v.name,
                   mhz(v.lo_hz), mhz(v.hi_hz));
    q.ok = true;
}

void plan_distribution(const card_state &c, clock_plan &p)
{
    if (p.lmk_in_reset)
        return;  // no distribution, no SYSREF, no OSCout: every output stays off
    // The source is marked as the VCO even if PLL2 is not ok; the frequency is then 0 and the
    // outputs derived from it are dead.
    if (p.vco_mux <= 1) {
        p.dist_from_vco = true;
        p.dist_hz = p.pll2.ok ? p.pll2.vco_hz : 0.0;
    } else if (p.vco_mux == 2) {
        // Mux value 2 takes CLKin1 directly, which needs its output mux at 0 and its enable bit
        // set. Mux value 3 matches neither branch and leaves the frequency at 0.
        bool fin = ((lmk(c, LMK_CLKIN_SEL) >> 2) & 3) == 0 && (lmk(c, LMK_CLKIN_EN) & 0x10) != 0;
        p.dist_hz = fin ? p.clkin_hz[1] : 0.0;
    }
    for (int k = 0; k < CLK_GROUPS; ++k) {
        // Each group owns eight registers. Group k drives DCLKout 2k and SDCLKout 2k+1, so group 2
        // starts at 0x110 and feeds outputs 4 and 5.
        uint32_t g = 0x100 + 8 * static_cast<uint32_t>(k);
        bool group_on = (lmk(c, g + 6) & 0x08) == 0;       // CLKoutX_Y_PD
        uint32_t div  = lmk(c, g) & 0x1F;
        if (div == 0)
            div = 32;
        uint32_t mux  = lmk(c, g + 3) & 3;                  // 2: bypass
        double dclk   = mux == 2 ? p.dist_hz : p.dist_hz / div;
        bool dclk_on  = group_on && (lmk(c, g + 7) & 0x07) != 0;
        p.dclk_hz[k]  = dclk_on ? dclk : 0.0;
        p.sdclk_sysref[k] = (lmk(c, g + 4) & 0x20) != 0;    // SDCLKout_MUX
        bool sd_on    = group_on && (lmk(c, g + 6) & 0x01) == 0 && (lmk(c, g + 7) & 0x70) != 0;
        // The SYSREF rate is not known yet, so -1 marks the outputs waiting for it; no real
        // frequency is negative. The loop after the SYSREF divider must replace every mark, or
        // later checks would see a negative clock.
        p.sdclk_hz[k] = sd_on ? (p.sdclk_sysref[k] ? -1.0 : dclk) : 0.0;  // SYSREF filled below
    }
    // Thirteen bits over two registers: 0x01 and 0x80 give 384, which turns 3000 MHz into 7.8125
    // MHz.
    uint32_t sdiv = (lmk(c, LMK_SYSREF_DIV_H) & 0x1Fu) << 8 | lmk(c, LMK_SYSREF_DIV_L);
    uint8_t pd = lmk(c, LMK_PD);
    bool sysref_powered = (pd & (PD_SYSREF_GBL | PD_SYSREF | PD_SYSREF_DDLY)) == 0;
    // Divider values below 8 count as no SYSREF, as does any one of the three power-down bits.
    // This is the divider's rate whatever SYSREF_MUX selects; only sysref_running also requires
    // the mux to be 3.
    p.sysref_hz = (sdiv >= 8 && sysref_powered) ? p.dist_hz / sdiv : 0.0;
    p.sysref_running = p.sysref_hz > 0 && (lmk(c, LMK_SYSREF_SRC) & 3) == 3;
    for (int k = 0; k < CLK_GROUPS; ++k)
        if (p.sdclk_hz[k] < 0)
            p.sdclk_hz[k] = p.sysref_hz;
    uint8_t sync = lmk(c, LMK_SYNC);
    // A SYNC gets through only with SYSREF powered, its mux at 0 or 1, SYNC enabled in mode 1 and
    // the polarity bit clear.
    p.sync_path_ok = sysref_powered && (lmk(c, LMK_SYSREF_SRC) & 3) <= 1 && (sync & 0x10) != 0 &&
                     (sync & 0x03) == 1 && (sync & 0x20) == 0;
    bool oscout = (lmk(c, LMK_VCO_MUX) & 0x10) == 0 && (lmk(c, LMK_VCO_MUX) & 0x0F) != 0;
    p.oscout_hz = oscout ? p.oscin_hz : 0.0;
}

// ---- HMC835 pair ------------------------------------------------------------

void plan_hmc(const card_state &c, clock_plan &p, int i, bool ex)
{
    pll_plan &q = p.hmc[i];
    const uint32_t *reg = c.hmc[i].reg;
    bool ce = (gpio(c, GPIO_HMC835_CE) & 1) != 0;
    // Bit 1 matters only while bit 0 hands the enable to SPI: register values 0, 2 and 3 enable
    // the chip, 1 disables it.
    bool spi_en = (reg[HMC_ENABLE] & 1) == 0 || (reg[HMC_ENABLE] & 2) != 0;
    q.powered = ce && spi_en;
    if (!ce)
        return why(q.why, ex, "HMC835 %d: chip enable HMC835_CE low", i);
    if (!spi_en)
        return why(q.why, ex, "HMC835 %d: disabled by SPI (reg 0x01)", i);
    q.ref_hz = p.oscout_hz;
    if (q.ref_hz <= 0)
        return why(q.why, ex, "HMC835 %d: no reference (LMK04828 OSCout off or no VCXO)", i);
    uint32_t refdiv = reg[HMC_REFDIV] & 0x3FFF;
    uint32_t n      = reg[HMC_N_INT] & 0x7FFFF;
    uint32_t frac   = reg[HMC_N_FRAC] & 0xFFFFFF;
    if (refdiv == 0)
        return why(q.why, ex, "HMC835 %d: REFDIV 0", i);
    q.pfd_hz = q.ref_hz / refdiv;
    // The fraction is in units of 1/2^24. With a 50 MHz phase detector, N 50 and fraction 0x800000
    // multiply by 50.5 and give 2525 MHz.
    q.vco_hz = q.pfd_hz * (n + frac / 16777216.0);
    if (q.pfd_hz > HMC_PFD_MAX_HZ)
        return why(q.why, ex, "HMC835 %d: PFD %g MHz above %g MHz", i, mhz(q.pfd_hz), mhz(HMC_PFD_MAX_HZ));
    if (n < HMC_N_MIN)
        return why(q.why, ex, "HMC835 %d: N %u below %u", i, n, HMC_N_MIN);
    if (q.vco_hz < HMC_VCO_LO_HZ || q.vco_hz > HMC_VCO_HI_HZ)
        return why(q.why, ex, "HMC835 %d: VCO %g MHz outside %g-%g MHz", i, mhz(q.vco_hz),
                   mhz(HMC_VCO_LO_HZ), mhz(HMC_VCO_HI_HZ));
    // ok describes the VCO only. A divider of 0, or an odd one above 1, leaves ok true with an
    // output of 0 Hz, and plan_adc_clock relies on that difference to report a muted output.
    q.ok = true;
    uint32_t div = reg[HMC_OUT_DIV] & 0x3F;
    bool valid = div == 1 || (div >= 2 && div % 2 == 0);
    p.hmc_out_hz[i] = valid ? q.vco_hz / div : 0.0;
}

// ---- AD9234 and the JESD204 links ---------------------------------------------

uint8_t adc(const card_state &c, int i, uint32_t a) { return ad9234_reg(c, i, 0, a); }

void plan_adc_clock(const card_state &c, clock_plan &p, int i, bool ex)
{
    double from_hmc = p.hmc[i].ok ? p.hmc_out_hz[i] : 0.0;
    double from_lmk = p.dclk_hz[2 + i];
    // Two live sources on one clock input are a conflict, not a choice: the ADC clock stays 0, so
    // the link fails later with this reason.
    if (from_hmc > 0 && from_lmk > 0) {
        why(p.adc_why[i], ex, "ADC %d: driven by both HMC835 %d and DCLKout%d", i, i, 4 + 2 * i);
        return;
    }
    p.adc_clk_hz[i] = from_hmc > 0 ? from_hmc : from_lmk;
    p.adc_clk_from_hmc[i] = from_hmc > 0;
    if (p.adc_clk_hz[i] <= 0) {
        // A powered HMC835 is taken as the intended source, so its own fault is reported first;
        // the LMK04828 path is blamed only when that chip is off. Its reason text comes from
        // plan_hmc, which must have run for the same index.
        if (p.hmc[i].powered && p.hmc[i].ok)
            why(p.adc_why[i], ex, "ADC %d: HMC835 %d output muted (reg 0x16 divider %u)", i, i,
                c.hmc[i].reg[HMC_OUT_DIV] & 0x3F);
        else if (p.hmc[i].powered)
            why(p.adc_why[i], ex, "ADC %d: no clock: %s", i, p.hmc[i].why);
        else if (p.lmk_in_reset)
            why(p.adc_why[i], ex, "ADC %d: no sample clock (HMC835 %d off, LMK04828 held in reset)", i, i);
        else if (p.vco_mux == 2 && p.dist_hz <= 0)
            why(p.adc_why[i], ex, "ADC %d: no sample clock (HMC835 %d off, DCLKout%d: no clock from CLKin1)",
                i, i, 4 + 2 * i);
        else
            why(p.adc_why[i], ex, "ADC %d: no sample clock (HMC835 %d off, DCLKout%d off)", i, i, 4 + 2 * i);
    }
}

// The link parameters are worked out before any check, so they are filled in even for a dead link.
// The checks then go from sample clock to power state, lane rate, receiver settings and finally
// SYSREF. rx is the receiver configuration handed in by the caller, not a fresh read of the core's
// registers.
void plan_link(const card_state &c, clock_plan &p, int i, const rx_config &rx, bool ex)
{
    link_plan &l = p.link[i];
    char *w = l.why;
    uint32_t div_code = adc(c, i, 0x10B) & 7;
    l.fs_hz = p.adc_clk_hz[i] / (div_code + 1);
    // L, M and F are stored as powers of two: 0x88 means 4 lanes, 2 converters and 1 octet per
    // frame.
    uint8_t qc = adc(c, i, 0x570);
    l.L  = 1 << ((qc >> 6) & 3);
    l.M  = 1 << ((qc >> 3) & 7);
    l.F  = 1 << (qc & 7);
    l.K  = (adc(c, i, 0x58D) & 0x1F) + 1;
    l.N  = (adc(c, i, 0x58F) & 0x1F) + 1;
    l.Np = (adc(c, i, 0x590) & 0x1F) + 1;
    l.S  = 1;
    // The factor 10/8 is the 8b/10b coding overhead. With M 2, Np 16, L 4 and 1000 MHz, each lane
    // carries 10 Gbps.
    l.lane_bps    = l.M * l.Np * 10.0 / 8.0 * l.fs_hz / l.L;
    l.core_clk_hz = p.dclk_hz[0];
    // One multiframe spans K frames of S samples, so 1000 MHz with K 32 gives 31.25 MHz.
    l.lmfc_hz     = l.fs_hz / l.S / l.K;
    int adc_subclass = adc(c, i, 0x590) >> 5;
    l.subclass1 = adc_subclass == 1;
    // A scrambling mismatch does not fail the link below; it is only flagged here.
    l.garbled = ((adc(c, i, 0x58B) >> 7) & 1) != (rx.scrambling & 1);

    // The earlier reason is passed as an argument rather than as the format, so a percent sign in
    // it would be printed as it stands.
    if (l.fs_hz <= 0)
        return why(w, ex, "%s", p.adc_why[i][0] ? p.adc_why[i] : "ADC: no sample clock");
    uint32_t pdwn = (c.gpio.reg[GPIO_ADC_PDWN / 4] >> i) & 1;
    // The power-down pin counts only while bit 7 of 0x03F is clear and the top two bits of 0x040
    // are 0 or 1; otherwise the GPIO level is ignored.
    bool pin_active = (adc(c, i, 0x03F) & 0x80) == 0 && ((adc(c, i, 0x040) >> 6) & 3) <= 1;
    if (pdwn && pin_active)
        return why(w, ex, "ADC %d: held in power-down by GPIO ADC%d_PDWN", i, i);
    for (int ch = 0; ch < 2; ++ch)
        if ((ad9234_reg(c, i, ch, 0x002) & 3) != 0)
            return why(w, ex, "ADC %d: channel %c not in normal mode (0x002 = %u)", i, 'A' + ch,
                       ad9234_reg(c, i, ch, 0x002) & 3);
    uint8_t lctl = adc(c, i, 0x571);
    if (lctl & 1)
        return why(w, ex, "ADC %d: JESD204B link powered down (0x571 bit 0)", i);
    // The two ranges meet at 6.25 Gbps, and that exact rate belongs to the fast setting.
    bool slow = (adc(c, i, 0x56E) & 0x10) != 0;
    bool rate_ok = slow ? (l.lane_bps >= 3.125e9 && l.lane_bps < 6.25e9)
                        : (l.lane_bps >= 6.25e9 && l.lane_bps <= 12.5e9);
    if (!rate_ok)
        return why(w, ex, "ADC %d: lane rate %g Gbps outside the range 0x56E selects (%s)", i,
                   l.lane_bps / 1e9, slow ? "3.125-6.25 Gbps" : "6.25-12.5 Gbps");
    if (l.core_clk_hz <= 0)
        return why(w, ex, "core %d: no core clock on DCLKout0", i);
    // The core takes four 10-bit characters per lane in each clock, so 10 Gbps needs 250 MHz.
    if (!agree(l.core_clk_hz, l.lane_bps / 40))
        return why(w, ex, "core %d: core clock %g MHz, lane rate %g Gbps needs %g MHz", i,
                   mhz(l.core_clk_hz), l.lane_bps / 1e9, mhz(l.lane_bps / 40));
    if (rx.test_modes != 0)
        return why(w, ex, "core %d: test mode 0x%X set (0x018)", i, rx.test_modes);
    // The receiver holds one bit per lane, so 4 lanes require exactly 0xF; extra lanes fail as
    // well as missing ones.
    if ((rx.lanes & 0xFF) != (1u << l.L) - 1)
        return why(w, ex, "core %d: lanes in use 0x%X, the ADC sends %d lanes", i, rx.lanes, l.L);
    if ((rx.f_minus_1 & 0xFF) + 1 != static_cast<uint32_t>(l.F))
        return why(w, ex, "core %d: F %u, the ADC sends F %d", i, (rx.f_minus_1 & 0xFF) + 1, l.F);
    if ((rx.k_minus_1 & 0x1F) + 1 != static_cast<uint32_t>(l.K))
        return why(w, ex, "core %d: K %u, the ADC sends K %d", i, (rx.k_minus_1 & 0x1F) + 1, l.K);
    // With F 1, K 32 passes, while K 16 gives 16 octets and falls short of the minimum.
    if ((l.F * l.K) % 4 != 0 || l.F * l.K < 17 || l.F * l.K > 1024)
        return why(w, ex, "link %d: F x K = %d not a multiple of 4 in 17-1024", i, l.F * l.K);
    if ((rx.subclass & 3) != static_cast<uint32_t>(adc_subclass))
        return why(w, ex, "link %d: subclass %u at the receiver, %d at the ADC", i, rx.subclass & 3, adc_subclass);
    // Reached only when both ends agree, so this catches a matching pair set to subclass 2 or
    // higher.
    if (adc_subclass > 1)
        return why(w, ex, "link %d: subclass %d not supported", i, adc_subclass);
    uint32_t ilas = (lctl >> 2) & 3;
    if (ilas >= 2)
        return why(w, ex, "ADC %d: ILAS mode %u (0x571) never enters the data phase", i, ilas);
    // The reverse case passes: an ADC sending the sequence to a receiver with ILA support off is
    // accepted.
    if ((rx.ila & 1) && ilas != 1)
        return why(w, ex, "core %d: ILA support on, the ADC sends no ILAS", i);
    if (l.subclass1) {
        if (((adc(c, i, 0x120) >> 1) & 3) == 0)
            return why(w, ex, "ADC %d: SYSREF disabled in subclass 1 (0x120 mode 0)", i);
        if (p.sysref_hz <= 0)
            return why(w, ex, "link %d: no SYSREF (divider, power-down bits or no clock)", i);
        // Both ends need SYSREF, and on an output switched to it rather than to the device clock:
        // group 2 + i feeds the ADC and group 5 + i the core.
        if (!p.sdclk_sysref[2 + i] || p.sdclk_hz[2 + i] <= 0 || !p.sdclk_sysref[5 + i] || p.sdclk_hz[5 + i] <= 0)
            return why(w, ex, "link %d: SYSREF does not reach ADC %d (SDCLKout%d) and core %d (SDCLKout%d)",
                       i, i, 5 + 2 * i, i, 11 + 2 * i);
        // The receiver's multiframe rate comes from its own clock and settings, at four octets per
        // clock: 250 MHz with F 1 and K 32 gives 31.25 MHz. SYSREF must divide both rates evenly,
        // so 7.8125 MHz fits four times.
        double rx_lmfc = l.core_clk_hz * 4 / ((rx.f_minus_1 & 0xFF) + 1) / ((rx.k_minus_1 & 0x1F) + 1);
        if (!whole_multiple(l.lmfc_hz, p.sysref_hz) || !whole_multiple(rx_lmfc, p.sysref_hz))
            return why(w, ex, "link %d: SYSREF %g MHz is not a whole multiple of the LMFC %g MHz period",
                       i, mhz(p.sysref_hz), mhz(l.lmfc_hz));
    }
    l.ok = true;
}

}  // namespace

rx_config rx_config_now(const card_state &c, int core)
{
    // Values are kept raw, with F and K still one less than their meaning. They are filled in by
    // position, so the order here must follow the members of rx_config.
    const uint32_t *r = c.jesd[core].reg;
    return rx_config{r[RX_ILA / 4], r[RX_SCRAMBLING / 4], r[RX_TEST_MODES / 4], r[RX_F / 4],
                     r[RX_K / 4],   r[RX_LANES / 4],      r[RX_SUBCLASS / 4]};
}

void clock_plan_compute(const card_state &card, clock_plan &p, bool explain)
{
    // Zeroing gives every early return its meaning: ok false, frequencies 0 and reasons empty. The
    // stages below then run in dependency order, inputs before PLLs, PLL2 before distribution, and
    // distribution before the HMC835s that use OSCout. p must remain plain data for this to be
    // valid.
    std::memset(&p, 0, sizeof p);
    plan_inputs(card, p);
    plan_pll1(card, p, explain);
    plan_pll2(card, p, explain);
    plan_distribution(card, p);
    for (int i = 0; i < 2; ++i) {
        plan_hmc(card, p, i, explain);
        plan_adc_clock(card, p, i, explain);
    }
    for (int i = 0; i < 2; ++i)
        plan_link(card, p, i, card.clocks.rx_run[i], explain);
}

uint64_t lmk_pll1_signature(const card_state &c)
{
    // The R dividers of all three inputs are included, so changing that of an unselected input
    // also changes the signature. Only registers are hashed, not the GPIO lines or which inputs
    // are present.
    static constexpr uint32_t regs[] = {0x140, 0x146, 0x147, 0x153, 0x154, 0x155,
                                        0x156, 0x157, 0x158, 0x159, 0x15A};
    return lmk_regs_signature(c, regs, sizeof regs / sizeof regs[0]);
}

uint64_t lmk_pll2_signature(const card_state &c)
{
    static constexpr uint32_t regs[] = {0x138, 0x140, 0x160, 0x161, 0x162,
                                        0x166, 0x167, 0x168, 0x173};
    return lmk_regs_signature(c, regs, sizeof regs / sizeof regs[0]);
}

uint64_t lmk_group_signature(const card_state &c, int k)
{
    uint32_t g = 0x100 + 8 * static_cast<uint32_t>(k);
    // Covers the group's divider, its output mux and the VCO selection; the power-down and format
    // bits are left out, so switching an output on or off does not change the signature.
    const uint32_t regs[] = {g, g + 3, 0x138};
    return lmk_regs_signature(c, regs, 3);
}

uint64_t lmk_sysref_div_signature(const card_state &c)
{
    static constexpr uint32_t regs[] = {0x13A, 0x13B, 0x138};
    return lmk_regs_signature(c, regs, 3);
}

uint64_t hmc835_signature(const card_state &c, int chip)
{
    uint64_t h = FNV_SEED;
    static constexpr uint32_t regs[] = {HMC_ENABLE, HMC_REFDIV, HMC_N_INT, HMC_N_FRAC};
    for (uint32_t r : regs)
        h = fnv(h, c.hmc[chip].reg[r]);
    // The output divider is not hashed, since it does not affect the VCO frequency. The
    // chip-enable line is, so toggling it changes the signature even with the registers untouched.
    return fnv(h, gpio(c, GPIO_HMC835_CE) & 1);
}
