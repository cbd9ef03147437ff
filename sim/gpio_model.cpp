// The GPIO control core. (First slice: a register file with the power-on
// identity; behaviour of the individual registers follows.)

#include "card.h"

void gpio_power_on(card_state &card, uint64_t)
{
    auto &g = card.gpio;
    g.reg[0x000 / 4] = card.bench.ordering_option_b & 1;
    g.reg[0x054 / 4] = 1;
    g.reg[0x070 / 4] = 7;
    g.reg[0xFF8 / 4] = card.bench.fpga_version << 24;
    g.reg[0xFFC / 4] = card.bench.fpga_signature;
}

uint32_t gpio_read(card_state &card, uint32_t reg_offset, uint64_t)
{
    return card.gpio.reg[reg_offset / 4];
}

void gpio_write(card_state &card, uint32_t reg_offset, uint32_t value, uint64_t)
{
    switch (reg_offset) {
    case 0x000: case 0xFF8: case 0xFFC:
        break;  // read-only
    default:
        card.gpio.reg[reg_offset / 4] = value;
        break;
    }
}
