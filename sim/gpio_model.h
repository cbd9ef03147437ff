// The FPGA's GPIO control core (window block 0x5000).
//
// Read-write registers keep what was written (within their bits) in reg[],
// where the other models read the lines they drive (reset, power-down, chip
// enable, JESD204 reset). Read-only registers show what the card sets:
// straps, lock-detect inputs, the sample path's overrange and peak hold, the
// FIFO status, the build's version and signature.
#pragma once

#include <cstdint>

struct card_state;

struct gpio_state {
    uint32_t reg[0x400];  // one word per 32-bit register of the 4 KiB block
    uint32_t ovr_hold;    // ADC_OVR: sticky overrange, [0] ADC0 A [1] ADC0 B [2] ADC1 A [3] ADC1 B
    uint32_t peak_hold[4];// ADC_x_y_RANGE: peak magnitude since ADC_RANGE_CLR
};

void     gpio_power_on(card_state &card, uint64_t now_ns);
uint32_t gpio_read(card_state &card, uint32_t reg_offset, uint64_t now_ns);
void     gpio_write(card_state &card, uint32_t reg_offset, uint32_t value, uint64_t now_ns);
