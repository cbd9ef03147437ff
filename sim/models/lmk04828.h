// The LMK04828 clock jitter cleaner behind SPI controller 0x1000.
//
// 24-bit frames on a three-wire SDIO line: R/W (1 = read), a 15-bit address
// and 8 data bits, MSB first. Held in reset while GPIO LMK04828_RST is high.
#pragma once

#include <cstdint>

#include "chips/le.h"

#include "models/spi_line.h"
#include "chips/clock_inputs.h"
#include "chips/lmk04828_decode.h"
#include "clocks/clock_view.h"

struct lmk04828_state {
    uint8_t  reg[0x200];        // register file, by SPI address
    le32     losses_seen[2];    // PLL1, PLL2 lock losses already latched in LD_LOST
    le32     losses_valid;      // losses_seen holds a count (not since power-on)
    le32     reads_ld[2];       // reads of 0x182, 0x183 since power-on (for tests)
    le32     pll2_cal_writes;   // writes of PLL2_N[7:0] (0x168), each a VCO calibration
};

void lmk04828_power_on(lmk04828_state &lmk);

// One frame of n clocks: in holds the SDIO line as the chip samples it
// (clock 0 in bit n - 1); out receives what the chip drives back. A chip
// held in reset neither takes nor answers frames.
void lmk04828_spi(lmk04828_state &lmk, const clock_view &clk, bool held_in_reset, uint64_t in,
                  uint32_t n, spi_drive &out);

// Register addr as a read frame returns it now (0 where no register is).
uint8_t lmk04828_read(lmk04828_state &lmk, const clock_view &clk, uint32_t addr);
// The register's field names, or null where the chip has no register.
const char *lmk04828_reg_name(uint32_t addr);

// The lock-detect pins LD1 (bit 0) and LD2 (bit 1) as PLL1_LD_MUX and
// PLL2_LD_MUX route the PLLs' lock onto them.
uint32_t lmk04828_ld_pins(const lmk04828_state &lmk, const clock_view &clk);

