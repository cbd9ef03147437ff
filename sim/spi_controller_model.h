// The FPGA's SPI/SDIO controller cores (window blocks 0x1000 to 0x4000).
//
// Block registers: 0x60 control word, 0x64 status (bit 0: done), 0x68 transmit
// word (a write starts a transfer), 0x6C receive word, 0x70 chip-select
// channels (one-hot), 0x74 second transmit word (frame bits 33 and on).
//
// Control word as the core accepts it:
//   [27]    LSB first: the frame goes out from its bit 0 up
//   [26]    receive on every frame (else on read frames only)
//   [25]    four-wire: receive on the separate SDO input, never release SDIO
//   [24]    value of the read/write bit that marks a read frame
//   [21:16] read/write bit position counted from 1 (0: no read/write bit)
//   [13:8]  upper end of the data field: in a read frame the core releases
//           SDIO from frame bit data_end - 1 to the end of the frame
//   [5:0]   frame length in clocks
// Other bits do not exist and read back 0. A word with frame length 0, a
// read/write bit or a data field outside the frame is refused: the core keeps
// the word it had.
#pragma once

#include <cstdint>

struct card_state;

struct spi_controller_state {
    uint32_t reg[0x400];   // the block's registers, by offset / 4
    uint32_t busy;         // a transfer is on the wire
    uint32_t rx_next;      // the receive word once that transfer ends
    uint64_t done_ns;      // when it ends
};

// What a chip drives on its data output during one frame, clock by clock in
// the numbering of the frame: clock 0 is bit n - 1 of a frame of n clocks.
struct spi_drive {
    uint64_t bits;
    uint64_t mask;  // clocks at which the chip drives the line
};

// Faults a bench injects, per controller (bench.spi_fault[], flags).
inline constexpr uint32_t SPI_FAULT_NEVER_DONE    = 1u << 0;  // status bit 0 never sets
inline constexpr uint32_t SPI_FAULT_CTRL_MISMATCH = 1u << 1;  // control word reads back wrong
// Faults per chip position (bench.chip_fault[]: 0 LMK04828, 1 HMC835 pair,
// 2 AD9234 0, 3 AD9234 1): the chip neither takes frames nor answers, its
// data line reads all ones or all zeros.
inline constexpr uint32_t CHIP_FAULT_ONES  = 1;
inline constexpr uint32_t CHIP_FAULT_ZEROS = 2;

// The control word bits the core keeps.
inline constexpr uint32_t SPI_CTRL_BITS = 0x0F3F3F3F;

void     spi_controller_power_on(card_state &card, int index, uint64_t now_ns);
uint32_t spi_controller_read(card_state &card, int index, uint32_t reg_offset, uint64_t now_ns);
void     spi_controller_write(card_state &card, int index, uint32_t reg_offset, uint32_t value,
                              uint64_t now_ns);
