// The status view of the clock tree: frequency plan, each lock and link, and
// why one is down, as one record of facts (clock_status: the plan and what
// the timing adds to it) that the text view and the JSON view of
// tanager-simctl both print.
#pragma once

#include <cstdio>

#include "chips/clock_inputs.h"
#include "chips/clock_plan.h"
#include "clocks/clock_timing.h"

inline constexpr int STATUS_TEXT = 2 * REASON_LEN;

// A PLL: "locked", "settling", "not locked", "powered down" or "off", and why.
struct status_pll {
    const char *state;
    char        why[STATUS_TEXT];  // empty when there is nothing to say
};

// One clock output of the LMK04828 that the card uses.
struct status_output {
    const char *name;   // "DCLKout0", ..., "OSCout"
    const char *use;
    const char *why;    // why it is off, or null
};

inline constexpr int STATUS_OUTPUTS = 5;  // DCLKout0, 2, 4, 6, OSCout

struct status_adc {
    const char *mode;   // "normal", "standby", "powered down"
    char        why[STATUS_TEXT];  // no sample clock, or a sample rate it cannot take
};

struct status_link {
    bool        up;
    bool        garbled;
    char        why[STATUS_TEXT];  // why it is down (empty when up)
    bool        config_pending;    // configuration changed since the core left reset
};

struct clock_status {
    clock_plan    plan;            // the frequencies, and where each clock comes from
    const char   *lmk;             // "running", "powered down (0x002 POWERDOWN)", "held in reset ..."
    status_pll    pll1, pll2;
    const char   *dist_from;
    status_output out[STATUS_OUTPUTS];
    bool          sysref_aligned;
    status_pll    hmc[2];
    status_adc    adc[2];
    status_link   link[2];
};

// Output k's frequency (out[k]; 0: off).
inline double status_output_hz(const clock_status &st, int k)
{
    return k < STATUS_OUTPUTS - 1 ? st.plan.dclk_hz[k] : st.plan.oscout_hz;
}

void clock_status_of(const clock_timing_state &s, const clock_inputs &in, const clock_scenario &sc,
                     clock_status &st);
// The text view: one labelled line per fact.
void clock_report(const clock_status &st, FILE *out);
void clock_report(const clock_timing_state &s, const clock_inputs &in, const clock_scenario &sc, FILE *out);
