// The LMK04828 clock jitter cleaner behind SPI controller 0x1000.
//
// 24-bit frames on a three-wire SDIO line: R/W (1 = read), a 15-bit address
// and 8 data bits, MSB first. Held in reset while GPIO LMK04828_RST
// (0x040 bit 0) is high.
#pragma once

#include <cstdint>

#include "spi_controller_model.h"

struct card_state;

struct lmk04828_state {
    uint8_t reg[0x200];  // register file, by SPI address
};

void lmk04828_power_on(card_state &card, uint64_t now_ns);

// One frame of n clocks: in holds the SDIO line as the chip samples it
// (clock 0 in bit n - 1); out receives what the chip drives back.
void lmk04828_spi(card_state &card, uint64_t in, uint32_t n, uint64_t now_ns, spi_drive &out);

// Register addr as a read frame returns it now (0 where no register is).
uint8_t lmk04828_read(card_state &card, uint32_t addr, uint64_t now_ns);
// The register's field names, or null where the chip has no register.
const char *lmk04828_reg_name(uint32_t addr);
