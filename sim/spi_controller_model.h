// The FPGA's SPI/SDIO controller cores (window blocks 0x1000 to 0x4000).
#pragma once

#include <cstdint>

struct card_state;

struct spi_controller_state {
    uint32_t reg[0x400];
};

void     spi_controller_power_on(card_state &card, int index, uint64_t now_ns);
uint32_t spi_controller_read(card_state &card, int index, uint32_t reg_offset, uint64_t now_ns);
void     spi_controller_write(card_state &card, int index, uint32_t reg_offset, uint32_t value,
                              uint64_t now_ns);
