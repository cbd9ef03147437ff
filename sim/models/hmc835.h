// The two HMC835 PLL/VCO synthesizers behind SPI controller 0x2000.
//
// Open-mode 32-bit frames on SDI: data[23:0], register[4:0], chip
// address[2:0] (000), MSB first. Both chips share SEN, SCK and SDI, so both
// take every frame; their LD_SDO outputs are wired together onto the core's
// SDO input.
#pragma once

#include <cstdint>

#include "chips/le.h"

#include "models/spi_line.h"
#include "chips/clock_inputs.h"
#include "chips/hmc835_decode.h"

struct hmc835_state {
    le32     reg[0x20];  // 24-bit registers 0x00 to 0x1F
    le32     read_addr;  // register the next frame shifts out (reg 0 [4:0] as written)
    le32     cal_writes; // frequency writes (regs 0x03, 0x04): each starts a VCO autocal
    le32     ld_trains;  // lock-detect training restarts (reg 0x07 bit 20 written 1, then 0)
};

void hmc835_power_on(hmc835_state &h);

// One frame of n clocks to both chips: in holds SDI as they sample it (clock
// 0 in bit n - 1); out receives the wired SDO of the pair. locked: the
// pair's lock detect.
void hmc835_spi(hmc835_state (&pair)[2], bool locked, uint64_t in, uint32_t n, spi_drive &out);

// Register reg as an open-mode read returns it now.
uint32_t hmc835_read(const hmc835_state &h, bool locked, uint32_t reg);
// The register's name, or null where the chip has no register.
const char *hmc835_reg_name(uint32_t reg);

// What one chip drives on its LD/SDO pin outside SPI reads, as GPO select
// (reg 0x0F) picks it: lock detect (1), or the test level (0).
bool hmc835_ld_pin(const hmc835_fields &f, bool locked);
