// The status view: what the plan says and why a lock or link is down.

#include "clocks/clock_report.h"

#include <cstring>

#include "chips/plan_text.h"

namespace {

// The clock outputs the card uses: DCLKout 0, 2, 4, 6 (clock groups 0-3), OSCout.
constexpr status_output OUTPUTS[STATUS_OUTPUTS] = {
    {"DCLKout0", "JESD204 core clock", nullptr},
    {"DCLKout2", "to the FPGA", nullptr},
    {"DCLKout4", "ADC 0 clock", nullptr},
    {"DCLKout6", "ADC 1 clock", nullptr},
    {"OSCout", "HMC835 reference", nullptr},
};

// A reason as a line labelled label shows it: without a leading "label: ",
// which the label already says.
const char *unprefixed(const char *why, const char *label)
{
    size_t n = std::strlen(label);
    // The label must be followed by a colon and a space: under "PLL1", "PLL1: x" becomes "x",
    // while "PLL10: x" stays whole. A match proves that why has at least n characters, so why[n]
    // is at worst the terminator, which ends the test before why[n + 1] is read. The result points
    // into why.
    if (std::strncmp(why, label, n) == 0 && why[n] == ':' && why[n + 1] == ' ')
        return why + n + 2;
    return why;
}

// Taking the array by reference keeps its size known here; longer text is cut to STATUS_TEXT - 1
// characters and still terminated.
void copy(char (&dst)[STATUS_TEXT], const char *src) { std::snprintf(dst, sizeof dst, "%s", src); }

// Tests the causes from the outside in: chip off, PLL powered down, locked, plan that cannot lock,
// scenario. What remains is a PLL that can lock and only needs time. hidden names the readback
// register whose lock bit the scenario suppresses, or is null; label serves only to shorten the
// reason.
void pll_status(status_pll &st, const lock_timer &t, const pll_plan &q, bool never, const char *hidden,
                const char *label, const char *chip_off)
{
    st.why[0] = '\0';
    if (chip_off != nullptr) {
        st.state = "off";
        copy(st.why, chip_off);
    } else if (!q.powered) {
        st.state = "powered down";
        const char *w = unprefixed(q.why.text, label);
        // With "powered down (x)" from the plan, only "(x)" is kept; pll_note then joins it to the
        // state with a space because it starts with a parenthesis.
        copy(st.why, std::strncmp(w, "powered down ", 13) == 0 ? w + 13 : w);  // not twice
    } else if (t.locked && hidden != nullptr) {
        st.state = "locked";
        std::snprintf(st.why, sizeof st.why, "readback %s shows no lock (scenario)", hidden);
    } else if (t.locked) {
        st.state = "locked";
    } else if (!q.ok) {
        st.state = "not locked";
        copy(st.why, unprefixed(q.why.text, label));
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
    // The first condition that holds is the only one reported, so the order matters: clocks and
    // alignment come before the SYSREF capture because update_links cannot latch a SYSREF without
    // them. The capture tests apply only to subclass 1 links. Reaching the last branch means
    // nothing blocks the link and it is waiting out its start-up time.
    if (!lp.ok)
        std::snprintf(buf, len, "%s", lp.why.text);
    else if (in.rx_reset[i].gpio_reset)
        std::snprintf(buf, len, "core %d held in reset by GPIO JESD204_RESET (0x%X)", i, in.gpio_jesd_reset);
    else if (in.rx_reset[i].own_reset)
        std::snprintf(buf, len, "core %d in reset (0x004)", i);
    else if (p.dist_from_vco && !s.pll2.locked)
        std::snprintf(buf, len, "no core clock: LMK04828 PLL2 not locked");
    else if (p.adc_clk_from_hmc[i] && !s.hmc[i].locked)
        std::snprintf(buf, len, "no sample clock: HMC835 %d not locked", i);
    else if (!lp.sysref_ok)
        std::snprintf(buf, len, "%s", lp.sysref_why.text);
    else if (!lp.cgs_ok)
        std::snprintf(buf, len, "%s", lp.cgs_why.text);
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
    // One channel is enough to set the mode of the whole ADC, and the deeper state wins: modes {0,
    // 1} give standby, {1, 2} give powered down. The power-down pin counts only while the chip has
    // it enabled.
    if ((in.board.adc_pdwn[i] && a.pdwn_pin_enabled) || a.chan_mode[0] >= 2 || a.chan_mode[1] >= 2)
        return "powered down";
    if (a.chan_mode[0] == 1 || a.chan_mode[1] == 1)
        return "standby";
    return "normal";
}

}  // namespace

// Reads the timing state without advancing it, while the plan is computed afresh from in. Call
// clock_timing_update with the same inputs first, or the locks and links shown may be older than
// the frequencies beside them.
void clock_status_of(const clock_timing_state &s, const clock_inputs &in, const clock_scenario &sc,
                     clock_status &st)
{
    // The steps below set some reasons only when they apply, so the others must start out null or
    // empty.
    st = clock_status{};
    clock_plan &p = st.plan;
    clock_plan_compute(in, p, true);
    st.lmk = in.board.lmk_reset ? "held in reset (GPIO LMK04828_RST)"
             : in.lmk.powerdown ? "powered down (0x002 POWERDOWN)"
                                : "running";
    // Stays null while the chip runs. Otherwise both PLLs are reported as off with this text,
    // whatever their own registers say.
    const char *lmk_off = in.board.lmk_reset ? "LMK04828 held in reset (GPIO LMK04828_RST)"
                          : in.lmk.powerdown ? "LMK04828 powered down (0x002 POWERDOWN)"
                                             : nullptr;
    // The scenario value names the PLL that still reports lock, so the hidden register is the
    // other one's: 2 hides PLL1's 0x182 and 1 hides PLL2's 0x183, as in clock_timing_view.
    pll_status(st.pll1, s.pll1, p.pll1, sc.pll_never_lock & NEVER_PLL1, sc.lmk_one_ld == 2 ? "0x182" : nullptr,
               "PLL1", lmk_off);
    pll_status(st.pll2, s.pll2, p.pll2, sc.pll_never_lock & NEVER_PLL2, sc.lmk_one_ld == 1 ? "0x183" : nullptr,
               "PLL2", lmk_off);
    static const char *const mux_name[4] = {"VCO0", "VCO1", "CLKin1", "none"};
    st.dist_from = mux_name[p.vco_mux & 3];
    for (int k = 0; k < STATUS_OUTPUTS; ++k) {
        st.out[k] = OUTPUTS[k];
        // The index test keeps OSCout, entry 4, out of held, which is looked up by clock group.
        if (k < 4 && p.held[k])
            st.out[k].why = "held by the SYNC pin";
    }
    // Covers the SYSREF divider and the core clock's group 0 only. A link whose ADC clock is
    // divided in group 2 or 3 can still be down for want of a SYNC while this is true.
    st.sysref_aligned = s.sysref_aligned && s.group_aligned[0];
    for (int i = 0; i < 2; ++i) {
        char label[16];
        std::snprintf(label, sizeof label, "HMC835 %d", i);
        // An unpowered HMC835 passes its plan reason as chip_off, so it shows as "off" and not as
        // "powered down". label is a reused local buffer, which is fine because pll_status only
        // compares with it and copies the text.
        pll_status(st.hmc[i], s.hmc[i], p.hmc[i], sc.pll_never_lock & NEVER_HMC, nullptr, label,
                   p.hmc[i].powered ? nullptr : unprefixed(p.hmc[i].why.text, label));

        status_adc &a     = st.adc[i];
        const link_plan &l = p.link[i];
        std::snprintf(label, sizeof label, "ADC %d", i);
        a.mode = adc_mode(in, i);
        // a.why has two meanings, no clock at all or a clock that is too fast; status_note_of
        // tells them apart by testing fs_hz again.
        if (l.fs_hz <= 0)
            copy(a.why, unprefixed(p.adc_why[i].text, label));
        else if (l.fs_too_high)
            std::snprintf(a.why, sizeof a.why, "sample rate %g MSPS above the %g MSPS of its grade", l.fs_hz / 1e6,
                          l.fs_max_hz / 1e6);

        status_link &k = st.link[i];
        k.up      = s.link[i].up != 0;
        // The plan can find a scrambling mismatch on a link that is down, so the flag is limited
        // to links that deliver samples.
        k.garbled = k.up && l.garbled;
        if (!k.up)
            link_reason(s, in, sc, p, i, k.why, sizeof k.why);
        // The core runs with what it took when it left reset (Xilinx JESD204 v7).
        k.config_pending = std::memcmp(&in.rx[i], &in.rx_reset[i].written, sizeof in.rx[i]) != 0 &&
                           !in.rx_reset[i].in_reset;
    }
}

namespace {

// The view's own lines.
enum status_note : int { NOTE_LMK, NOTE_LINK0, NOTE_LINK1, NOTE_CORE0, NOTE_CORE1 };

// For ROW_DCLK the index is the clock group and also the entry in OUTPUTS and in st.out, so index
// 2 is DCLKout4. For ROW_NOTE it is a status_note value, which link_note decodes.
constexpr plan_row STATUS_ROWS[] = {
    {ROW_INPUTS, 0, "inputs"},
    {ROW_NOTE, NOTE_LMK, "LMK04828"},
    {ROW_PLL1, 0, "PLL1"},
    {ROW_PLL2, 0, "PLL2"},
    {ROW_DIST, 0, "distribution"},
    {ROW_DCLK, 0, OUTPUTS[0].name},
    {ROW_DCLK, 1, OUTPUTS[1].name},
    {ROW_DCLK, 2, OUTPUTS[2].name},
    {ROW_DCLK, 3, OUTPUTS[3].name},
    {ROW_OSCOUT, 0, OUTPUTS[4].name},
    {ROW_SYSREF, 0, "SYSREF"},
    {ROW_HMC, 0, "HMC835 0"},
    {ROW_HMC, 1, "HMC835 1"},
    {ROW_ADC_CLOCK, 0, "ADC 0"},
    {ROW_ADC_CLOCK, 1, "ADC 1"},
    {ROW_NOTE, NOTE_LINK0, "link 0"},
    {ROW_NOTE, NOTE_CORE0, "core 0"},
    {ROW_NOTE, NOTE_LINK1, "link 1"},
    {ROW_NOTE, NOTE_CORE1, "core 1"},
};

constexpr plan_words STATUS_WORDS = {
    .indent = "", .width = 13, .zero_off = false, .ref = nullptr, .pfd = "PFD ", .vco = "VCO ", .out = "out ",
    .pfd_from = true, .fs_msps = true, .lanes_on_clock = true,
};

// A PLL's state, why, then its frequencies while it runs.
void pll_note(const status_pll &q, const pll_plan &p, const char *freq, char *body, size_t len)
{
    // Picks the joint by what follows: "not locked: x", "locked, but x", "powered down (x)".
    const char *how = q.why[0] == '\0'                      ? ""
                      : std::strcmp(q.state, "locked") == 0 ? ", but "
                      : q.why[0] == '('                     ? " "
                                                            : ": ";
    // A PLL that is settling or not locked still shows its planned frequencies; one that is off or
    // powered down does not, even if the plan has a phase-detector rate.
    bool runs = freq[0] != '\0' && p.pfd_hz > 0 && std::strcmp(q.state, "powered down") != 0 &&
                std::strcmp(q.state, "off") != 0;
    std::snprintf(body, len, "%s%s%s%s%s%s", q.state, how, q.why, runs ? " (" : "", runs ? freq : "", runs ? ")" : "");
}

bool link_note(const clock_status &st, int id, char *body, size_t len)
{
    bool core = id == NOTE_CORE0 || id == NOTE_CORE1;
    // The comparison serves as the index: true picks link 1, false link 0.
    const status_link &k = st.link[id == NOTE_LINK1 || id == NOTE_CORE1];
    if (core) {
        std::snprintf(body, len, "configuration registers changed since it left reset: "
                                 "they take effect at its next reset");
        // The body is written either way; the return value alone says whether the note applies.
        // This is the one case here that can return false.
        return k.config_pending;
    }
    if (k.up)
        std::snprintf(body, len, "up%s", k.garbled ? " (scrambling differs: garbage samples)" : "");
    else
        std::snprintf(body, len, "down: %s", k.why);
    return true;
}

bool status_note_of(const void *ctx, const plan_row &r, const char *freq, char *body, size_t len)
{
    // ctx is the record that clock_report passes as &st, so the cast holds only for that caller's
    // type.
    const clock_status &st = *static_cast<const clock_status *>(ctx);
    const clock_plan &p    = st.plan;
    switch (r.kind) {
    case ROW_NOTE:
        if (r.index == NOTE_LMK) {
            std::snprintf(body, len, "%s", st.lmk);
            return true;
        }
        return link_note(st, r.index, body, len);
    case ROW_PLL1: pll_note(st.pll1, p.pll1, freq, body, len); return true;
    case ROW_PLL2: pll_note(st.pll2, p.pll2, freq, body, len); return true;
    case ROW_HMC: pll_note(st.hmc[r.index], p.hmc[r.index], freq, body, len); return true;
    case ROW_DIST:
        // Both formats take the same two arguments in the same order; only the parentheses around
        // the source differ when there is no frequency.
        std::snprintf(body, len, p.dist_hz > 0 ? "%s from %s" : "%s (from %s)", freq, st.dist_from);
        return true;
    case ROW_DCLK:
    case ROW_OSCOUT: {
        int k                  = r.kind == ROW_OSCOUT ? STATUS_OUTPUTS - 1 : r.index;
        const status_output &o = st.out[k];
        // The SYNC pin is named only when the output really has no frequency.
        bool held              = status_output_hz(st, k) <= 0 && o.why != nullptr;
        std::snprintf(body, len, "%s%s%s (%s)", freq, held ? ", " : "", held ? o.why : "", o.use);
        return true;
    }
    case ROW_SYSREF:
        // Without a SYSREF frequency the running state is left out, but the divider alignment is
        // still shown.
        std::snprintf(body, len, "%s%s, dividers %s", freq,
                      p.sysref_hz <= 0 ? "" : p.sysref_running ? ", continuous" : ", not running",
                      st.sysref_aligned ? "aligned" : "not aligned");
        return true;
    case ROW_ADC_CLOCK: {
        const status_adc &a = st.adc[r.index];
        // Normal mode is left unsaid, and the separator goes with it: a standby ADC without a
        // clock reads "standby, no sample clock: ...".
        const char *mode    = std::strcmp(a.mode, "normal") == 0 ? "" : a.mode;
        const char *sep     = *mode ? ", " : "";
        if (p.link[r.index].fs_hz <= 0)
            std::snprintf(body, len, "%s%sno sample clock: %s", mode, sep, a.why);
        else if (a.why[0] != '\0')
            std::snprintf(body, len, "%s%s%s (from %s)", mode, sep, a.why, adc_clock_source(p, r.index));
        else
            std::snprintf(body, len, "%s%s%s", mode, sep, freq);
        return true;
    }
    default: std::snprintf(body, len, "%s", freq); return true;
    }
}

// sink must be the FILE pointer given to plan_render. fputs adds no newline, so each line has to
// bring its own.
void put_file(void *sink, const char *line) { std::fputs(line, static_cast<FILE *>(sink)); }

}  // namespace

void clock_report(const clock_status &st, FILE *out)
{
    // The row count follows the table, so a new row needs no change here. st is passed by address
    // and must outlive the call.
    plan_render(st.plan, {STATUS_WORDS, STATUS_ROWS, sizeof STATUS_ROWS / sizeof STATUS_ROWS[0], status_note_of, &st},
                put_file, out);
}

void clock_report(const clock_timing_state &s, const clock_inputs &in, const clock_scenario &sc, FILE *out)
{
    clock_status st;
    clock_status_of(s, in, sc, st);
    clock_report(st, out);
}
