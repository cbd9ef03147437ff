// The FPGA window as the tool uses it: where its blocks lie, the GPIO
// core's registers and bits, and the register dumps' text, which
// tanager-analyze reads dumps with. Offsets are byte offsets; a GPIO
// register's window offset is GPIO_BLOCK + its block offset (the addr of its
// row in gpio_regs).
#pragma once

#include <cstdint>

#include "reg_desc.h"

// ---- Blocks of the window -------------------------------------------------
// The SPI/SDIO controllers, one a chip (their registers: spi_sdio.h).
inline constexpr uint32_t SDIO_BLOCK_LMK04828 = 0x1000;
inline constexpr uint32_t SDIO_BLOCK_HMC835   = 0x2000;
inline constexpr uint32_t SDIO_BLOCK_AD9234_0 = 0x3000;
inline constexpr uint32_t SDIO_BLOCK_AD9234_1 = 0x4000;
inline constexpr uint32_t GPIO_BLOCK      = 0x5000;
inline constexpr uint32_t JESD204_BLOCK_0 = 0x6000;
inline constexpr uint32_t JESD204_BLOCK_1 = 0x7000;
inline constexpr uint32_t ADC0_FIFO_PORT  = 0x8000;  // one sample word a read
inline constexpr uint32_t ADC1_FIFO_PORT  = 0x9000;

// ---- GPIO core: registers (block offsets) and their bits -------------------
inline constexpr uint32_t GPIO_ORDERING_OPTION = 0x000;
inline constexpr uint32_t ORDERING_OPTION_B    = 1u << 0;   // set: external clock
inline constexpr uint32_t GPIO_VCXO_EN         = 0x004;
inline constexpr uint32_t VCXO_EN              = 1u << 0;
inline constexpr uint32_t GPIO_USER_LED        = 0x014;
inline constexpr uint32_t GPIO_ADC_PDWN        = 0x020;
inline constexpr uint32_t ADC0_PDWN            = 1u << 0;
inline constexpr uint32_t ADC1_PDWN            = 1u << 1;
inline constexpr uint32_t GPIO_LMK04828_RST    = 0x040;
inline constexpr uint32_t LMK04828_RST         = 1u << 0;
inline constexpr uint32_t GPIO_LMK04828_SYNC   = 0x04C;
inline constexpr uint32_t LMK04828_SYNC_CTRL   = 1u << 0;
inline constexpr uint32_t GPIO_HMC835_LD       = 0x050;
inline constexpr uint32_t HMC835_LD            = 1u << 0;
inline constexpr uint32_t GPIO_HMC835_CE       = 0x054;
inline constexpr uint32_t HMC835_CE            = 1u << 0;
inline constexpr uint32_t GPIO_JESD204_RESET   = 0x070;
inline constexpr uint32_t JESD204_RESET_ALL    = 0x7;       // its value at power-on
inline constexpr uint32_t GPIO_FIFO_CTRL       = 0x074;
inline constexpr uint32_t ADC_FIFO_RST         = 1u << 2;
inline constexpr uint32_t ADC_FIFO_WR_EN       = 1u << 3;
inline constexpr uint32_t GPIO_FIFO_STATUS     = 0x078;
inline constexpr uint32_t ADC0_FIFO_FULL       = 1u << 12;
inline constexpr uint32_t ADC1_FIFO_FULL       = 1u << 28;
inline constexpr uint32_t GPIO_VER             = 0xFF8;
inline constexpr int      VER_SHIFT            = 24;        // the FPGA version: bits 31..24

// ---- Register dumps -------------------------------------------------------
// The FPGA cores d dumps, in the order "all" dumps them.
struct fpga_dump_block {
    const char     *key;
    uint32_t        base;  // offset of the core in the window
    const char     *name;
    const reg_desc *table;
};
inline constexpr fpga_dump_block FPGA_DUMP_BLOCKS[] = {
    {"g",  GPIO_BLOCK,      "ZT GPIO Core",          gpio_regs},
    {"j0", JESD204_BLOCK_0, "Xilinx JESD204 Core 0", xilinx_jesd204_regs},
    {"j1", JESD204_BLOCK_1, "Xilinx JESD204 Core 1", xilinx_jesd204_regs},
};

// The chips dd dumps: the device records' key, name and table.
struct chip_dump_block {
    const char     *key;
    const char     *name;
    const reg_desc *table;
};
inline constexpr chip_dump_block CHIP_DUMP_BLOCKS[] = {
    {"l",  "LMK04828", lmk04828_regs},
    {"h",  "HMC835",   hmc835_regs},
    {"a0", "AD9234 0", ad9234_regs},
    {"a1", "AD9234 1", ad9234_regs},
};
enum chip_block_index { CHIP_LMK, CHIP_HMC, CHIP_ADC0, CHIP_ADC1 };

// A dump starts with DUMP_HEAD_PREFIX, the block's name and DUMP_HEAD_SUFFIX;
// an FPGA dump's next line is DUMP_BASE_PREFIX, the base as 0x%X and
// DUMP_BASE_SUFFIX; then the column line, a row per register and an empty
// line.
inline constexpr char DUMP_HEAD_PREFIX[] = "//---- Dumping ";
inline constexpr char DUMP_HEAD_SUFFIX[] = " Registers ---------";
inline constexpr char DUMP_BASE_PREFIX[] = "//---- Base Address = ";
inline constexpr char DUMP_BASE_SUFFIX[] = " ---------";
inline constexpr char FPGA_DUMP_COLUMNS[] = "Addr      \tData      \tName";
inline constexpr char CHIP_DUMP_COLUMNS[] = "Addr\t  \tData      \tName";
