// What the LMK04828's registers say: the fields the frequency plan reads and
// what the read-back registers report, decoded from a register file (the
// model's registers, or a dump's).
#pragma once

#include "chips/clock_inputs.h"
#include "chips/reg_span.h"

// The programmed fields the frequency plan reads, from a register file.
lmk04828_fields lmk04828_fields_of(const reg_span &reg);

// What the read-back registers report, from a register file as read
// (0x182, 0x183 lock and lock lost; 0x184 the selected input and loss of
// signal).
struct lmk04828_readback {
    bool ld[2];        // PLL1, PLL2 lock detect
    bool ld_lost[2];   // a loss of lock since LD_LOST was last cleared
    int  clkin_sel;    // the input PLL1 uses, -1 none
    bool clkin_los[2]; // CLKin0, CLKin1 loss of signal
};
lmk04828_readback lmk04828_readback_of(const reg_span &reg);

// The bits of register addr that read back what a write put there (0 for a
// status, identity or missing register; RESET and the lock readbacks but
// their clear bits are left out).
uint32_t lmk04828_readback_bits(uint32_t addr);
