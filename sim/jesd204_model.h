// The FPGA's Xilinx JESD204 receiver cores (window blocks 0x6000, 0x7000).
#pragma once

#include <cstdint>

struct card_state;

struct jesd204_state {
    uint32_t reg[0x400];
};

void     jesd204_power_on(card_state &card, int core, uint64_t now_ns);
uint32_t jesd204_read(card_state &card, int core, uint32_t reg_offset, uint64_t now_ns);
void     jesd204_write(card_state &card, int core, uint32_t reg_offset, uint32_t value,
                       uint64_t now_ns);
