// The two HMC835 PLL/VCO synthesizers behind SPI controller 0x2000.
//
// Open-mode 32-bit frames on SDI: data[23:0], register[4:0], chip
// address[2:0] (000), MSB first. Both chips share SEN, SCK and SDI, so both
// take every frame; their LD_SDO outputs are wired together onto the core's
// SDO input.
#pragma once

#include <cstdint>

#include "spi_controller_model.h"

struct card_state;

struct hmc835_state {
    uint32_t reg[0x20];  // 24-bit registers 0x00 to 0x1F
    uint32_t read_addr;  // register the next frame shifts out (reg 0 [4:0] as written)
};

void hmc835_power_on(card_state &card, int chip, uint64_t now_ns);

// One frame of n clocks to both chips: in holds SDI as they sample it (clock
// 0 in bit n - 1); out receives the wired SDO of the pair.
void hmc835_spi(card_state &card, uint64_t in, uint32_t n, uint64_t now_ns, spi_drive &out);

// Register reg of chip as an open-mode read returns it now.
uint32_t hmc835_read(card_state &card, int chip, uint32_t reg, uint64_t now_ns);
// The register's name, or null where the chip has no register.
const char *hmc835_reg_name(uint32_t reg);
