// What a JESD204 receiver core's registers say, decoded from a register
// file (the core's model's registers, or a dump's; byte offsets).
#pragma once

#include "chips/clock_inputs.h"
#include "chips/reg_span.h"

// The configuration registers as written now.
rx_config jesd204_config_of(const reg_span &reg);
// Whether the core's own reset is in progress, from its registers.
bool      jesd204_own_reset(const reg_span &reg);
// What the core reports in its registers (a dump read back): its reset,
// sync and SYSREF capture.
struct rx_report {
    bool in_reset, in_sync, sysref_captured;
};
rx_report jesd204_report_of(const reg_span &reg);

// The bits of register reg_offset that read back what a write put there (0
// for the reset, the version and what the link reports).
uint32_t jesd204_readback_bits(uint32_t reg_offset);
