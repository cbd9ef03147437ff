// The FPGA's Xilinx JESD204 receiver cores (window blocks 0x6000, 0x7000).
//
// Core registers 0x000 to 0x03C, lane registers at 0x800 + 0x40 n for the
// four lanes of each core. The configuration registers are read-write; the
// status and lane registers are what the link reports (clock_tree.h).
#pragma once

#include <cstdint>

struct card_state;

struct jesd204_state {
    uint32_t reg[0x400];     // the configuration as written (masked); [0x004/4] bit 0: in reset
    uint32_t reset_pending;  // a reset waits for the core clock
    uint32_t pad;
};

void     jesd204_power_on(card_state &card, int core, uint64_t now_ns);
uint32_t jesd204_read(card_state &card, int core, uint32_t reg_offset, uint64_t now_ns);
void     jesd204_write(card_state &card, int core, uint32_t reg_offset, uint32_t value,
                       uint64_t now_ns);
// Completes a reset that waited for the core clock, if the clock runs now.
void     jesd204_update(card_state &card, int core, uint64_t now_ns);
