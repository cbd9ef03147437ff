// The two HMC835 PLL/VCO synthesizers behind SPI controller 0x2000.
#pragma once

#include <cstdint>

struct card_state;

struct hmc835_state {
    uint32_t reg[0x20];  // 24-bit registers 0x00 to 0x1F
};

void hmc835_power_on(card_state &card, int chip, uint64_t now_ns);
