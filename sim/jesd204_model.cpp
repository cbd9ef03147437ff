// The JESD204 receiver cores. (First slice: plain register files.)

#include "card.h"

void jesd204_power_on(card_state &card, int core, uint64_t)
{
    card.jesd[core] = jesd204_state{};
}

uint32_t jesd204_read(card_state &card, int core, uint32_t reg_offset, uint64_t)
{
    return card.jesd[core].reg[reg_offset / 4];
}

void jesd204_write(card_state &card, int core, uint32_t reg_offset, uint32_t value, uint64_t)
{
    card.jesd[core].reg[reg_offset / 4] = value;
}
