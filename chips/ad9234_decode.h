// What the AD9234's registers say: the fields the frequency plan reads,
// decoded from a register file and the two channels' pages (the model's
// registers, or a dump's, whose one page stands for both).
#pragma once

#include "chips/clock_inputs.h"
#include "chips/reg_span.h"

// The programmed fields the frequency plan reads, from the register files.
ad9234_fields ad9234_fields_of(const reg_span &reg, const reg_span (&ch_reg)[2]);

// The bits of register addr that read back what a write put there (0 for a
// status, identity, derived or missing register; self-clearing resets left out).
uint32_t ad9234_readback_bits(uint32_t addr);
