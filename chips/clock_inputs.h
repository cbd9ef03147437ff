// Everything the card's frequency plan depends on, as named fields: what the
// chips and receiver cores are programmed to (each exports its own fields
// from its registers), the lines the FPGA's GPIO core drives, and what the
// bench connects. Plain data: the plan is a function of this alone, so it
// can be made from register values read out of a dump as well.
#pragma once

#include <cstdint>

#include "chips/le.h"

inline constexpr int CLK_GROUPS = 7;  // LMK04828 DCLKout 2k / SDCLKout 2k+1

struct lmk04828_group_fields {
    uint32_t dclk_div;      // DCLKout_DIV, 1 to 32 (0 programmed: 32)
    uint32_t dclk_mux;      // DCLKout_MUX: 0 divider, 1 with delay, 2 bypass, 3 analog delay
    bool     group_pd;      // CLKout_PD
    bool     sdclk_pd;      // SDCLKout_PD
    bool     sdclk_sysref;  // SDCLKout_MUX: SYSREF (else the group's DCLK)
    uint32_t dclk_fmt;      // DCLKout_FMT, 0 off
    uint32_t sdclk_fmt;     // SDCLKout_FMT, 0 off
};

struct lmk04828_fields {
    bool     powerdown;      // 0x002 POWERDOWN: the whole chip
    bool     pll1_pd, vco_ldo_pd, vco_pd, oscin_pd, sysref_gbl_pd, sysref_pd, sysref_ddly_pd;
    bool     pll2_pd, pll2_pre_pd;
    uint32_t vco_mux;        // 0 VCO0, 1 VCO1, 2 CLKin1 (distribution), 3 none
    uint32_t oscout_mux;     // 0 buffered OSCin
    uint32_t oscout_fmt;     // 0 powered down
    uint32_t sysref_mux;     // 0 normal SYNC, 1 re-clocked, 2 pulser, 3 continuous
    uint32_t sysref_div;
    bool     sync_en, sync_pol;
    uint32_t sync_mode;
    uint32_t sync_dis;       // SYNC_DIS(2k) in bit k
    bool     sync_dis_sysref;
    uint32_t clkin_en;       // bit n: CLKin n enabled
    uint32_t clkin_sel_mode;
    uint32_t clkin1_out_mux; // 0 to the distribution (fin)
    uint32_t clkin_r[3];
    uint32_t pll1_n;
    uint32_t pll2_r;
    uint32_t pll2_p;         // the prescaler, 2 to 8
    bool     pll2_ref_2x;
    uint32_t pll2_n;
    uint32_t pll1_ld_mux, pll2_ld_mux;
    bool     pll1_cp_tri, pll1_cp_pos;  // charge pump tri-stated; polarity positive
    uint32_t pll1_cp_ua;     // PLL1_CP_GAIN: the charge pump's current, 50 uA + 100 uA a step
    bool     pll2_cp_tri, pll2_cp_pos;
    uint32_t pll1_dld_cnt, pll2_dld_cnt;  // PFD cycles in the window before lock detect
    bool     sync_1shot;     // SYNC_1SHOT_EN: a SYNC is an edge, never a level
    uint32_t pll2_cal_seq;   // PLL2_N[7:0] (0x168) writes: each starts a VCO calibration
    lmk04828_group_fields group[CLK_GROUPS];
};

struct hmc835_fields {
    bool     spi_enabled;    // reg 0x01: chip enable from SPI, and set
    uint32_t refdiv;
    uint32_t n_int;
    uint32_t n_frac;
    uint32_t out_div;        // reg 0x16 [5:0]: 0 mute, 1 fundamental, even 2-62
    uint32_t cp_up, cp_dn;   // reg 0x09 charge-pump currents (20 uA steps)
    bool     analog_on;      // reg 0x08: every enable the loop needs is set
    uint32_t loop_enables, prescaler_en;  // ... the two fields of those enables, as programmed
    uint32_t pd_force;       // reg 0x0B charge pump forced up (1), down (2)
    bool     pd_up, pd_dn;   // reg 0x0B phase-detector outputs enabled
    bool     pd_forced;      // reg 0x0B charge pump forced up or down
    bool     pd_shorted;     // reg 0x0B inputs shorted (?)
    bool     pd_inverted;    // reg 0x0B polarity inverted (?)
    uint32_t gpo_sel;        // reg 0x0F [4:0]: what the LD/SDO pin carries (1 lock detect)
    bool     gpo_test;       // reg 0x0F [5]: the pin's level with GPO select 0 (?)
    bool     sdo_no_automux; // reg 0x0F [6]: the pin carries the GPO signal during reads too (?)
    bool     sdo_no_pfet;    // reg 0x0F [8]: the pin's high-side driver off: it never drives high (?)
    uint32_t ld_cycles;      // reg 0x07 [2:0] window count, in PFD cycles
    uint32_t cal_seq;        // frequency writes (regs 0x03, 0x04): each starts a VCO autocal
    uint32_t ld_seq;         // lock-detect training restarts (reg 0x07 bit 20)
};

struct ad9234_fields {
    uint32_t clk_div;        // 0x10B: input clock divided by clk_div + 1
    uint32_t lanes, converters, octets;  // L, M, F from the quick configuration 0x570
    uint32_t k, n, np;       // 0x58D, 0x58F, 0x590
    uint32_t subclass;
    bool     scrambling;
    uint32_t chan_mode[2];   // 0x002 per channel: 0 normal
    bool     pdwn_pin_enabled;  // 0x03F/0x040: the PDWN pin powers the chip down
    bool     link_pd;        // 0x571 bit 0
    uint32_t ilas_mode;      // 0x571 [3:2]
    bool     slow_lanes;     // 0x56E bit 4: 3.125-6.25 Gbps
    uint32_t sysref_mode;    // 0x120 [2:1]
    bool     stby_k;         // 0x571 bit 7: in standby the link sends /K/ (else zero data)
    uint32_t lane_assign[4]; // 0x5B2, 0x5B3, 0x5B5, 0x5B6 [2:0]: the lane SERDOUTn carries (?)
    uint32_t lane_pd;        // 0x5B0 bit 2n: SERDOUTn powered down, in bit n
    uint32_t sync_ctl;       // 0x572 [7:6]: 0 normal, 2 force CGS, 3 ignore SYNCINB (ILAS and data)
    bool     sync_active_high;  // 0x572 bit 5: SYNCINB polarity inverted (?)
    bool     sync_cmos;      // 0x572 bit 4: SYNCINB a single-ended CMOS input (?)
    bool     bit_invert;     // 0x572 bit 2: 8b/10b symbols sent inverted (?)
};

// A receiver core's configuration (taken when the core leaves reset), each
// field as its declaration in the receiver's model takes it.
struct rx_config {
    le32     ila, scrambling, test_modes, f_minus_1, k_minus_1, lanes, subclass;
};

// The lines of the FPGA's GPIO core and the bench's connections.
struct board_fields {
    bool ref_fpga;           // 10 MHz from the FPGA into CLKin0
    bool ref_fp;             // 10 MHz on the front panel into CLKin1
    bool ext_clk;            // 1 GHz on the front panel into CLKin1 (wins over ref_fp)
    // What those sources and the VCXO run at (Hz): the card's parts; a dump
    // may be explained for others.
    double ref_hz     = 10.0e6;
    double ext_clk_hz = 1.0e9;
    double vcxo_hz    = 100.0e6;
    bool vcxo_en;            // GPIO VCXO_EN
    bool lmk_reset;          // GPIO LMK04828_RST
    bool hmc_ce;             // GPIO HMC835_CE
    bool adc_pdwn[2];        // GPIO ADCx_PDWN
    bool sync_pin;           // GPIO LMK04828_SYNC_CTRL: the LMK04828's SYNC pin
};

// A receiver core's reset, for the links' timing and the status report.
struct rx_reset_fields {
    bool      in_reset;      // held in reset now, by either of:
    bool      gpio_reset;    //   GPIO JESD204_RESET (its bit or the shared bit)
    bool      own_reset;     //   its own reset register, waiting for the core clock
    rx_config written;       // the configuration registers as written now
};

struct clock_inputs {
    lmk04828_fields lmk;
    hmc835_fields   hmc[2];
    ad9234_fields   adc[2];
    rx_config       rx[2];   // what each receiver runs with
    board_fields    board;
    // Not part of the plan: the receivers' resets, for the timing.
    rx_reset_fields rx_reset[2];
    uint32_t        gpio_jesd_reset;  // GPIO JESD204_RESET as written
};
