// The GPIO control core's registers and fields: the one description the
// model, the card, the status view and the analyser read by name.
#pragma once

// Internal linkage on purpose: the compile-time checks take the tables'
// addresses, which a weak (inline) symbol would not give them.

#include <cstdint>

#include "chips/reg_row.h"

// Block offsets of the core's registers: the one list of their names.
enum gpio_offset : uint32_t {
    GPIO_STRAPS      = 0x000,
    GPIO_VCXO_EN     = 0x004,
    GPIO_TRIG_CTRL   = 0x010,
    GPIO_USER_LED    = 0x014,
    GPIO_ADC_PDWN    = 0x020,
    GPIO_ADC_OVR     = 0x024,
    GPIO_FORMAT      = 0x028,
    GPIO_ADC_RANGE   = 0x02C,  // ADC_0_A_RANGE; 0_B, 1_A, 1_B follow every 4 bytes
    GPIO_LMK_RST     = 0x040,
    GPIO_LMK_LD      = 0x044,
    GPIO_LMK_SYNC    = 0x04C,
    GPIO_HMC_LD      = 0x050,
    GPIO_HMC_CE      = 0x054,
    GPIO_JESD_RESET  = 0x070,
    GPIO_FIFO_CTRL   = 0x074,
    GPIO_FIFO_STATUS = 0x078,
    GPIO_SCRATCH     = 0xFF4,
    GPIO_VER         = 0xFF8,
    GPIO_SIG         = 0xFFC,
};

namespace gpio_core {

enum gpio_kind : uint8_t {
    K_RW,         // read-write within mask
    K_STRAP,      // the ORDERING_OPTION_B strap
    K_OVR,        // sticky overrange of the four channels
    K_RANGE,      // peak hold of one channel
    K_FORMAT,     // data format, ADC_RANGE_CLR (a pulse)
    K_LMK_RST,    // holds the LMK04828 in reset
    K_LMK_LD,     // LMK04828 lock-detect pins
    K_LMK_SYNC,   // LMK04828 SYNC line
    K_HMC_LD,     // HMC835 lock detect
    K_FIFO_CTRL,  // write enable, reset of both sample FIFOs
    K_FIFO_STAT,  // status of both sample FIFOs
    K_VER,        // build version
    K_SIG,        // build signature
};

constexpr reg_row gpio_rows[] = {
    // offset               kind         power-on    mask        name
    {GPIO_STRAPS,           K_STRAP,     0x00000000, 0x00000001, "ORDERING_OPTION_B"},
    {GPIO_VCXO_EN,          K_RW,        0x00000000, 0x00000001, "VCXO_EN"},
    {GPIO_TRIG_CTRL,        K_RW,        0x00000000, 0xFFFFFFFF, "TRIG_CTRL"},
    {GPIO_USER_LED,         K_RW,        0x00000000, 0x00000007, "USER_LED"},
    {GPIO_ADC_PDWN,         K_RW,        0x00000000, 0x00000003, "ADC1_PDWN, ADC0_PDWN"},
    {GPIO_ADC_OVR,          K_OVR,       0x00000000, 0x0000000F, "ADC_OVR"},
    {GPIO_FORMAT,           K_FORMAT,    0x00000000, 0x00000003, "ADC_RANGE_CLR, data format"},
    {GPIO_ADC_RANGE,        K_RANGE,     0x00000000, 0x00000FFF, "ADC_0_A_RANGE"},
    {GPIO_ADC_RANGE + 0x4,  K_RANGE,     0x00000000, 0x00000FFF, "ADC_0_B_RANGE"},
    {GPIO_ADC_RANGE + 0x8,  K_RANGE,     0x00000000, 0x00000FFF, "ADC_1_A_RANGE"},
    {GPIO_ADC_RANGE + 0xC,  K_RANGE,     0x00000000, 0x00000FFF, "ADC_1_B_RANGE"},
    {GPIO_LMK_RST,          K_LMK_RST,   0x00000000, 0x00000001, "LMK04828_RST"},
    {GPIO_LMK_LD,           K_LMK_LD,    0x00000000, 0x00000003, "LMK04828_LD2, LD1"},
    {GPIO_LMK_SYNC,         K_LMK_SYNC,  0x00000000, 0x00000001, "LMK04828_SYNC_CTRL"},
    {GPIO_HMC_LD,           K_HMC_LD,    0x00000000, 0x00000001, "HMC835_LD"},
    {GPIO_HMC_CE,           K_RW,        0x00000001, 0x00000001, "HMC835_CE"},
    {GPIO_JESD_RESET,       K_RW,        0x00000007, 0x00000007, "JESD204_RESET: [1:0] cores, [2] shared"},
    {GPIO_FIFO_CTRL,        K_FIFO_CTRL, 0x00000000, 0x0000000C, "ADC_FIFO_WR_EN, ADC_FIFO_RST"},
    {GPIO_FIFO_STATUS,      K_FIFO_STAT, 0x00006000, 0x7FFF7FFF, "ADC_FIFO_STATUS: both empty"},
    {GPIO_SCRATCH,          K_RW,        0x00000000, 0xFFFFFFFF, "SCRATCH"},
    {GPIO_VER,              K_VER,       0x00000000, 0xFF000000, "VER"},
    {GPIO_SIG,              K_SIG,       0x00000000, 0xFFFFFFFF, "SIG"},
};

constexpr auto gpio_map = make_reg_map<0x400, 4>(gpio_rows);

// The fields of the core's registers. A register without fields here acts
// as one value (TRIG_CTRL, SCRATCH).
constexpr reg_field ORDERING_OPTION_B {GPIO_STRAPS, 0, 1, "ORDERING_OPTION_B strap"};
constexpr reg_field VCXO_EN           {GPIO_VCXO_EN, 0, 1, "VCXO_EN"};
constexpr reg_field USER_LED          {GPIO_USER_LED, 0, 3, "USER_LED"};
constexpr reg_field ADC_PDWN[2]       {{GPIO_ADC_PDWN, 0, 1, "ADC0_PDWN"}, {GPIO_ADC_PDWN, 1, 1, "ADC1_PDWN"}};
constexpr reg_field ADC_OVR           {GPIO_ADC_OVR, 0, 4, "sticky overrange, bit 2 adc + ch"};
constexpr reg_field RANGE_CLR         {GPIO_FORMAT, 0, 1, "ADC_RANGE_CLR: a pulse, reads 0"};
constexpr reg_field DATA_FORMAT       {GPIO_FORMAT, 1, 1, "data format: 1 offset binary"};
constexpr reg_field PEAK[4]           {{GPIO_ADC_RANGE, 0, 12, "ADC_0_A_RANGE"},
                                              {GPIO_ADC_RANGE + 0x4, 0, 12, "ADC_0_B_RANGE"},
                                              {GPIO_ADC_RANGE + 0x8, 0, 12, "ADC_1_A_RANGE"},
                                              {GPIO_ADC_RANGE + 0xC, 0, 12, "ADC_1_B_RANGE"}};
constexpr reg_field LMK_RST           {GPIO_LMK_RST, 0, 1, "LMK04828_RST"};
constexpr reg_field LMK_LD1           {GPIO_LMK_LD, 0, 1, "LMK04828_LD1"};
constexpr reg_field LMK_LD2           {GPIO_LMK_LD, 1, 1, "LMK04828_LD2"};
constexpr reg_field LMK_SYNC          {GPIO_LMK_SYNC, 0, 1, "LMK04828_SYNC"};
constexpr reg_field HMC_LD            {GPIO_HMC_LD, 0, 1, "HMC835_LD"};
constexpr reg_field HMC_CE            {GPIO_HMC_CE, 0, 1, "HMC835_CE"};
constexpr reg_field JESD_RESET[2]     {{GPIO_JESD_RESET, 0, 1, "JESD204 core 0 reset"},
                                              {GPIO_JESD_RESET, 1, 1, "JESD204 core 1 reset"}};
constexpr reg_field XCVR_RESET        {GPIO_JESD_RESET, 2, 1, "shared transceivers reset"};
constexpr reg_field FIFO_RST          {GPIO_FIFO_CTRL, 2, 1, "ADC_FIFO_RST: both FIFOs"};
constexpr reg_field FIFO_WR_EN        {GPIO_FIFO_CTRL, 3, 1, "ADC_FIFO_WR_EN"};
constexpr reg_field FIFO_STATUS[2]    {{GPIO_FIFO_STATUS, 0, 15, "FIFO 0 status"},
                                              {GPIO_FIFO_STATUS, 16, 15, "FIFO 1 status"}};
constexpr reg_field VERSION           {GPIO_VER, 24, 8, "build version"};
constexpr reg_field SIGNATURE         {GPIO_SIG, 0, 32, "build signature"};

constexpr const reg_field *gpio_fields[] = {
    &ORDERING_OPTION_B, &VCXO_EN, &USER_LED, &ADC_PDWN[0], &ADC_PDWN[1], &ADC_OVR, &RANGE_CLR, &DATA_FORMAT,
    &PEAK[0], &PEAK[1], &PEAK[2], &PEAK[3], &LMK_RST, &LMK_LD1, &LMK_LD2, &LMK_SYNC, &HMC_LD, &HMC_CE,
    &JESD_RESET[0], &JESD_RESET[1], &XCVR_RESET, &FIFO_RST, &FIFO_WR_EN, &FIFO_STATUS[0], &FIFO_STATUS[1],
    &VERSION, &SIGNATURE,
};
static_assert(fields_fit(gpio_map, gpio_fields), "a GPIO field outside its register or over another");

}  // namespace gpio_core
