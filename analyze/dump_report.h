// The dump command: what a set of register dumps means (frequency plan,
// JESD204 parameters and lane rate, the receivers' state) and how it differs
// from what bring-up leaves in the registers.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bringup_state.h"
#include "dump_file.h"
#include "freq_plan.h"

struct receiver_state {
    bool     dumped;
    bool     in_reset, in_sync, sysref_captured;
    uint32_t lanes, f, k, subclass, scrambling, ila;
    uint32_t link_errors;        // JESD204_LINK_ERROR_STATUS
    uint32_t lane_errors[4];     // JESD204_LANEn_LINK_ERROR_CNT
};

struct dump_explanation {
    bool         external;
    bench_inputs bench;
    std::vector<std::string> dumped;   // "NAME (FILE:LINE)"
    std::vector<std::string> assumed;  // taken as bring-up leaves them
    clock_plan   plan;
    uint32_t     adc_subclass[2];
    bool         adc_scrambling[2];
    receiver_state rx[2];
    std::vector<reg_difference> diffs;
    dumped_chips chips;                // what the dumped chips report
    std::map<uint32_t, uint32_t> lmk_lock_values;  // LMK04828 0x182, 0x183 as read
    uint32_t     hmc_lock_value;       // HMC835 0x12 as read
    uint32_t     adc_clock_detect[2];  // AD9234 0x11C as read (when dumped)
};

// A frequency as the reports print it: "2500 MHz", "31.25 MHz", "off" for 0.
std::string mhz_text(double hz);
// What a lock read-back reports: "reports not locked (0x183 = 0x04: LD 0,
// LD_LOST 1)"; pll 0 PLL1, 1 PLL2.
std::string lmk_lock_report(uint32_t value, uint32_t addr, const lmk04828_readback &rb, int pll);
std::string hmc_lock_report(uint32_t reg12, bool locked);

dump_explanation explain_dump(const register_snapshot &snap, bool external, const bench_inputs &bench);
std::string      dump_text(const dump_explanation &e);
nlohmann::json   dump_json(const dump_explanation &e);
