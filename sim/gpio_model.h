// The FPGA's GPIO control core (window block 0x5000).
#pragma once

#include <cstdint>

struct card_state;

struct gpio_state {
    uint32_t reg[0x400];  // one word per 32-bit register of the 4 KiB block
};

void     gpio_power_on(card_state &card, uint64_t now_ns);
uint32_t gpio_read(card_state &card, uint32_t reg_offset, uint64_t now_ns);
void     gpio_write(card_state &card, uint32_t reg_offset, uint32_t value, uint64_t now_ns);
