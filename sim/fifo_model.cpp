// The ADC sample FIFOs. (First slice: empty read ports.)

#include "card.h"

void fifo_power_on(card_state &card, int adc, uint64_t)
{
    card.fifo[adc] = fifo_state{};
}

uint32_t fifo_read(card_state &, int, uint32_t, uint64_t)
{
    return 0;
}

void fifo_write(card_state &, int, uint32_t, uint32_t, uint64_t)
{
}
