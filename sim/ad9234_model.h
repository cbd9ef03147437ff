// The two AD9234 ADCs behind SPI controllers 0x3000 and 0x4000.
#pragma once

#include <cstdint>

struct card_state;

struct ad9234_state {
    uint8_t reg[0x600];  // register file, by SPI address (global page)
};

void ad9234_power_on(card_state &card, int adc, uint64_t now_ns);
