// The card's clocks over time: each PLL's lock and its settling, the SYNC
// alignment of the LMK04828 dividers, SYSREF capture and each JESD204 link
// coming up. Computed from the named fields (clock_inputs) and the time; the
// result is published as a clock_view for the models.
#pragma once

#include <cstdint>

#include "chips/le.h"

#include "chips/clock_inputs.h"
#include "chips/clock_plan.h"
#include "clocks/clock_view.h"

// Lock detect asserts after the programmed count of phase-detector cycles
// in the window (LMK04828 PLLx_DLD_CNT, HMC835 reg 0x07 window count),
// counted from the loop's last change and after the VCO calibration a
// frequency write starts.
inline constexpr uint64_t LMK_VCO_CAL_NS    = 1000000;  // PLL2 VCO calibration after a PLL2_N write (?)
inline constexpr uint64_t HMC835_AUTOCAL_NS = 100000;   // HMC835 VCO autocal after a frequency write (?)
inline constexpr uint64_t LINK_UP_NS        = 20000;    // CGS and ILAS once the LMFCs align
// PLL1 acquires before its lock-detect count can start: the card's loop
// filter settles in PLL1_ACQUIRE_NS at a 10 MHz phase detector and 450 uA
// (?). The loop's natural frequency goes as the square root of the
// phase detector rate times the charge-pump current (its N is the VCXO over
// that rate), and the settling time as its inverse.
inline constexpr uint64_t PLL1_ACQUIRE_NS   = 100000;
inline constexpr double   PLL1_ACQUIRE_PFD_HZ = 10.0e6;
inline constexpr double   PLL1_ACQUIRE_CP_UA  = 450.0;
// A lane at a rate the receiver cannot follow: the CDR makes about one bad
// character (disparity or not in the 8b/10b table) in two (?).
inline constexpr double   LANE_ERRORS_PER_CHARACTER = 0.5;

// Clock-tree scenarios a bench can set (tanager-simctl scenario ...).
inline constexpr uint32_t NEVER_PLL1 = 1, NEVER_PLL2 = 2, NEVER_HMC = 4;
struct clock_scenario {
    le32     pll_never_lock;  // NEVER_* flags
    le32     lmk_one_ld;      // 1: only RB_PLL1_LD reports lock, 2: only RB_PLL2_LD
    le32     link_never[2];   // per JESD204 core
    le32     link_reruns[2];  // SYSREF sequences a core needs after leaving reset
};
// Whether a loaded scenario is one a bench can set: known flags and choices,
// at most a million reruns.
bool clock_scenario_in_range(const clock_scenario &k);

// One PLL's lock: the settle timer restarts when its fields or its inputs
// change.
struct lock_timer {
    le64     cfg_sig;
    le64     in_sig;
    le64     cal_sig;      // what starts a VCO calibration
    le64     since_ns;     // the count restarted then ...
    le64     cal_done_ns;  // ... the calibration ends then ...
    le64     lock_at_ns;   // ... and lock detect asserts then
    le32     locked;
    le32     pad;
};

struct link_state {
    le32     sysref_latched;      // a SYSREF has aligned both LMFCs since the core left reset
    le32     ready;               // every condition met, link coming up
    le32     up;
    le32     syncs_out_of_reset;  // SYNC pulses since the core left reset
    le64     ready_ns;            // when the link started CGS and ILAS
    le32     waiting;             // every condition but the settling clocks met ...
    le32     rx_in_reset;         // the receiver core is in reset
    le64     waiting_ns;          // ... since then
    // Character errors the receiver's lanes count (each lane alike), since
    // its reset: err_base at err_from_ns, growing by err_per_ns since then.
    le64     err_base;
    le64     err_from_ns;
    lef64    err_per_ns;
};

struct clock_timing_state {
    lock_timer pll1, pll2, hmc[2];
    le64       group_sig[CLK_GROUPS];
    le32       group_aligned[CLK_GROUPS];  // divider reset by a SYNC since configured
    le32       sysref_aligned;
    le64       sysref_sig;
    link_state link[2];
    le32       pll_losses[2];              // PLL1, PLL2 losses of lock (falling edges of lock detect)
    le32       sync_pulses;                // since power-on (for tests)
    le32       pad;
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
