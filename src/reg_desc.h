// Register descriptor record and the built-in register tables.
//
// Every table is a constant array that ends with an entry whose desc is null.
// The table order is both the write order (initialisation) and the print
// order (dumps).
#pragma once

#include <cstdint>

inline constexpr uint8_t REG_RD    = 0x01;  // read and printed by device dumps
inline constexpr uint8_t REG_WR    = 0x02;  // init_val written at initialisation
inline constexpr uint8_t REG_DELAY = 0x80;  // a delay of init_val microseconds

struct reg_desc {
    uint32_t    addr;       // block offset (FPGA) or chip register address
    uint8_t     flags;
    uint32_t    init_val;   // value written at initialisation; delay in us
    uint32_t    reset_val;  // documented power-on value (reference only)
    const char *desc;       // null only in the terminating entry
};

// FPGA cores (regs_fpga.cpp)
extern const reg_desc gpio_regs[23];
extern const reg_desc xilinx_jesd204_regs[69];

// Chips (regs_hmc835.cpp, regs_lmk04828.cpp, regs_ad9234.cpp)
extern const reg_desc hmc835_regs[30];
extern const reg_desc lmk04828_regs[123];
extern const reg_desc lmk04828_regs_dist_only[123];
extern const reg_desc ad9234_regs[124];
