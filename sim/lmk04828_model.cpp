// The LMK04828. (First slice: power-on register file.)

#include "card.h"

void lmk04828_power_on(card_state &card, uint64_t)
{
    card.lmk = lmk04828_state{};
}
