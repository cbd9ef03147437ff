// The LMK04828 clock jitter cleaner behind SPI controller 0x1000.
#pragma once

#include <cstdint>

struct card_state;

struct lmk04828_state {
    uint8_t reg[0x200];  // register file, by SPI address
};

void lmk04828_power_on(card_state &card, uint64_t now_ns);
