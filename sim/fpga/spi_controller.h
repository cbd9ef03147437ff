// The FPGA's SPI/SDIO controller cores (window blocks 0x1000 to 0x4000).
//
// Block registers (the description in spi_controller.cpp): the control
// word, status (done), the transmit word (a write starts a transfer), the
// receive word, the chip-select channels (one-hot) and a second transmit
// word (frame bits 33 and on).
//
// The control word gives the frame: its length in clocks, the position of
// the read/write bit and the value that marks a read, the upper end of the
// data field (in a read frame the core releases SDIO from frame bit
// data_end - 1 to the end of the frame), four-wire reception on the separate
// SDO input, reception on every frame, and LSB first. Other bits do not
// exist and read back 0. A word with frame length 0, a read/write bit or a
// data field outside the frame is refused: the core keeps the word it had.
#pragma once

#include <cstdint>

#include "chips/le.h"

#include "models/spi_line.h"

struct spi_controller_state {
    le32     reg[0x400];   // the block's registers, by offset / 4
    le32     busy;         // a transfer is on the wire
    le32     rx_next;      // the receive word once that transfer ends
    le64     done_ns;      // when it ends
};

// One chip position on a controller: its serial clock, how its output is
// wired, a bench fault (CHIP_FAULT_*) and the chip's frame function.
struct spi_chip {
    uint32_t sck_hz;
    bool     sdo_wired;  // the chip's output is its own SDO line, not SDIO
    uint32_t fault;
    void    *ctx;
    void (*transfer)(void *ctx, uint64_t in, uint32_t n, uint64_t now_ns, spi_drive &out);
};

// Faults a bench injects, per controller (bench.spi_fault[], flags).
inline constexpr uint32_t SPI_FAULT_NEVER_DONE    = 1u << 0;  // status bit 0 never sets
inline constexpr uint32_t SPI_FAULT_CTRL_MISMATCH = 1u << 1;  // control word reads back wrong

void     spi_controller_power_on(spi_controller_state &c);
// fault: the controller's bench faults (SPI_FAULT_*).
uint32_t spi_controller_read(spi_controller_state &c, uint32_t fault, uint32_t reg_offset, uint64_t now_ns);
void     spi_controller_write(spi_controller_state &c, uint32_t fault, const spi_chip &chip, uint32_t reg_offset,
                              uint32_t value, uint64_t now_ns);
