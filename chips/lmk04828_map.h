// The LMK04828's registers and fields, as the datasheet's register map gives
// them: the one description the model, the frequency plan's decoder and the
// analyser read by name.
#pragma once

// Internal linkage on purpose: the compile-time checks take the tables'
// addresses, which a weak (inline) symbol would not give them.

#include <cstddef>
#include <cstdint>

#include "chips/reg_row.h"

namespace lmk04828 {

// Builds the chip's whole register table at compile time and names the bit fields that other code
// reads and writes by. The seven clock-output groups repeat one pattern, so build_rows() expands a
// seven-row template into 49 rows and appends the single registers; make_reg_map then indexes the
// result by address as lmk_map. Fields are separate records of address, lowest bit and width, and
// those split over registers are reg_wide lists with the most significant part first. Static
// assertions tie the two halves together, so a field that leaves its register or overlaps another
// stops the build. Group fields are stored for group 0 and moved by in_group().
enum lmk_kind : uint8_t {
    LMK_RW,        // holds what is written
    LMK_RO,        // identity: writes are ignored
    LMK_READBACK,  // live status
    LMK_RESET,     // 0x000: bit 7 resets the chip and clears itself
};

// Registers outside the clock-output groups, from the LMK04828 datasheet's
// register map; (?) marks a power-on value the datasheet leaves open.
constexpr reg_row lmk_rows[] = {
    // addr  kind          por   mask  name
    {0x000, LMK_RESET,    0x00, 0xFF, "RESET, SPI_3WIRE_DIS"},
    {0x002, LMK_RW,       0x00, 0xFF, "POWERDOWN"},
    {0x003, LMK_RO,       0x06, 0xFF, "ID_DEVICE_TYPE"},
    {0x004, LMK_RO,       0xD0, 0xFF, "ID_PROD[15:8]"},
    {0x005, LMK_RO,       0x5B, 0xFF, "ID_PROD[7:0]"},
    {0x006, LMK_RO,       0x20, 0xFF, "ID_MASKREV"},
    {0x00C, LMK_RO,       0x51, 0xFF, "ID_VNDR[15:8]"},
    {0x00D, LMK_RO,       0x04, 0xFF, "ID_VNDR[7:0]"},
    {0x138, LMK_RW,       0x04, 0xFF, "VCO_MUX, OSCout_MUX, OSCout_FMT"},
    {0x139, LMK_RW,       0x00, 0xFF, "SYSREF_CLKin0_MUX, SYSREF_MUX"},
    {0x13A, LMK_RW,       0x0C, 0xFF, "SYSREF_DIV[12:8]"},        // SYSREF_DIV 3072
    {0x13B, LMK_RW,       0x00, 0xFF, "SYSREF_DIV[7:0]"},
    {0x13C, LMK_RW,       0x00, 0xFF, "SYSREF_DDLY[12:8]"},
    {0x13D, LMK_RW,       0x08, 0xFF, "SYSREF_DDLY[7:0]"},
    {0x13E, LMK_RW,       0x03, 0xFF, "SYSREF_PULSE_CNT"},
    {0x13F, LMK_RW,       0x00, 0xFF, "PLL2_NCLK_MUX, PLL1_NCLK_MUX, FB_MUX, FB_MUX_EN"},
    {0x140, LMK_RW,       0x07, 0xFF, "PLL1_PD .. SYSREF_PLSR_PD"},  // SYSREF blocks down
    {0x141, LMK_RW,       0x00, 0xFF, "DDLYd_SYSREF_EN, DDLYdX_EN"},
    {0x142, LMK_RW,       0x00, 0xFF, "DDLYd_STEP_CNT"},
    {0x143, LMK_RW,       0x91, 0xFF, "SYSREF_CLR, SYNC_1SHOT_EN, SYNC_POL, SYNC_EN, SYNC_MODE"},
    {0x144, LMK_RW,       0x00, 0xFF, "SYNC_DISSYSREF, SYNC_DISX"},
    {0x145, LMK_RW,       0x00, 0xFF, "fixed, program 0x7F"},     // (?)
    {0x146, LMK_RW,       0x18, 0xFF, "CLKinX_EN, CLKinX_TYPE"},
    {0x147, LMK_RW,       0x3A, 0xFF, "CLKin_SEL_POL, CLKin_SEL_MODE, CLKinX_OUT_MUX"},
    {0x148, LMK_RW,       0x02, 0xFF, "CLKin_SEL0_MUX, CLKin_SEL0_TYPE"},
    {0x149, LMK_RW,       0x42, 0xFF, "SDIO_RDBK_TYPE, CLKin_SEL1_MUX, CLKin_SEL1_TYPE"},
    {0x14A, LMK_RW,       0x02, 0xFF, "RESET_MUX, RESET_TYPE"},
    {0x14B, LMK_RW,       0x16, 0xFF, "LOS_TIMEOUT, LOS_EN, TRACK_EN, HOLDOVER_FORCE, MAN_DAC"},
    {0x14C, LMK_RW,       0x00, 0xFF, "MAN_DAC[7:0]"},            // MAN_DAC 512
    {0x14D, LMK_RW,       0x00, 0xFF, "DAC_TRIP_LOW"},
    {0x14E, LMK_RW,       0x00, 0xFF, "DAC_CLK_MULT, DAC_TRIP_HIGH"},
    {0x14F, LMK_RW,       0x7F, 0xFF, "DAC_CLK_CNTR"},
    {0x150, LMK_RW,       0x03, 0xFF, "HOLDOVER_*_DET, HITLESS_SWITCH, HOLDOVER_EN"},
    {0x151, LMK_RW,       0x02, 0xFF, "HOLDOVER_DLD_CNT[13:8]"},  // 512
    {0x152, LMK_RW,       0x00, 0xFF, "HOLDOVER_DLD_CNT[7:0]"},
    {0x153, LMK_RW,       0x00, 0xFF, "CLKin0_R[13:8]"},          // 120
    {0x154, LMK_RW,       0x78, 0xFF, "CLKin0_R[7:0]"},
    {0x155, LMK_RW,       0x00, 0xFF, "CLKin1_R[13:8]"},          // 150
    {0x156, LMK_RW,       0x96, 0xFF, "CLKin1_R[7:0]"},
    {0x157, LMK_RW,       0x00, 0xFF, "CLKin2_R[13:8]"},          // 150
    {0x158, LMK_RW,       0x96, 0xFF, "CLKin2_R[7:0]"},
    {0x159, LMK_RW,       0x00, 0xFF, "PLL1_N[13:8]"},            // 120
    {0x15A, LMK_RW,       0x78, 0xFF, "PLL1_N[7:0]"},
    {0x15B, LMK_RW,       0xD4, 0xFF, "PLL1_WND_SIZE, PLL1_CP_TRI, PLL1_CP_POL, PLL1_CP_GAIN"},
    {0x15C, LMK_RW,       0x20, 0xFF, "PLL1_DLD_CNT[13:8]"},      // 8192
    {0x15D, LMK_RW,       0x00, 0xFF, "PLL1_DLD_CNT[7:0]"},
    {0x15E, LMK_RW,       0x00, 0xFF, "PLL1_R_DLY, PLL1_N_DLY"},
    {0x15F, LMK_RW,       0x0E, 0xFF, "PLL1_LD_MUX, PLL1_LD_TYPE"},  // (?)
    {0x160, LMK_RW,       0x00, 0xFF, "PLL2_R[11:8]"},            // 2
    {0x161, LMK_RW,       0x02, 0xFF, "PLL2_R[7:0]"},
    {0x162, LMK_RW,       0x5D, 0xFF, "PLL2_P, OSCin_FREQ, PLL2_XTAL_EN, PLL2_REF_2X_EN"},
    {0x163, LMK_RW,       0x00, 0xFF, "PLL2_N_CAL[17:16]"},       // 12 (?)
    {0x164, LMK_RW,       0x00, 0xFF, "PLL2_N_CAL[15:8]"},
    {0x165, LMK_RW,       0x0C, 0xFF, "PLL2_N_CAL[7:0]"},
    {0x166, LMK_RW,       0x00, 0xFF, "PLL2_FCAL_DIS, PLL2_N[17:16]"},  // 12 (?)
    {0x167, LMK_RW,       0x00, 0xFF, "PLL2_N[15:8]"},
    {0x168, LMK_RW,       0x0C, 0xFF, "PLL2_N[7:0]"},
    {0x169, LMK_RW,       0x59, 0xFF, "PLL2_WND_SIZE, PLL2_CP_GAIN, PLL2_CP_POL, PLL2_CP_TRI"},
    {0x16A, LMK_RW,       0x20, 0xFF, "SYSREF_REQ_EN, PLL2_DLD_CNT[13:8]"},  // 8192
    {0x16B, LMK_RW,       0x00, 0xFF, "PLL2_DLD_CNT[7:0]"},
    {0x16C, LMK_RW,       0x00, 0xFF, "PLL2_LF_R4, PLL2_LF_R3"},
    {0x16D, LMK_RW,       0x00, 0xFF, "PLL2_LF_C4, PLL2_LF_C3"},
    {0x16E, LMK_RW,       0x16, 0xFF, "PLL2_LD_MUX, PLL2_LD_TYPE"},
    {0x171, LMK_RW,       0xAA, 0xFF, "fixed 0xAA"},
    {0x172, LMK_RW,       0x02, 0xFF, "fixed 0x02"},
    {0x173, LMK_RW,       0x00, 0xFF, "PLL2_PRE_PD, PLL2_PD"},    // (?)
    {0x17C, LMK_RW,       0x00, 0xFF, "OPT_REG_1, program 21"},   // (?)
    {0x17D, LMK_RW,       0x00, 0xFF, "OPT_REG_2, program 51"},   // (?)
    {0x182, LMK_READBACK, 0x00, 0xFF, "RB_PLL1_LD_LOST, RB_PLL1_LD, CLR_PLL1_LD_LOST"},
    {0x183, LMK_READBACK, 0x00, 0xFF, "RB_PLL2_LD_LOST, RB_PLL2_LD, CLR_PLL2_LD_LOST"},
    {0x184, LMK_READBACK, 0x00, 0xFF, "RB_DAC_VALUE[9:8], RB_CLKinX_SEL, RB_CLKinX_LOS"},
    {0x185, LMK_READBACK, 0x00, 0xFF, "RB_DAC_VALUE[7:0]"},
    {0x188, LMK_READBACK, 0x00, 0xFF, "RB_HOLDOVER"},
};

// The seven clock-output groups: DCLKout(2k) and SDCLKout(2k+1) at
// 0x100 + 8k + d for d = 0, 1, 3 to 7 (d = 2 is no register). Power-on
// dividers and power-downs per the datasheet: pairs 0_1, 2_3 and 12_13 start
// powered down, the others as LVDS.
struct lmk_group_row {
    // Offset inside a group's block of eight addresses, added to 0x100 + 8k by build_rows().
    uint8_t     d;
    const char *name;
};

// The length 7 is also one of the factors in LMK_ROWS. An entry left out would be zero-filled to d
// = 0 and so repeat the group's first address, which make_reg_map rejects.
constexpr lmk_group_row lmk_group_rows[7] = {
    {0, "CLKout_ODL, CLKout_IDL, DCLKout_DIV"},
    {1, "DCLKout_DDLY_CNTH, DCLKout_DDLY_CNTL"},
    {3, "DCLKout_ADLY, DCLKout_ADLY_MUX, DCLKout_MUX"},
    {4, "DCLKout_HS, SDCLKout_MUX, SDCLKout_DDLY, SDCLKout_HS"},
    {5, "SDCLKout_ADLY_EN, SDCLKout_ADLY"},
    {6, "DCLKout_DDLY_PD .. CLKout_PD, SDCLKout_DIS_MODE, SDCLKout_PD"},
    {7, "SDCLKout_POL, SDCLKout_FMT, DCLKout_POL, DCLKout_FMT"},
};

// Indexed by group k, as is lmk_group_pd, so entry 3 belongs to the pair 6_7 at 0x118. Each value
// goes unchanged into the register at d = 0 and must fit the five bits of DCLK_DIV.
constexpr uint8_t lmk_group_div[7] = {2, 4, 8, 8, 8, 8, 2};
constexpr bool    lmk_group_pd[7]  = {true, true, false, false, false, false, true};

// Power-on value of the register at offset d in group k, with k from 0 to 6. Only offsets 0, 6 and
// 7 differ between groups; offsets 3, 4 and 5 take the default and start at 0.
constexpr uint8_t lmk_group_por(int k, int d)
{
    switch (d) {
    case 0: return lmk_group_div[k];
    case 1: return 0x55;                             // DDLY_CNTH 5, DDLY_CNTL 5
    // The two values differ only in bit 3, which is GROUP_PD: 0x79 has it set and 0x71 has it
    // clear. Bit 0, SDCLK_PD, is set in both, so the SDCLKout half starts powered down even in a
    // group that is running.
    case 6: return lmk_group_pd[k] ? 0x79 : 0x71;    // HSg, ADLYg, ADLY, SDCLK down
    case 7: return lmk_group_pd[k] ? 0x00 : 0x01;    // DCLKout format: off or LVDS
    default: return 0x00;
    }
}

// The single registers plus seven groups of seven. It has to equal the number of rows build_rows()
// writes: too small and the constant evaluation runs past the array, too large and zeroed rows are
// left at the end.
constexpr size_t LMK_ROWS = sizeof lmk_rows / sizeof lmk_rows[0] + 7 * 7;

// Wraps the array because a function cannot return a bare one.
struct lmk_all_rows {
    reg_row row[LMK_ROWS];
};

constexpr lmk_all_rows build_rows()
{
    // Zeroed first, so a row that was never filled would have address 0, collide with the RESET
    // row and be refused by make_reg_map.
    lmk_all_rows a{};
    size_t n = 0;
    // Group rows go in first, ordered by group and then by template row; k = 2 with d = 6 gives
    // 0x100 + 16 + 6 = 0x116. The order does not affect lookups, which go through the address
    // index.
    for (int k = 0; k < 7; ++k)
        for (const lmk_group_row &g : lmk_group_rows)
            a.row[n++] = {static_cast<uint16_t>(0x100 + 8 * k + g.d), LMK_RW, lmk_group_por(k, g.d), 0xFF, g.name};
    for (const reg_row &r : lmk_rows)
        a.row[n++] = r;
    return a;
}

// A named constant rather than a temporary, so that its row member can be passed to make_reg_map
// as an array whose length is deduced.
constexpr lmk_all_rows all_rows = build_rows();
// Covers addresses 0x000 to 0x1FF at one address per register; find() returns null for gaps and
// for anything beyond. power_on() writes at each row's own address, so the array given to it must
// reach at least 0x188, the highest row.
constexpr auto         lmk_map  = make_reg_map<0x200, 1>(all_rows.row);

// Spot checks of the expansion: 0x100 is group 0's divider 2, 0x116 the power-downs of running
// group 2, 0x137 the formats of powered-down group 6, and 0x102 the hole at d = 2.
static_assert(lmk_map.find(0x100)->por == 0x02 && lmk_map.find(0x116)->por == 0x71 &&
              lmk_map.find(0x137)->por == 0x00 && lmk_map.find(0x102) == nullptr);

// The fields the chip acts on (datasheet register map). A register without
// fields here acts as one value or has no effect on the card
// (docs/card-model.md: every writable field). The clock-output groups' fields are given in group 0
// (0x100 + d); in_group() moves one to group k.
constexpr reg_field RESET          {0x000, 7, 1, "RESET"};
// Shares 0x000 with RESET, so a write that changes this bit must carry bit 7 as 0 or it resets the
// chip as well.
constexpr reg_field SPI_3WIRE_DIS  {0x000, 4, 1, "SPI_3WIRE_DIS"};
constexpr reg_field POWERDOWN      {0x002, 0, 1, "POWERDOWN"};
constexpr reg_field VCO_MUX        {0x138, 5, 2, "VCO_MUX"};
constexpr reg_field OSCOUT_MUX     {0x138, 4, 1, "OSCout_MUX"};
constexpr reg_field OSCOUT_FMT     {0x138, 0, 4, "OSCout_FMT"};
constexpr reg_field SYSREF_MUX     {0x139, 0, 2, "SYSREF_MUX"};
// This and the six fields after it are single bits of 0x140, where 1 means powered down. The
// power-on value 0x07 sets SYSREF_PD and SYSREF_DDLY_PD but leaves SYSREF_GBL_PD and the PLL1, VCO
// and OSCin bits clear.
constexpr reg_field PLL1_PD        {0x140, 7, 1, "PLL1_PD"};
constexpr reg_field VCO_LDO_PD     {0x140, 6, 1, "VCO_LDO_PD"};
constexpr reg_field VCO_PD         {0x140, 5, 1, "VCO_PD"};
constexpr reg_field OSCIN_PD       {0x140, 4, 1, "OSCin_PD"};
constexpr reg_field SYSREF_GBL_PD  {0x140, 3, 1, "SYSREF_GBL_PD"};
constexpr reg_field SYSREF_PD      {0x140, 2, 1, "SYSREF_PD"};
constexpr reg_field SYSREF_DDLY_PD {0x140, 1, 1, "SYSREF_DDLY_PD"};
constexpr reg_field SYNC_1SHOT_EN  {0x143, 6, 1, "SYNC_1SHOT_EN"};
constexpr reg_field SYNC_POL       {0x143, 5, 1, "SYNC_POL"};
constexpr reg_field SYNC_EN        {0x143, 4, 1, "SYNC_EN"};
// From the power-on value 0x91 this reads 1, SYNC_EN reads 1 and SYNC_POL reads 0.
constexpr reg_field SYNC_MODE      {0x143, 0, 2, "SYNC_MODE"};
constexpr reg_field SYNC_DISSYSREF {0x144, 7, 1, "SYNC_DISSYSREF"};
constexpr reg_field SYNC_DISX      {0x144, 0, 7, "SYNC_DISX"};
// Three bits, read as one number from 0 to 7. At power-on 0x18 gives (0x18 & 0x38) >> 3 = 3, so
// the lower two enables are set and the third is clear.
constexpr reg_field CLKIN_EN       {0x146, 3, 3, "CLKinX_EN"};
// The power-on value 0x3A gives 3 here and 2 in CLKIN1_OUT_MUX, which sits in the bits just below.
constexpr reg_field CLKIN_SEL_MODE {0x147, 4, 3, "CLKin_SEL_MODE"};
constexpr reg_field CLKIN1_OUT_MUX {0x147, 2, 2, "CLKin1_OUT_MUX"};
constexpr reg_field PLL1_CP_TRI    {0x15B, 5, 1, "PLL1_CP_TRI"};
// Text after the first ": " in a field's name is a description; field_label() and cite_named() cut
// it off, so keep that separator when adding one.
constexpr reg_field PLL1_CP_POL    {0x15B, 4, 1, "PLL1_CP_POL: 1 positive"};
// The power-on value 0xD4 has 4 in its low four bits, which is 50 + 4 * 100 = 450 uA.
constexpr reg_field PLL1_CP_GAIN   {0x15B, 0, 4, "PLL1_CP_GAIN: 50 uA + 100 uA steps"};
constexpr reg_field PLL1_LD_MUX    {0x15F, 3, 5, "PLL1_LD_MUX"};
// A code rather than the divisor itself, so it must be translated before use: the power-on value
// 0x5D gives code 2, which divides by 2, while code 0 divides by 8.
constexpr reg_field PLL2_P         {0x162, 5, 3, "PLL2_P: 0 is 8, 1 and 2 are 2"};
constexpr reg_field PLL2_REF_2X_EN {0x162, 0, 1, "PLL2_REF_2X_EN"};
constexpr reg_field PLL2_CP_POL    {0x169, 2, 1, "PLL2_CP_POL: 0 negative"};
constexpr reg_field PLL2_CP_TRI    {0x169, 1, 1, "PLL2_CP_TRI"};
constexpr reg_field PLL2_LD_MUX    {0x16E, 3, 5, "PLL2_LD_MUX"};
constexpr reg_field PLL2_PRE_PD    {0x173, 6, 1, "PLL2_PRE_PD"};
constexpr reg_field PLL2_PD        {0x173, 5, 1, "PLL2_PD"};
// Index 0 is PLL1 and index 1 is PLL2, here and in RB_LD and RB_LD_LOST. The clear bit shares its
// register with the two status bits, one register per PLL.
constexpr reg_field CLR_LD_LOST[2] {{0x182, 0, 1, "CLR_PLL1_LD_LOST"}, {0x183, 0, 1, "CLR_PLL2_LD_LOST"}};
constexpr reg_field RB_LD[2]       {{0x182, 1, 1, "RB_PLL1_LD"}, {0x183, 1, 1, "RB_PLL2_LD"}};
constexpr reg_field RB_LD_LOST[2]  {{0x182, 2, 1, "RB_PLL1_LD_LOST"}, {0x183, 2, 1, "RB_PLL2_LD_LOST"}};
// Two entries against three in RB_CLKIN_SEL, so a loop over the inputs cannot use one bound for
// both.
constexpr reg_field RB_CLKIN_LOS[2] {{0x184, 0, 1, "RB_CLKin0_LOS"}, {0x184, 1, 1, "RB_CLKin1_LOS"}};
constexpr reg_field RB_CLKIN_SEL[3] {{0x184, 3, 1, "RB_CLKin0_SEL"}, {0x184, 4, 1, "RB_CLKin1_SEL"},
                                     {0x184, 5, 1, "RB_CLKin2_SEL"}};
// Five bits hold 0 to 31, so a divider of 32 is stored as 0 and a reader must turn 0 back into 32
// before dividing by it.
constexpr reg_field DCLK_DIV       {0x100, 0, 5, "DCLKout_DIV: 0 is 32"};
constexpr reg_field DCLK_MUX       {0x103, 0, 2, "DCLKout_MUX"};
constexpr reg_field SDCLK_MUX      {0x104, 5, 1, "SDCLKout_MUX: 1 SYSREF"};
constexpr reg_field GROUP_PD       {0x106, 3, 1, "CLKout_PD"};
constexpr reg_field SDCLK_PD       {0x106, 0, 1, "SDCLKout_PD"};
constexpr reg_field DCLK_FMT       {0x107, 0, 3, "DCLKout_FMT"};
constexpr reg_field SDCLK_FMT      {0x107, 4, 3, "SDCLKout_FMT"};

// The fields that span registers.
constexpr reg_wide SYSREF_DIV   {{{0x13A, 0, 5, "SYSREF_DIV[12:8]"}, {0x13B, 0, 8, "SYSREF_DIV[7:0]"}}, 2, "SYSREF_DIV"};
// Indexed by input number. A high part of six bits and a low part of eight make 14 bits; CLKin1's
// power-on bytes 0x00 and 0x96 read as 0 * 256 + 150 = 150.
constexpr reg_wide CLKIN_R[3]   {{{{0x153, 0, 6, "CLKin0_R[13:8]"}, {0x154, 0, 8, "CLKin0_R[7:0]"}}, 2, "CLKin0_R"},
                                 {{{0x155, 0, 6, "CLKin1_R[13:8]"}, {0x156, 0, 8, "CLKin1_R[7:0]"}}, 2, "CLKin1_R"},
                                 {{{0x157, 0, 6, "CLKin2_R[13:8]"}, {0x158, 0, 8, "CLKin2_R[7:0]"}}, 2, "CLKin2_R"}};
constexpr reg_wide PLL1_N       {{{0x159, 0, 6, "PLL1_N[13:8]"}, {0x15A, 0, 8, "PLL1_N[7:0]"}}, 2, "PLL1_N"};
// The power-on bytes 0x20 and 0x00 read as 32 * 256 = 8192.
constexpr reg_wide PLL1_DLD_CNT {{{0x15C, 0, 6, "PLL1_DLD_CNT[13:8]"}, {0x15D, 0, 8, "PLL1_DLD_CNT[7:0]"}}, 2,
                                 "PLL1_DLD_CNT"};
constexpr reg_wide PLL2_R       {{{0x160, 0, 4, "PLL2_R[11:8]"}, {0x161, 0, 8, "PLL2_R[7:0]"}}, 2, "PLL2_R"};
// Three parts, the most reg_wide can hold, giving 2 + 8 + 8 = 18 bits. The order of the parts
// matters: of() shifts what it has so far left by the next part's width, and low() takes the last
// one.
constexpr reg_wide PLL2_N       {{{0x166, 0, 2, "PLL2_N[17:16]"}, {0x167, 0, 8, "PLL2_N[15:8]"},
                                  {0x168, 0, 8, "PLL2_N[7:0]"}}, 3, "PLL2_N"};
constexpr reg_wide PLL2_DLD_CNT {{{0x16A, 0, 6, "PLL2_DLD_CNT[13:8]"}, {0x16B, 0, 8, "PLL2_DLD_CNT[7:0]"}}, 2,
                                 "PLL2_DLD_CNT"};

// The compile-time check sees only what is listed here or in lmk_wides, so a new field must be
// added to one of them. Array fields are listed element by element.
constexpr const reg_field *lmk_fields[] = {
    &RESET, &SPI_3WIRE_DIS, &POWERDOWN, &VCO_MUX, &OSCOUT_MUX, &OSCOUT_FMT, &SYSREF_MUX, &PLL1_PD, &VCO_LDO_PD,
    &VCO_PD, &OSCIN_PD, &SYSREF_GBL_PD, &SYSREF_PD, &SYSREF_DDLY_PD, &SYNC_1SHOT_EN, &SYNC_POL, &SYNC_EN,
    &SYNC_MODE, &SYNC_DISSYSREF, &SYNC_DISX, &CLKIN_EN, &CLKIN_SEL_MODE, &CLKIN1_OUT_MUX, &PLL1_CP_TRI,
    &PLL1_CP_POL, &PLL1_CP_GAIN, &PLL1_LD_MUX, &PLL2_P, &PLL2_REF_2X_EN, &PLL2_CP_POL, &PLL2_CP_TRI,
    &PLL2_LD_MUX, &PLL2_PRE_PD, &PLL2_PD, &CLR_LD_LOST[0], &CLR_LD_LOST[1], &RB_LD[0], &RB_LD[1],
    &RB_LD_LOST[0], &RB_LD_LOST[1], &RB_CLKIN_LOS[0], &RB_CLKIN_LOS[1], &RB_CLKIN_SEL[0], &RB_CLKIN_SEL[1],
    &RB_CLKIN_SEL[2], &DCLK_DIV, &DCLK_MUX, &SDCLK_MUX, &GROUP_PD, &SDCLK_PD, &DCLK_FMT, &SDCLK_FMT,
};
constexpr const reg_wide *lmk_wides[] = {
    &SYSREF_DIV, &CLKIN_R[0], &CLKIN_R[1], &CLKIN_R[2], &PLL1_N, &PLL1_DLD_CNT, &PLL2_R, &PLL2_N, &PLL2_DLD_CNT,
};
// Wide fields are split into their parts and compared with the single fields too, so an overlap
// between the two lists is also caught. Group fields are checked in group 0 only, which is enough
// because the other groups repeat the same offsets and masks.
static_assert(fields_fit(lmk_map, lmk_fields, lmk_wides), "an LMK04828 field outside its register or over another");

// A group-0 field as it lies in clock-output group k.
constexpr reg_field in_group(const reg_field &f, uint32_t k)
{
    // DCLK_DIV with k = 3 moves from 0x100 to 0x118. Pass only group-0 fields and k up to 6: k = 7
    // would land on 0x138, which is the VCO_MUX register.
    return {static_cast<uint16_t>(f.addr + 8 * k), f.lsb, f.width, f.name};
}

}  // namespace lmk04828
