// The frequency plan's lines, as the card's status view and the analyser's
// dump explanation both print them. One renderer walks a view's rows in
// order, says each row's frequencies from the plan in the view's words and
// lays out its label; the view's note adds what only it knows (lock state
// and timing in the status view; what the registers program and the chips
// report in the dump explanation) and writes the lines of its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "chips/clock_plan.h"

enum plan_row_kind : uint8_t {
    ROW_HEADING,    // the view's own line, without indent or label
    ROW_NOTE,       // the view's own line, with indent and label
    ROW_INPUTS,     // CLKin0, CLKin1, OSCin
    ROW_PLL1,
    ROW_PLL2,
    ROW_DIST,       // the distribution path
    ROW_DCLK,       // index: the clock group
    ROW_SDCLK,      // index: the clock group
    ROW_SYSREF,
    ROW_OSCOUT,
    ROW_HMC,        // index: the HMC835
    ROW_HMC_OUT,    // index: the HMC835
    ROW_ADC_CLOCK,  // index: the ADC: its sample clock and where it comes from
    ROW_LANES,      // index: the ADC: lane rate and LMFC
};

struct plan_row {
    plan_row_kind kind;
    int           index;
    const char   *label;  // null: none
};

// How a view says frequencies. Null words are not said.
struct plan_words {
    const char *indent;
    int         width;         // labels padded to it
    bool        zero_off;      // 0 Hz is "off" (else "0 MHz")
    const char *ref, *pfd, *vco, *out;  // a PLL's: "reference ", "PFD ", ...
    bool        pfd_from;      // PLL1's phase detector " from CLKin0"; nothing without an input
    bool        fs_msps;       // the sample clock as "1000 MSPS" (else "1000 MHz")
    bool        lanes_on_clock;  // the sample clock's phrase goes on to ", lane rate ..."
};

// What the view adds to a row whose frequencies read freq (empty for the
// view's own rows): the line's text after the label, into body. False: the
// row has no line this time.
using plan_note_fn = bool (*)(const void *ctx, const plan_row &row, const char *freq, char *body, size_t len);
// One finished line, newline included.
using plan_put_fn = void (*)(void *sink, const char *line);

struct plan_view {
    const plan_words &words;
    const plan_row   *rows;
    int               n_rows;
    plan_note_fn      note;
    const void       *ctx;
};

inline constexpr int PLAN_LINE_LEN = 512;

// Where ADC i's sample clock comes from: "HMC835 0", "DCLKout4", ...
const char *adc_clock_source(const clock_plan &p, int i);

void plan_render(const clock_plan &p, const plan_view &v, plan_put_fn put, void *sink);
