// What the GPIO core's registers drive: the board's lines the frequency plan
// reads, decoded from a register file (the core's model's registers, or a
// dump's; byte offsets).
#pragma once

#include "chips/clock_inputs.h"
#include "chips/reg_span.h"

// VCXO_EN, LMK04828_RST, HMC835_CE, ADCx_PDWN and LMK04828_SYNC_CTRL into b;
// the bench's connections in b are left as they are.
void gpio_board_lines(const reg_span &gpio, board_fields &b);
