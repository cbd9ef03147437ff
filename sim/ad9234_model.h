// The two AD9234 ADCs behind SPI controllers 0x3000 and 0x4000.
#pragma once

#include <cstdint>

struct card_state;

struct ad9234_state {
    uint8_t reg[0x600];         // global registers, by SPI address
    uint8_t ch_reg[2][0x600];   // channel-paged registers of channel A, B
};

void ad9234_power_on(card_state &card, int adc, uint64_t now_ns);

// The value of register addr as channel ch (0 = A, 1 = B) of ADC adc uses
// it: the channel's own copy for channel-paged registers, else the global.
uint8_t ad9234_reg(const card_state &card, int adc, int ch, uint32_t addr);
