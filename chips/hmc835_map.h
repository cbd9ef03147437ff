// The HMC835's registers and fields, as the datasheet's register map gives
// them: the one description the model, the frequency plan's decoder and the
// analyser read by name.
#pragma once

// Internal linkage on purpose: the compile-time checks take the tables'
// addresses, which a weak (inline) symbol would not give them.

#include <cstdint>

#include "chips/reg_row.h"

namespace hmc835 {

enum hmc_kind : uint8_t {
    HMC_RW,
    HMC_RO,    // status: writes are ignored
    HMC_ID,    // register 0: reads the chip ID; written, it selects the read and resets
    HMC_LOCK,  // register 0x12: bit 1 is the lock detect
};

// From the HMC835 datasheet's register map; (?) marks a power-on value the
// datasheet facts at hand leave open (taken from the HMC830 sibling or a
// plausible guess).
constexpr reg_row hmc_rows[] = {
    // reg kind       por       mask      name
    {0x00, HMC_ID,   0xC7701A, 0xFFFFFF, "ID / read address, soft reset"},
    {0x01, HMC_RW,   0x000002, 0xFFFFFF, "Chip enable (RST)"},           // CE from SPI (?)
    {0x02, HMC_RW,   0x000001, 0xFFFFFF, "REFDIV"},
    {0x03, HMC_RW,   0x000019, 0xFFFFFF, "Frequency integer"},
    {0x04, HMC_RW,   0x000000, 0xFFFFFF, "Frequency fractional"},
    {0x05, HMC_RW,   0x000000, 0xFFFFFF, "VCO SPI"},                     // (?)
    {0x06, HMC_RW,   0x030F0A, 0xFFFFFF, "Delta-sigma modulator"},       // (?)
    {0x07, HMC_RW,   0x00014D, 0xFFFFFF, "Lock detect"},                 // (?)
    {0x08, HMC_RW,   0xC1BEFF, 0xFFFFFF, "Analog EN"},                   // (?)
    {0x09, HMC_RW,   0x547264, 0xFFFFFF, "Charge pump"},                 // (?)
    {0x0A, HMC_RW,   0x002046, 0xFFFFFF, "VCO autocal"},                 // (?)
    {0x0B, HMC_RW,   0x07C021, 0xFFFFFF, "PD"},                          // (?)
    {0x0C, HMC_RW,   0x000000, 0xFFFFFF, "Exact frequency"},
    {0x0D, HMC_RW,   0x000000, 0xFFFFFF, "GPO SPI RDIV"},
    {0x0E, HMC_RW,   0x000000, 0xFFFFFF, "Reserved"},
    {0x0F, HMC_RW,   0x000001, 0xFFFFFF, "GPO select"},                  // lock detect on LD_SDO
    {0x10, HMC_RO,   0x000080, 0xFFFFFF, "VCO tune"},                    // (?)
    {0x11, HMC_RO,   0x07FFFF, 0xFFFFFF, "SAR"},                         // (?)
    {0x12, HMC_LOCK, 0x000000, 0xFFFFFF, "GPO2 / lock detect"},
    {0x13, HMC_RO,   0x001259, 0xFFFFFF, "BIST"},
    {0x14, HMC_RW,   0x000220, 0xFFFFFF, "Auxiliary SPI"},               // (?)
    {0x15, HMC_RW,   0x0F48A0, 0xFFFFFF, "Manual VCO config"},           // (?)
    {0x16, HMC_RW,   0x0006C1, 0xFFFFFF, "Gain divider"},                // (?)
    {0x17, HMC_RW,   0x0001AB, 0xFFFFFF, "Modes"},                       // (?)
    {0x18, HMC_RW,   0x0054C1, 0xFFFFFF, "Bias"},                        // (?)
    {0x19, HMC_RW,   0x000AAA, 0xFFFFFF, "Cals"},                        // (?)
    {0x1A, HMC_RW,   0xB29D0B, 0xFFFFFF, "Seed"},                        // (?)
};

constexpr auto hmc_map = make_reg_map<0x20, 1>(hmc_rows);

// The fields the chip acts on (datasheet register map; (?) as in the rows).
// A register without fields here acts as one value or has no effect on the
// card (docs/card-model.md: every writable field).
constexpr reg_field READ_ADDR      {0x00, 0, 5, "register to read (open mode)"};
constexpr reg_field SOFT_RESET     {0x00, 5, 1, "soft reset"};
constexpr reg_field CE_FROM_SPI    {0x01, 0, 1, "chip enable taken from SPI"};        // (?)
constexpr reg_field CE_SPI         {0x01, 1, 1, "chip enable by SPI"};
constexpr reg_field REFDIV         {0x02, 0, 14, "reference divider"};
constexpr reg_field N_INT          {0x03, 0, 19, "integer N"};
constexpr reg_field N_FRAC         {0x04, 0, 24, "fractional N"};
constexpr reg_field LD_WINDOW      {0x07, 0, 3, "lock-detect window count"};
constexpr reg_field LD_TRAIN       {0x07, 20, 1, "lock-detect timer training"};
constexpr reg_field LOOP_ENABLES   {0x08, 0, 5, "bias, charge pump, PD, reference and VCO buffers"};
constexpr reg_field PRESCALER_EN   {0x08, 9, 2, "prescaler clock, VCO buffer and prescaler bias"};  // (?)
constexpr reg_field CP_DN          {0x09, 0, 7, "charge-pump down current, 20 uA steps"};
constexpr reg_field CP_UP          {0x09, 7, 7, "charge-pump up current, 20 uA steps"};
constexpr reg_field PD_SHORT       {0x0B, 3, 1, "phase-detector inputs shorted"};     // (?)
constexpr reg_field PD_INVERT      {0x0B, 4, 1, "phase-detector polarity inverted"};  // (?)
constexpr reg_field PD_UP_EN       {0x0B, 5, 1, "phase-detector up output"};
constexpr reg_field PD_DN_EN       {0x0B, 6, 1, "phase-detector down output"};
constexpr reg_field PD_FORCE       {0x0B, 8, 2, "charge pump forced up, down"};      // (?)
constexpr reg_field GPO_SEL        {0x0F, 0, 5, "GPO select (1 lock detect)"};
constexpr reg_field GPO_TEST       {0x0F, 5, 1, "GPO test level"};                   // (?)
constexpr reg_field SDO_NO_AUTOMUX {0x0F, 6, 1, "prevent automux SDO"};              // (?)
constexpr reg_field LDO_ALWAYS_ON  {0x0F, 7, 1, "LDO driver always on: no effect on the card"};
constexpr reg_field SDO_NO_PFET    {0x0F, 8, 1, "LD/SDO high-side driver off"};      // (?)
constexpr reg_field LOCK_DETECT    {0x12, 1, 1, "lock detect"};
constexpr reg_field OUT_DIV        {0x16, 0, 6, "output divider: 0 mute, 1 fundamental, even 2-62"};

constexpr const reg_field *hmc_fields[] = {
    &READ_ADDR, &SOFT_RESET, &CE_FROM_SPI, &CE_SPI, &REFDIV, &N_INT, &N_FRAC, &LD_WINDOW, &LD_TRAIN,
    &LOOP_ENABLES, &PRESCALER_EN, &CP_DN, &CP_UP, &PD_SHORT, &PD_INVERT, &PD_UP_EN, &PD_DN_EN, &PD_FORCE,
    &GPO_SEL, &GPO_TEST, &SDO_NO_AUTOMUX, &LDO_ALWAYS_ON, &SDO_NO_PFET, &LOCK_DETECT, &OUT_DIV,
};
static_assert(fields_fit(hmc_map, hmc_fields), "an HMC835 field outside its register or over another");

// Lock-detect window counts of reg 0x07 [2:0], in PFD cycles (HMC830 family (?)).
constexpr uint32_t ld_window_cycles[8] = {5, 32, 96, 256, 512, 2048, 8192, 65535};

}  // namespace hmc835
