// The status view of the clock tree: frequency plan, each lock and link, and
// why one is down, as one record of facts (clock_status) that the text view
// and the JSON view of tanager-simctl both print.
#pragma once

#include <cstdio>

#include "clocks/clock_inputs.h"
#include "clocks/clock_plan.h"
#include "clocks/clock_timing.h"

inline constexpr int STATUS_TEXT = 2 * REASON_LEN;

// A PLL: "locked", "settling", "not locked", "powered down" or "off", and why.
struct status_pll {
    const char *state;
    char        why[STATUS_TEXT];  // empty when there is nothing to say
    double      pfd_hz, vco_hz, out_hz;
    int         ref_input;         // PLL1: the CLKin it locks to (-1 none)
};

// One clock output of the LMK04828 that the card uses.
struct status_output {
    const char *name;   // "DCLKout0", ..., "OSCout"
    const char *use;
    double      hz;     // 0: off
    const char *why;    // why it is off, or null
};

inline constexpr int STATUS_OUTPUTS = 5;  // DCLKout0, 2, 4, 6, OSCout

struct status_adc {
    const char *mode;   // "normal", "standby", "powered down"
    double      fs_hz;  // 0: no sample clock
    const char *clock_from;
    double      lane_bps, lmfc_hz;
    char        why[STATUS_TEXT];  // no sample clock, or a sample rate it cannot take
};

struct status_link {
    bool        up;
    bool        garbled;
    char        why[STATUS_TEXT];  // why it is down (empty when up)
    bool        config_pending;    // configuration changed since the core left reset
};

struct clock_status {
    double        clkin_hz[2], oscin_hz;
    const char   *lmk;             // "running", "powered down (0x002 POWERDOWN)", "held in reset ..."
    status_pll    pll1, pll2;
    double        dist_hz;
    const char   *dist_from;
    status_output out[STATUS_OUTPUTS];
    double        sysref_hz;
    bool          sysref_running, sysref_aligned;
    status_pll    hmc[2];
    status_adc    adc[2];
    status_link   link[2];
};

void clock_status_of(const clock_timing_state &s, const clock_inputs &in, const clock_scenario &sc,
                     clock_status &st);
// The text view: one labelled line per fact.
void clock_report(const clock_status &st, FILE *out);
void clock_report(const clock_timing_state &s, const clock_inputs &in, const clock_scenario &sc, FILE *out);
