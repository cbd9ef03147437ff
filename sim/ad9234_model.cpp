// The AD9234 ADCs. (First slice: power-on register file.)

#include "card.h"

void ad9234_power_on(card_state &card, int adc, uint64_t)
{
    card.adc[adc] = ad9234_state{};
}
