// The two AD9234 ADCs behind SPI controllers 0x3000 and 0x4000.
//
// 24-bit frames on a three-wire SDIO line as the LMK04828's (R/W, 15-bit
// address, data); longer frames stream further data bytes to the next lower
// addresses (higher with ASCEND set), unless SINGLE_INSTR is set (fields in
// ad9234_map.h).
#pragma once

#include <cstdint>

#include "chips/le.h"

#include "chips/ad9234_map.h"
#include "models/ila.h"
#include "models/spi_line.h"
#include "chips/ad9234_decode.h"
#include "chips/clock_inputs.h"

struct ad9234_state {
    uint8_t  reg[0x600];        // global registers, by SPI address; for the
                                // channel-paged ones the value last written
    uint8_t  ch_reg[2][0x600];  // channel-paged registers of channel A, B
    le64     reset_until_ns;    // soft reset (0x000) settling until then
};

void ad9234_power_on(ad9234_state &a);

// The value of register addr as channel ch (0 = A, 1 = B) uses it: the
// channel's own copy for channel-paged registers, else the global.
uint8_t ad9234_reg(const ad9234_state &a, int ch, uint32_t addr);
// A field of ad9234_map.h as channel ch uses it.
uint32_t ad9234_field(const ad9234_state &a, int ch, const reg_field &f);

// One frame of n clocks: in holds SDIO as the chip samples it (clock 0 in
// bit n - 1); out receives what the chip drives back. clock_detected: what
// 0x11C reports.
void ad9234_spi(ad9234_state &a, bool clock_detected, uint64_t in, uint32_t n, uint64_t now_ns,
                spi_drive &out);

// Register addr as a read frame returns it now, through the device index
// (0x008) for channel-paged registers.
uint8_t ad9234_read(const ad9234_state &a, bool clock_detected, uint32_t addr, uint64_t now_ns);
// The register's name, or null where the chip has no register.
const char *ad9234_reg_name(uint32_t addr);
// Whether addr is a channel-paged register (one copy per channel, 0x008).
bool ad9234_reg_paged(uint32_t addr);

// The link configuration the chip sends in the ILAS of lane 0 to 3.
ila_params ad9234_ila(const ad9234_state &a, uint32_t lane);

// The programmed fields the frequency plan reads, from the chip's registers
// and its channels' pages.
ad9234_fields ad9234_fields_of(const ad9234_state &a);
