// The HMC835 pair. (First slice: power-on register file.)

#include "card.h"

void hmc835_power_on(card_state &card, int chip, uint64_t)
{
    card.hmc[chip] = hmc835_state{};
}
