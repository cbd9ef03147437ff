// What travels on a chip's serial data line during one frame, and the faults
// that can make a chip deaf: plain data shared by the SPI/SDIO controllers
// and the chips behind them.
#pragma once

#include <cstdint>

// What a chip drives on its data output during one frame, clock by clock in
// the numbering of the frame: clock 0 is bit n - 1 of a frame of n clocks.
struct spi_drive {
    uint64_t bits;
    uint64_t mask;  // clocks at which the chip drives the line
};

// Faults per chip position (bench.chip_fault[]: 0 LMK04828, 1 HMC835 pair,
// 2 AD9234 0, 3 AD9234 1): the chip neither takes frames nor answers, its
// data line reads all ones or all zeros.
inline constexpr uint32_t CHIP_FAULT_ONES  = 1;
inline constexpr uint32_t CHIP_FAULT_ZEROS = 2;
