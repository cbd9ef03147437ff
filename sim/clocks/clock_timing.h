// The card's clocks over time: each PLL's lock and its settling, the SYNC
// alignment of the LMK04828 dividers, SYSREF capture and each JESD204 link
// coming up. Computed from the named fields (clock_inputs) and the time; the
// result is published as a clock_view for the models.
#pragma once

#include <cstdint>

#include "clocks/clock_inputs.h"
#include "clocks/clock_plan.h"
#include "clocks/clock_view.h"

// Lock detect asserts after the programmed count of phase-detector cycles
// in the window (LMK04828 PLLx_DLD_CNT, HMC835 reg 0x07 window count),
// counted from the loop's last change and after the VCO calibration a
// frequency write starts.
inline constexpr uint64_t LMK_VCO_CAL_NS    = 1000000;  // PLL2 VCO calibration after a PLL2_N write (?)
inline constexpr uint64_t HMC835_AUTOCAL_NS = 100000;   // HMC835 VCO autocal after a frequency write (?)
inline constexpr uint64_t LINK_UP_NS        = 20000;    // CGS and ILAS once the LMFCs align
// A lane at a rate the receiver cannot follow: the CDR makes about one bad
// character (disparity or not in the 8b/10b table) in two (?).
inline constexpr double   LANE_ERRORS_PER_CHARACTER = 0.5;

// Clock-tree scenarios a bench can set (tanager-simctl scenario ...).
inline constexpr uint32_t NEVER_PLL1 = 1, NEVER_PLL2 = 2, NEVER_HMC = 4;
struct clock_scenario {
    uint32_t pll_never_lock;  // NEVER_* flags
    uint32_t lmk_one_ld;      // 1: only RB_PLL1_LD reports lock, 2: only RB_PLL2_LD
    uint32_t link_never[2];   // per JESD204 core
    uint32_t link_reruns[2];  // SYSREF sequences a core needs after leaving reset
};

// One PLL's lock: the settle timer restarts when its fields or its inputs
// change.
struct lock_timer {
    uint64_t cfg_sig;
    uint64_t in_sig;
    uint64_t cal_sig;      // what starts a VCO calibration
    uint64_t since_ns;     // the count restarted then ...
    uint64_t cal_done_ns;  // ... the calibration ends then ...
    uint64_t lock_at_ns;   // ... and lock detect asserts then
    uint32_t locked;
    uint32_t pad;
};

struct link_state {
    uint32_t sysref_latched;      // a SYSREF has aligned both LMFCs since the core left reset
    uint32_t ready;               // every condition met, link coming up
    uint32_t up;
    uint32_t syncs_out_of_reset;  // SYNC pulses since the core left reset
    uint64_t ready_ns;            // when the link started CGS and ILAS
    uint32_t waiting;             // every condition but the settling clocks met ...
    uint32_t rx_in_reset;         // the receiver core is in reset
    uint64_t waiting_ns;          // ... since then
    // Character errors the receiver's lanes count (each lane alike), since
    // its reset: err_base at err_from_ns, growing by err_per_ns since then.
    uint64_t err_base;
    uint64_t err_from_ns;
    double   err_per_ns;
};

struct clock_timing_state {
    lock_timer pll1, pll2, hmc[2];
    uint64_t   group_sig[CLK_GROUPS];
    uint32_t   group_aligned[CLK_GROUPS];  // divider reset by a SYNC since configured
    uint32_t   sysref_aligned;
    uint64_t   sysref_sig;
    link_state link[2];
    uint32_t   pll_losses[2];              // PLL1, PLL2 losses of lock (falling edges of lock detect)
    uint32_t   sync_pulses;                // since power-on (for tests)
    uint32_t   pad;
};

void clock_timing_power_on(clock_timing_state &s);
// Brings locks, alignment and links up to now; plan receives the plan of in.
void clock_timing_update(clock_timing_state &s, const clock_inputs &in, const clock_scenario &sc,
                         uint64_t now_ns, clock_plan &plan);
// A rising edge of the LMK04828 SYNC line.
void clock_timing_sync_pulse(clock_timing_state &s, const clock_inputs &in, const clock_scenario &sc,
                             uint64_t now_ns);
// What the models see of it.
void clock_timing_view(const clock_timing_state &s, const clock_plan &plan, const clock_scenario &sc,
                       uint64_t now_ns, clock_view &view);

// Whether the dividers link i needs have been aligned by a SYNC since they
// were configured (for the status report).
bool clock_timing_aligned(const clock_timing_state &s, const clock_plan &plan, const clock_inputs &in, int i);
