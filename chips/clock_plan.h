// The card's frequency plan as the programmed registers and the bench inputs
// make it: references, VCXO, LMK04828 PLLs and outputs, HMC835 pair, the
// ADCs' sample clocks and what each JESD204 link needs. The plan is static:
// it says what would lock and link once everything has settled; timing,
// SYNC alignment and lock state are clock_timing's.
//
// Card wiring (as the board routes it):
//   CLKin0   10 MHz from the FPGA          CLKin1  front panel: the 1 GHz clock,
//   OSCin    100 MHz VCXO (GPIO VCXO_EN)           else the 10 MHz reference
//   OSCout   reference of both HMC835      HMC835 i RF out -> ADC i clock
//   DCLKout0 core clock of both JESD204    DCLKout2 to the FPGA, unused by the
//            receivers (one global clock)           receivers (the external-clock
//                                                   set-up powers its group down)
//   DCLKout4 ADC 0 clock (bypass mode)     DCLKout6 ADC 1 clock
//   SDCLKout5  SYSREF of ADC 0             SDCLKout7  SYSREF of ADC 1
//   SDCLKout11 SYSREF of core 0            SDCLKout13 SYSREF of core 1
#pragma once

#include <cstdint>

#include "chips/clock_inputs.h"
#include "chips/plan_reason.h"

inline constexpr double VCXO_HZ      = 100.0e6;
inline constexpr double REF_10M_HZ   = 10.0e6;
inline constexpr double EXT_CLK_HZ   = 1.0e9;
inline constexpr double FREQ_TOL     = 1.0e-6;  // relative: frequencies that must agree

struct pll_plan {
    bool   powered;
    bool   ok;          // locks once settled
    double ref_hz;      // its reference (0 = none)
    double pfd_hz;
    double vco_hz;
    plan_reason why;    // why it cannot lock (explain only)
};

struct link_plan {
    bool   ok;               // runs (and links once SYSREF has aligned the LMFCs, subclass 1)
    bool   sysref_ok;        // SYSREF can align the LMFCs: needed to come up, not to stay up
    bool   tx_on;            // the ADC's lanes carry characters (clocked, not powered down)
    bool   rate_mismatch;    // ... at a rate the receiver cannot follow
    bool   bad_chars;        // ... as characters the receiver cannot decode (a wrong rate, inverted symbols)
    bool   cgs_ok;           // the ADC answers the receiver's SYNC~ request with CGS: needed to come up
    bool   sysref_shifts_lmfc;  // each SYSREF edge moves the ADC's LMFC: a running link drops
    bool   sysref_off_lmfc;  // the SYSREF's period is no whole multiple of the LMFC's (ADC's or receiver's)
    bool   ilas_sent;        // ... with an ILAS before the data (0x571 ILAS mode 1)
    bool   fs_too_high;      // a sample rate above the ADC's grade
    double fs_max_hz;
    bool   subclass1;
    bool   garbled;          // links, but scrambling differs at the two ends
    double fs_hz;            // ADC sample rate
    double lane_bps;
    double core_clk_hz;      // the receiver's core clock
    double lmfc_hz;
    int    L, M, F, K, N, Np, S;
    plan_reason why;
    plan_reason sysref_why;
    plan_reason cgs_why;
};

struct clock_plan {
    double   clkin_hz[3];    // at the LMK04828 inputs (0 = nothing)
    double   oscin_hz;
    bool     lmk_in_reset;   // GPIO LMK04828_RST held high: the chip runs no PLL and drives no output
    bool     lmk_off;        // held in reset or powered down (0x002 POWERDOWN): the same
    int      clkin_sel;      // PLL1 reference input, -1 none
    pll_plan pll1;
    pll_plan pll2;
    double   dist_hz;        // the distribution path's clock, once settled
    bool     dist_from_vco;  // needs PLL2 lock
    int      vco_mux;
    double   dclk_hz[CLK_GROUPS];   // DCLKout 2k (0 = off)
    double   sdclk_hz[CLK_GROUPS];  // SDCLKout 2k+1 (0 = off; SYSREF outputs give its rate)
    bool     sdclk_sysref[CLK_GROUPS];
    double   sysref_hz;      // SYSREF divider output
    bool     sysref_running; // continuous SYSREF (SYSREF_MUX 3, powered)
    bool     sync_path_ok;   // a SYNC pin pulse reaches the dividers now
    bool     held[CLK_GROUPS];  // divider held by a SYNC pin held high: its outputs stop
    bool     sysref_held;    // the SYSREF divider held likewise
    double   oscout_hz;
    pll_plan hmc[2];
    double   hmc_out_hz[2];  // RF out once locked (0 = off/muted)
    double   adc_clk_hz[2];  // at the ADC clock input, once settled (0 = none)
    bool     adc_clk_from_hmc[2];
    plan_reason adc_why[2];
    link_plan link[2];
};

// The plan of the inputs, a pure function of them. explain: fill the why
// texts (costly; for the status view).
void clock_plan_compute(const clock_inputs &in, clock_plan &plan, bool explain);
