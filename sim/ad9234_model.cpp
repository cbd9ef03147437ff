// The AD9234 ADCs. (First slice: power-on register file.)

#include "card.h"

void ad9234_power_on(card_state &card, int adc, uint64_t)
{
    card.adc[adc] = ad9234_state{};
}

uint8_t ad9234_reg(const card_state &card, int adc, int, uint32_t addr)
{
    return card.adc[adc].reg[addr % 0x600];
}
