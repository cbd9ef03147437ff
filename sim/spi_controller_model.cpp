// The SPI/SDIO controller cores. (First slice: plain register files.)

#include "card.h"

void spi_controller_power_on(card_state &card, int index, uint64_t)
{
    card.spi[index] = spi_controller_state{};
}

uint32_t spi_controller_read(card_state &card, int index, uint32_t reg_offset, uint64_t)
{
    return card.spi[index].reg[reg_offset / 4];
}

void spi_controller_write(card_state &card, int index, uint32_t reg_offset, uint32_t value, uint64_t)
{
    card.spi[index].reg[reg_offset / 4] = value;
}
