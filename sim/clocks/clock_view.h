// The clock tree as the models see it: lock state, the clocks that run, each
// link. The card computes it from the chips' fields and the timing and
// publishes it before an access; the chips and FPGA cores read it and never
// ask the clock tree themselves.
#pragma once

#include <cstdint>

#include "chips/le.h"

struct clock_view {
    le64     at_ns;           // when it was made
    // LMK04828
    bool     pll1_locked, pll2_locked;
    bool     pll1_ld_shown, pll2_ld_shown;  // the readback bits (a scenario may hide one)
    le32     pll_losses[2];   // PLL1, PLL2 losses of lock, whatever the cause
    lei32    clkin_sel;       // PLL1 reference input, -1 none
    bool     clkin_los[2];    // no signal on CLKin0 / CLKin1
    // HMC835 pair
    bool     hmc_locked;      // both
    bool     hmc_chip_locked[2];
    // AD9234
    bool     adc_clock[2];    // an input clock is detected
    // JESD204 receivers and links
    lef64    core_clock_hz;   // DCLKout0, 0 when it does not run
    struct link_view {
        bool   up;
        bool   sysref_latched;
        bool   garbled;       // scrambling differs at the two ends
        lef64  fs_hz;         // sample rate while up, else 0
        lei32  lanes;
        bool     ilas;          // the lanes carry an ILAS the receiver can take now
        le32     lane_errors;   // character errors each lane has counted since the core's reset
    } link[2];
};
