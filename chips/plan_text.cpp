// The frequency plan's lines: each row's frequencies from the plan, in the
// view's words, after the view's label.

#include "chips/plan_text.h"

#include <cstdarg>
#include <cstdio>

#include "chips/freq_text.h"

namespace {

// A growing line: snprintf at its end, cut at its size.
struct text {
    char  *s;
    // n is the length written so far and the place where the next add() starts; it stays below len
    // for a buffer that is not empty.
    size_t len, n = 0;
    void add(const char *f, ...) __attribute__((format(printf, 2, 3)));
};

// Appends formatted text and keeps the buffer terminated. Text that does not fit is cut, and later
// calls then add nothing.
void text::add(const char *f, ...)
{
    if (n >= len)
        return;
    va_list ap;
    va_start(ap, f);
    int k = std::vsnprintf(s + n, len - n, f, ap);
    va_end(ap);
    // vsnprintf returns the length it wanted, not what it wrote. With len 10, n 7 and k 5 the sum
    // 12 is too large, so n stops at 9, on the terminator.
    if (k > 0)
        n = n + static_cast<size_t>(k) < len ? n + static_cast<size_t>(k) : len - 1;
}

// A frequency in the view's words for nothing: "off" or "0 MHz".
freq_mhz hz_text(const plan_words &w, double hz) { return w.zero_off ? clock_mhz(hz) : mhz_of(hz); }

void pll_phrase(const clock_plan &p, const plan_words &w, const plan_row &r, text &t)
{
    bool pll1 = r.kind == ROW_PLL1, hmc = r.kind == ROW_HMC;
    // ROW_PLL2 is the fallback; r.index is used only for the HMC835 rows.
    const pll_plan &q = pll1 ? p.pll1 : hmc ? p.hmc[r.index] : p.pll2;
    if (pll1 && w.pfd_from && p.clkin_sel < 0)
        return;  // no reference input: nothing to say of its phase detector
    // Empty until something has been said, so a view that leaves out the reference does not start
    // with a comma.
    const char *sep = "";
    if (w.ref != nullptr) {
        t.add("%s%s", w.ref, hz_text(w, q.ref_hz).s);
        sep = ", ";
    }
    if (w.pfd != nullptr) {
        t.add("%s%s%s", sep, w.pfd, hz_text(w, q.pfd_hz).s);
        if (pll1 && w.pfd_from)
            t.add(" from CLKin%d", p.clkin_sel);
        sep = ", ";
    }
    if (!pll1 && w.vco != nullptr)
        t.add("%s%s%s", sep, w.vco, hz_text(w, q.vco_hz).s);
    if (hmc && w.out != nullptr)
        t.add(", %s%s", w.out, hz_text(w, p.hmc_out_hz[r.index]).s);
}

void lanes_phrase(const link_plan &l, const plan_words &w, text &t)
{
    if (l.lane_bps > 0)
        t.add("lane rate %g Gbps", l.lane_bps / 1e9);
    else
        t.add("lane rate %s", w.zero_off ? "none" : "0 Gbps");
    t.add(", LMFC %s", hz_text(w, l.lmfc_hz).s);
}

void adc_clock_phrase(const clock_plan &p, const plan_words &w, int i, text &t)
{
    const link_plan &l = p.link[i];
    // Without a sample clock the source and lane figures are left out as well; unless zero_off is
    // set, the phrase stays empty.
    if (l.fs_hz <= 0) {
        if (w.zero_off)
            t.add("off");
        return;
    }
    if (w.fs_msps)
        t.add("%g MSPS", l.fs_hz / 1e6);
    else
        t.add("%s", mhz_of(l.fs_hz).s);
    t.add(" from %s", adc_clock_source(p, i));
    if (w.lanes_on_clock) {
        t.add(", ");
        lanes_phrase(l, w, t);
    }
}

// The row's frequencies from the plan.
void phrase(const clock_plan &p, const plan_words &w, const plan_row &r, text &t)
{
    switch (r.kind) {
    case ROW_HEADING:
    case ROW_NOTE: break;
    case ROW_INPUTS:
        t.add("CLKin0 %s, CLKin1 %s, OSCin %s", hz_text(w, p.clkin_hz[0]).s, hz_text(w, p.clkin_hz[1]).s,
              hz_text(w, p.oscin_hz).s);
        break;
    case ROW_PLL1:
    case ROW_PLL2:
    case ROW_HMC: pll_phrase(p, w, r, t); break;
    // This row and the other plain clock rows call clock_mhz directly, so zero_off does not change
    // them.
    case ROW_DIST: t.add("%s", clock_mhz(p.dist_hz).s); break;
    case ROW_DCLK: t.add("%s", clock_mhz(p.dclk_hz[r.index]).s); break;
    case ROW_SDCLK: t.add("%s", clock_mhz(p.sdclk_hz[r.index]).s); break;
    case ROW_SYSREF: t.add("%s", clock_mhz(p.sysref_hz).s); break;
    case ROW_OSCOUT: t.add("%s", clock_mhz(p.oscout_hz).s); break;
    case ROW_HMC_OUT: t.add("%s", clock_mhz(p.hmc_out_hz[r.index]).s); break;
    case ROW_ADC_CLOCK: adc_clock_phrase(p, w, r.index, t); break;
    case ROW_LANES: lanes_phrase(p.link[r.index], w, t); break;
    }
}

}  // namespace

// i must be 0 or 1. The strings are static, so the caller may keep the pointer.
const char *adc_clock_source(const clock_plan &p, int i)
{
    static const char *const from_hmc[2]  = {"HMC835 0", "HMC835 1"};
    static const char *const from_dclk[2] = {"DCLKout4", "DCLKout6"};
    return p.adc_clk_from_hmc[i] ? from_hmc[i] : from_dclk[i];
}

void plan_render(const clock_plan &p, const plan_view &v, plan_put_fn put, void *sink)
{
    // Reused for every row, so put must finish with the text or copy it before returning.
    char line[2 * PLAN_LINE_LEN];  // indent, label and body
    for (int k = 0; k < v.n_rows; ++k) {
        const plan_row &r = v.rows[k];
        text t{line, sizeof line};
        // Headings skip the note callback, so they cannot be suppressed, and their label must not
        // be null.
        if (r.kind == ROW_HEADING) {
            t.add("%s\n", r.label);
            put(sink, line);
            continue;
        }
        // Starts empty because a ROW_NOTE adds nothing, and the note must still receive a valid
        // string.
        char freq[PLAN_LINE_LEN / 2] = "";
        text f{freq, sizeof freq};
        phrase(p, v.words, r, f);
        char body[PLAN_LINE_LEN];
        // Called before anything is written to the line, so a refused row leaves no output. On
        // true, body must hold a terminated string without a newline, which is added below.
        if (!v.note(v.ctx, r, freq, body, sizeof body))
            continue;
        t.add("%s", v.words.indent);
        // Pads short labels to the width but does not cut long ones: with width 8, "PLL1" is
        // followed by four spaces of padding and one separator.
        if (r.label != nullptr)
            t.add("%-*s ", v.words.width, r.label);
        t.add("%s\n", body);
        put(sink, line);
    }
}
