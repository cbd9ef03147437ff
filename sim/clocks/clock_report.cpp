// The status view: what the plan says and why a lock or link is down.

#include "clocks/clock_report.h"

#include <cstring>

#include "clocks/freq_text.h"

namespace {

// A reason as a line labelled label shows it: without a leading "label: ",
// which the label already says.
const char *unprefixed(const char *why, const char *label)
{
    size_t n = std::strlen(label);
    if (std::strncmp(why, label, n) == 0 && why[n] == ':' && why[n + 1] == ' ')
        return why + n + 2;
    return why;
}

void copy(char (&dst)[STATUS_TEXT], const char *src) { std::snprintf(dst, sizeof dst, "%s", src); }

void pll_status(status_pll &st, const lock_timer &t, const pll_plan &q, bool never, const char *hidden,
                const char *label, const char *chip_off)
{
    st.pfd_hz = q.pfd_hz;
    st.vco_hz = q.vco_hz;
    st.why[0] = '\0';
    if (chip_off != nullptr) {
        st.state = "off";
        copy(st.why, chip_off);
    } else if (!q.powered) {
        st.state = "powered down";
        const char *w = unprefixed(q.why, label);
        copy(st.why, std::strncmp(w, "powered down ", 13) == 0 ? w + 13 : w);  // not twice
    } else if (t.locked && hidden != nullptr) {
        st.state = "locked";
        std::snprintf(st.why, sizeof st.why, "readback %s shows no lock (scenario)", hidden);
    } else if (t.locked) {
        st.state = "locked";
    } else if (!q.ok) {
        st.state = "not locked";
        copy(st.why, unprefixed(q.why, label));
    } else if (never) {
        st.state = "not locked";
        copy(st.why, "scenario: never locks");
    } else {
        st.state = "settling";
    }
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
    else if (!lp.sysref_ok)
        std::snprintf(buf, len, "%s", lp.sysref_why);
    else if (!lp.cgs_ok)
        std::snprintf(buf, len, "%s", lp.cgs_why);
    else if (lp.subclass1 && !l.sysref_latched && !clock_timing_aligned(s, p, in, i))
        std::snprintf(buf, len, "LMK04828 dividers not aligned by a SYNC since they were configured");
    else if (lp.subclass1 && !l.sysref_latched)
        std::snprintf(buf, len, "no SYSREF has aligned the LMFCs (SYSREF_MUX %u, not continuous)",
                      static_cast<unsigned>(in.lmk.sysref_mux));
    else if (sc.link_never[i])
        std::snprintf(buf, len, "scenario: core %d never links", i);
    else if (l.syncs_out_of_reset < sc.link_reruns[i])
        std::snprintf(buf, len, "scenario: needs %u SYSREF re-runs, %u so far", sc.link_reruns[i].get(),
                      l.syncs_out_of_reset.get());
    else
        std::snprintf(buf, len, "coming up (CGS, ILAS)");
}

const char *adc_mode(const clock_inputs &in, int i)
{
    const ad9234_fields &a = in.adc[i];
    if ((in.board.adc_pdwn[i] && a.pdwn_pin_enabled) || a.chan_mode[0] >= 2 || a.chan_mode[1] >= 2)
        return "powered down";
    if (a.chan_mode[0] == 1 || a.chan_mode[1] == 1)
        return "standby";
    return "normal";
}

void print_pll(FILE *out, const char *label, const status_pll &q, const char *detail)
{
    std::fprintf(out, "%-13s %s", label, q.state);
    if (q.why[0] != '\0')
        std::fprintf(out, std::strcmp(q.state, "locked") == 0 ? ", but %s" : q.why[0] == '(' ? " %s" : ": %s", q.why);
    if (detail[0] != '\0' && q.pfd_hz > 0 && std::strcmp(q.state, "powered down") != 0 &&
        std::strcmp(q.state, "off") != 0)
        std::fprintf(out, " (%s)", detail);
    std::fputc('\n', out);
}

}  // namespace

void clock_status_of(const clock_timing_state &s, const clock_inputs &in, const clock_scenario &sc,
                     clock_status &st)
{
    clock_plan p;
    clock_plan_compute(in, p, true);
    st = clock_status{};
    st.clkin_hz[0] = p.clkin_hz[0];
    st.clkin_hz[1] = p.clkin_hz[1];
    st.oscin_hz    = p.oscin_hz;
    st.lmk = in.board.lmk_reset ? "held in reset (GPIO LMK04828_RST)"
             : in.lmk.powerdown ? "powered down (0x002 POWERDOWN)"
                                : "running";
    const char *lmk_off = in.board.lmk_reset ? "LMK04828 held in reset (GPIO LMK04828_RST)"
                          : in.lmk.powerdown ? "LMK04828 powered down (0x002 POWERDOWN)"
                                             : nullptr;
    pll_status(st.pll1, s.pll1, p.pll1, sc.pll_never_lock & NEVER_PLL1, sc.lmk_one_ld == 2 ? "0x182" : nullptr,
               "PLL1", lmk_off);
    st.pll1.ref_input = p.clkin_sel;
    pll_status(st.pll2, s.pll2, p.pll2, sc.pll_never_lock & NEVER_PLL2, sc.lmk_one_ld == 1 ? "0x183" : nullptr,
               "PLL2", lmk_off);
    static const char *const mux_name[4] = {"VCO0", "VCO1", "CLKin1", "none"};
    st.dist_hz   = p.dist_hz;
    st.dist_from = mux_name[p.vco_mux & 3];
    const status_output outs[STATUS_OUTPUTS] = {
        {"DCLKout0", "JESD204 core clock", p.dclk_hz[0], nullptr},
        {"DCLKout2", "to the FPGA", p.dclk_hz[1], nullptr},
        {"DCLKout4", "ADC 0 clock", p.dclk_hz[2], nullptr},
        {"DCLKout6", "ADC 1 clock", p.dclk_hz[3], nullptr},
        {"OSCout", "HMC835 reference", p.oscout_hz, nullptr},
    };
    for (int k = 0; k < STATUS_OUTPUTS; ++k) {
        st.out[k] = outs[k];
        if (k < 4 && p.held[k])
            st.out[k].why = "held by the SYNC pin";
    }
    st.sysref_hz      = p.sysref_hz;
    st.sysref_running = p.sysref_running;
    st.sysref_aligned = s.sysref_aligned && s.group_aligned[0];
    for (int i = 0; i < 2; ++i) {
        char label[16];
        std::snprintf(label, sizeof label, "HMC835 %d", i);
        pll_status(st.hmc[i], s.hmc[i], p.hmc[i], sc.pll_never_lock & NEVER_HMC, nullptr, label,
                   p.hmc[i].powered ? nullptr : unprefixed(p.hmc[i].why, label));
        st.hmc[i].out_hz = p.hmc_out_hz[i];

        status_adc &a     = st.adc[i];
        const link_plan &l = p.link[i];
        std::snprintf(label, sizeof label, "ADC %d", i);
        a.mode       = adc_mode(in, i);
        a.fs_hz      = l.fs_hz;
        a.clock_from = p.adc_clk_from_hmc[i] ? (i ? "HMC835 1" : "HMC835 0") : (i ? "DCLKout6" : "DCLKout4");
        a.lane_bps   = l.lane_bps;
        a.lmfc_hz    = l.lmfc_hz;
        if (l.fs_hz <= 0)
            copy(a.why, unprefixed(p.adc_why[i], label));
        else if (l.fs_too_high)
            std::snprintf(a.why, sizeof a.why, "sample rate %g MSPS above the %g MSPS of its grade", l.fs_hz / 1e6,
                          l.fs_max_hz / 1e6);

        status_link &k = st.link[i];
        k.up      = s.link[i].up != 0;
        k.garbled = k.up && l.garbled;
        if (!k.up)
            link_reason(s, in, sc, p, i, k.why, sizeof k.why);
        // The core runs with what it took when it left reset (Xilinx JESD204 v7).
        k.config_pending = std::memcmp(&in.rx[i], &in.rx_reset[i].written, sizeof in.rx[i]) != 0 &&
                           !in.rx_reset[i].in_reset;
    }
}

void clock_report(const clock_status &st, FILE *out)
{
    char detail[STATUS_TEXT];
    std::fprintf(out, "%-13s CLKin0 %s, CLKin1 %s, OSCin %s\n", "inputs", mhz_of(st.clkin_hz[0]).s,
                 mhz_of(st.clkin_hz[1]).s, mhz_of(st.oscin_hz).s);
    std::fprintf(out, "%-13s %s\n", "LMK04828", st.lmk);
    if (st.pll1.ref_input >= 0)
        std::snprintf(detail, sizeof detail, "PFD %s from CLKin%d", mhz_of(st.pll1.pfd_hz).s, st.pll1.ref_input);
    else
        detail[0] = '\0';
    print_pll(out, "PLL1", st.pll1, detail);
    std::snprintf(detail, sizeof detail, "PFD %s, VCO %s", mhz_of(st.pll2.pfd_hz).s, mhz_of(st.pll2.vco_hz).s);
    print_pll(out, "PLL2", st.pll2, detail);
    if (st.dist_hz > 0)
        std::fprintf(out, "%-13s %s from %s\n", "distribution", mhz_of(st.dist_hz).s, st.dist_from);
    else
        std::fprintf(out, "%-13s off (from %s)\n", "distribution", st.dist_from);
    for (const status_output &o : st.out) {
        if (o.hz > 0)
            std::fprintf(out, "%-13s %s (%s)\n", o.name, mhz_of(o.hz).s, o.use);
        else if (o.why != nullptr)
            std::fprintf(out, "%-13s off, %s (%s)\n", o.name, o.why, o.use);
        else
            std::fprintf(out, "%-13s off (%s)\n", o.name, o.use);
    }
    if (st.sysref_hz > 0)
        std::fprintf(out, "%-13s %s, %s, dividers %s\n", "SYSREF", mhz_of(st.sysref_hz).s,
                     st.sysref_running ? "continuous" : "not running", st.sysref_aligned ? "aligned" : "not aligned");
    else
        std::fprintf(out, "%-13s off, dividers %s\n", "SYSREF", st.sysref_aligned ? "aligned" : "not aligned");
    for (int i = 0; i < 2; ++i) {
        char label[16];
        std::snprintf(label, sizeof label, "HMC835 %d", i);
        const status_pll &h = st.hmc[i];
        std::snprintf(detail, sizeof detail, "PFD %s, VCO %s, out %s", mhz_of(h.pfd_hz).s, mhz_of(h.vco_hz).s,
                      mhz_of(h.out_hz).s);
        print_pll(out, label, h, detail);
    }
    for (int i = 0; i < 2; ++i) {
        char label[16];
        std::snprintf(label, sizeof label, "ADC %d", i);
        const status_adc &a = st.adc[i];
        const char *mode = std::strcmp(a.mode, "normal") == 0 ? "" : a.mode;
        if (a.fs_hz <= 0)
            std::fprintf(out, "%-13s %s%sno sample clock: %s\n", label, mode, *mode ? ", " : "", a.why);
        else if (a.why[0] != '\0')
            std::fprintf(out, "%-13s %s%s%s (from %s)\n", label, mode, *mode ? ", " : "", a.why, a.clock_from);
        else
            std::fprintf(out, "%-13s %s%s%g MSPS from %s, lane rate %g Gbps, LMFC %s\n", label, mode,
                         *mode ? ", " : "", a.fs_hz / 1e6, a.clock_from, a.lane_bps / 1e9, mhz_of(a.lmfc_hz).s);
    }
    for (int i = 0; i < 2; ++i) {
        char label[16];
        std::snprintf(label, sizeof label, "link %d", i);
        const status_link &k = st.link[i];
        if (k.up)
            std::fprintf(out, "%-13s up%s\n", label, k.garbled ? " (scrambling differs: garbage samples)" : "");
        else
            std::fprintf(out, "%-13s down: %s\n", label, k.why);
        if (k.config_pending) {
            std::snprintf(label, sizeof label, "core %d", i);
            std::fprintf(out, "%-13s configuration registers changed since it left reset: "
                              "they take effect at its next reset\n", label);
        }
    }
}

void clock_report(const clock_timing_state &s, const clock_inputs &in, const clock_scenario &sc, FILE *out)
{
    clock_status st;
    clock_status_of(s, in, sc, st);
    clock_report(st, out);
}
