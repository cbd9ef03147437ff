// The card's frequency plan for a register dump: the dumped registers (and,
// for what the dump leaves out, what bring-up writes) handed to the
// card's frequency plan, the project's one account of the chips' semantics.
#pragma once

#include <string>
#include <vector>

#include "chips/ad9234_decode.h"
#include "chips/hmc835_decode.h"
#include "chips/lmk04828_decode.h"
#include "chips/clock_plan.h"
#include "dump_file.h"

// What the bench connects (Hz; 0: absent).
struct bench_inputs {
    double ref_hz     = REF_10M_HZ;  // 10 MHz reference from the FPGA into CLKin0
    double vcxo_hz    = VCXO_HZ;     // the on-board VCXO at OSCin
    double ext_clk_hz = EXT_CLK_HZ;  // external sampling clock at CLKin1 (external mode)
    double fp_ref_hz  = 0;           // 10 MHz reference on the front panel into CLKin1 (0: absent)
};

// The bench as the dumps show it: the defaults, with a front-panel reference
// when the LMK04828's read-back has CLKin1 selected without loss of signal
// (the read-backs judge the present: a reference selected and seen is there).
bench_inputs bench_as_read(const register_snapshot &snap, bool external);

// assumed receives the names of what was not dumped and was taken as
// bring-up leaves it.
clock_plan plan_from_registers(const register_snapshot &snap, bool external, const bench_inputs &bench,
                               std::vector<std::string> &assumed);

// What the dumped chips are programmed to and report, through the chips' own
// decoders; a block not dumped is left out (its flag false).
struct dumped_chips {
    bool              lmk;
    lmk04828_fields   lmk_fields;
    lmk04828_readback lmk_readback;
    bool              hmc;
    hmc835_fields     hmc_fields;
    bool              hmc_locked;  // reg 0x12
    bool              adc[2];
    ad9234_fields     adc_fields[2];
};
dumped_chips chips_from_registers(const register_snapshot &snap);
