// The status view: what the plan says and why a lock or link is down.

#include "clocks/clock_report.h"

#include <cstring>

namespace {

double to_mhz(double hz) { return hz / 1.0e6; }

const char *lock_word(const lock_timer &t, const pll_plan &q, bool never, char *buf, size_t len,
                      const char *hidden = nullptr)
{
    if (t.locked && hidden != nullptr) {
        std::snprintf(buf, len, "locked, but readback %s shows no lock (scenario)", hidden);
        return buf;
    }
    if (t.locked)
        return "locked";
    if (!q.ok)
        std::snprintf(buf, len, "not locked: %s", q.why);
    else if (never)
        std::snprintf(buf, len, "not locked: scenario: never locks");
    else
        std::snprintf(buf, len, "settling");
    return buf;
}

void print_clock(FILE *out, const char *name, double hz, const char *use)
{
    if (hz > 0)
        std::fprintf(out, "%-13s %g MHz (%s)\n", name, to_mhz(hz), use);
    else
        std::fprintf(out, "%-13s off (%s)\n", name, use);
}

// Why link i is down, from the conditions that change over time.
void link_reason(const clock_timing_state &s, const clock_inputs &in, const clock_scenario &sc,
                 const clock_plan &p, int i, char *buf, size_t len)
{
    const link_state &l = s.link[i];
    const link_plan &lp = p.link[i];
    if (!lp.ok)
        std::snprintf(buf, len, "%s", lp.why);
    else if (in.rx_reset[i].gpio_reset)
        std::snprintf(buf, len, "core %d held in reset by GPIO JESD204_RESET (0x%X)", i, in.gpio_jesd_reset);
    else if (in.rx_reset[i].own_reset)
        std::snprintf(buf, len, "core %d in reset (0x004)", i);
    else if (p.dist_from_vco && !s.pll2.locked)
        std::snprintf(buf, len, "no core clock: LMK04828 PLL2 not locked");
    else if (p.adc_clk_from_hmc[i] && !s.hmc[i].locked)
        std::snprintf(buf, len, "no sample clock: HMC835 %d not locked", i);
    else if (lp.subclass1 && !l.sysref_latched && !clock_timing_aligned(s, p, in, i))
        std::snprintf(buf, len, "LMK04828 dividers not aligned by a SYNC since they were configured");
    else if (lp.subclass1 && !l.sysref_latched)
        std::snprintf(buf, len, "no SYSREF has aligned the LMFCs (SYSREF_MUX %u, not continuous)",
                      static_cast<unsigned>(in.lmk.sysref_mux));
    else if (sc.link_never[i])
        std::snprintf(buf, len, "scenario: core %d never links", i);
    else if (l.syncs_out_of_reset < sc.link_reruns[i])
        std::snprintf(buf, len, "scenario: needs %u SYSREF re-runs, %u so far", sc.link_reruns[i],
                      l.syncs_out_of_reset);
    else
        std::snprintf(buf, len, "coming up (CGS, ILAS)");
}

}  // namespace

void clock_report(const clock_timing_state &s, const clock_inputs &in, const clock_scenario &sc, FILE *out)
{
    clock_plan p;
    clock_plan_compute(in, p, true);
    char buf[2 * REASON_LEN];

    std::fprintf(out, "%-13s CLKin0 %g MHz, CLKin1 %g MHz, OSCin %g MHz\n", "inputs",
                 to_mhz(p.clkin_hz[0]), to_mhz(p.clkin_hz[1]), to_mhz(p.oscin_hz));
    if (p.pll1.powered && p.clkin_sel >= 0)
        std::fprintf(out, "%-13s %s (PFD %g MHz from CLKin%d)\n", "PLL1",
                     lock_word(s.pll1, p.pll1, sc.pll_never_lock & NEVER_PLL1, buf, sizeof buf,
                               sc.lmk_one_ld == 2 ? "0x182" : nullptr),
                     to_mhz(p.pll1.pfd_hz), p.clkin_sel);
    else if (p.pll1.powered)
        std::fprintf(out, "%-13s %s\n", "PLL1",
                     lock_word(s.pll1, p.pll1, sc.pll_never_lock & NEVER_PLL1, buf, sizeof buf));
    else
        std::fprintf(out, "%-13s powered down\n", "PLL1");
    if (p.pll2.powered)
        std::fprintf(out, "%-13s %s (PFD %g MHz, VCO %g MHz)\n", "PLL2",
                     lock_word(s.pll2, p.pll2, sc.pll_never_lock & NEVER_PLL2, buf, sizeof buf,
                               sc.lmk_one_ld == 1 ? "0x183" : nullptr),
                     to_mhz(p.pll2.pfd_hz), to_mhz(p.pll2.vco_hz));
    else
        std::fprintf(out, "%-13s powered down\n", "PLL2");
    static const char *const mux_name[4] = {"VCO0", "VCO1", "CLKin1", "none"};
    std::fprintf(out, "%-13s %g MHz from %s\n", "distribution", to_mhz(p.dist_hz), mux_name[p.vco_mux]);
    print_clock(out, "DCLKout0", p.dclk_hz[0], "JESD204 core clock");
    print_clock(out, "DCLKout4", p.dclk_hz[2], "ADC 0 clock");
    print_clock(out, "DCLKout6", p.dclk_hz[3], "ADC 1 clock");
    std::fprintf(out, "%-13s %g MHz, %s, dividers %s\n", "SYSREF", to_mhz(p.sysref_hz),
                 p.sysref_running ? "continuous" : "not running",
                 s.sysref_aligned && s.group_aligned[0] ? "aligned" : "not aligned");
    for (int i = 0; i < 2; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "HMC835 %d", i);
        if (p.hmc[i].powered)
            std::fprintf(out, "%-13s %s (PFD %g MHz, VCO %g MHz, out %g MHz)\n", name,
                         lock_word(s.hmc[i], p.hmc[i], sc.pll_never_lock & NEVER_HMC, buf, sizeof buf),
                         to_mhz(p.hmc[i].pfd_hz), to_mhz(p.hmc[i].vco_hz), to_mhz(p.hmc_out_hz[i]));
        else
            std::fprintf(out, "%-13s off (%s)\n", name, p.hmc[i].why);
    }
    for (int i = 0; i < 2; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "ADC %d", i);
        const link_plan &l = p.link[i];
        if (l.fs_hz > 0)
            std::fprintf(out, "%-13s %g MSPS from %s, lane rate %g Gbps, LMFC %g MHz\n", name,
                         l.fs_hz / 1e6, p.adc_clk_from_hmc[i] ? (i ? "HMC835 1" : "HMC835 0")
                                                               : (i ? "DCLKout6" : "DCLKout4"),
                         l.lane_bps / 1e9, to_mhz(l.lmfc_hz));
        else
            std::fprintf(out, "%-13s no sample clock (%s)\n", name, p.adc_why[i]);
    }
    for (int i = 0; i < 2; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "link %d", i);
        if (s.link[i].up) {
            std::fprintf(out, "%-13s up%s\n", name, p.link[i].garbled ? " (scrambling differs: garbage samples)" : "");
        } else {
            link_reason(s, in, sc, p, i, buf, sizeof buf);
            std::fprintf(out, "%-13s down: %s\n", name, buf);
        }
        // The core runs with what it took when it left reset (Xilinx JESD204 v7).
        if (std::memcmp(&in.rx[i], &in.rx_reset[i].written, sizeof in.rx[i]) != 0 && !in.rx_reset[i].in_reset)
            std::fprintf(out, "%-13s core %d configuration registers changed since it left reset: "
                              "they take effect at its next reset\n", "", i);
    }
}
