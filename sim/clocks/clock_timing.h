// The card's clocks over time: each PLL's lock and its settling, the SYNC
// alignment of the LMK04828 dividers, SYSREF capture and each JESD204 link
// coming up. Computed from the named fields (clock_inputs) and the time; the
// result is published as a clock_view for the models.
#pragma once

#include <cstdint>

#include "clocks/clock_inputs.h"
#include "clocks/clock_plan.h"
#include "clocks/clock_view.h"

// Settling times (lower bounds the tool waits out generously).
inline constexpr uint64_t LMK_PLL_SETTLE_NS = 200000;   // after the last PLL-relevant change
inline constexpr uint64_t HMC835_SETTLE_NS  = 2000000;  // VCO autocal and lock
inline constexpr uint64_t LINK_UP_NS        = 20000;    // CGS and ILAS once the LMFCs align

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
    uint64_t since_ns;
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
    uint32_t pad;
    uint64_t waiting_ns;          // ... since then
};

struct clock_timing_state {
    lock_timer pll1, pll2, hmc[2];
    uint64_t   group_sig[CLK_GROUPS];
    uint32_t   group_aligned[CLK_GROUPS];  // divider reset by a SYNC since configured
    uint32_t   sysref_aligned;
    uint64_t   sysref_sig;
    link_state link[2];
    uint32_t   pll_losses[2];              // PLL1, PLL2 lost lock, configuration unchanged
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
