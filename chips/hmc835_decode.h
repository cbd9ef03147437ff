// What the HMC835's registers say: the fields the frequency plan reads and
// the lock its status register reports, decoded from a register file (the
// model's registers, or a dump's).
#pragma once

#include "chips/clock_inputs.h"
#include "chips/reg_span.h"

// The programmed fields the frequency plan reads, from a register file.
hmc835_fields hmc835_fields_of(const reg_span &reg);

// The lock detect register 0x12 reports, from a register file as read.
bool hmc835_locked_of(const reg_span &reg);

// The bits of register reg that read back what a write put there (0 for
// register 0, which reads the chip ID, and the status registers).
uint32_t hmc835_readback_bits(uint32_t reg);
