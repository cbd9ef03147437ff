// The LMK04828: its register file with the chip's power-on values, reset,
// identity and the SPI frame it decodes.

#include "card.h"

namespace {

enum lmk_kind : uint8_t {
    LMK_RW,        // holds what is written
    LMK_RO,        // identity: writes are ignored
    LMK_READBACK,  // live status from the clock tree
    LMK_RESET,     // 0x000: bit 7 resets the chip and clears itself
};

struct lmk_row {
    uint16_t    addr;
    uint8_t     por;   // power-on value
    lmk_kind    kind;
    const char *name;
};

// Registers outside the clock-output groups, from the LMK04828 datasheet's
// register map; (?) marks a power-on value the datasheet leaves open.
constexpr lmk_row lmk_rows[] = {
    // addr   por   kind          name
    {0x000,  0x00, LMK_RESET,    "RESET, SPI_3WIRE_DIS"},
    {0x002,  0x00, LMK_RW,       "POWERDOWN"},
    {0x003,  0x06, LMK_RO,       "ID_DEVICE_TYPE"},
    {0x004,  0xD0, LMK_RO,       "ID_PROD[15:8]"},
    {0x005,  0x5B, LMK_RO,       "ID_PROD[7:0]"},
    {0x006,  0x20, LMK_RO,       "ID_MASKREV"},
    {0x00C,  0x51, LMK_RO,       "ID_VNDR[15:8]"},
    {0x00D,  0x04, LMK_RO,       "ID_VNDR[7:0]"},
    {0x138,  0x04, LMK_RW,       "VCO_MUX, OSCout_MUX, OSCout_FMT"},
    {0x139,  0x00, LMK_RW,       "SYSREF_CLKin0_MUX, SYSREF_MUX"},
    {0x13A,  0x0C, LMK_RW,       "SYSREF_DIV[12:8]"},        // SYSREF_DIV 3072
    {0x13B,  0x00, LMK_RW,       "SYSREF_DIV[7:0]"},
    {0x13C,  0x00, LMK_RW,       "SYSREF_DDLY[12:8]"},
    {0x13D,  0x08, LMK_RW,       "SYSREF_DDLY[7:0]"},
    {0x13E,  0x03, LMK_RW,       "SYSREF_PULSE_CNT"},
    {0x13F,  0x00, LMK_RW,       "PLL2_NCLK_MUX, PLL1_NCLK_MUX, FB_MUX, FB_MUX_EN"},
    {0x140,  0x07, LMK_RW,       "PLL1_PD .. SYSREF_PLSR_PD"},  // SYSREF blocks down
    {0x141,  0x00, LMK_RW,       "DDLYd_SYSREF_EN, DDLYdX_EN"},
    {0x142,  0x00, LMK_RW,       "DDLYd_STEP_CNT"},
    {0x143,  0x91, LMK_RW,       "SYSREF_CLR, SYNC_1SHOT_EN, SYNC_POL, SYNC_EN, SYNC_MODE"},
    {0x144,  0x00, LMK_RW,       "SYNC_DISSYSREF, SYNC_DISX"},
    {0x145,  0x00, LMK_RW,       "fixed, program 0x7F"},     // (?)
    {0x146,  0x18, LMK_RW,       "CLKinX_EN, CLKinX_TYPE"},
    {0x147,  0x3A, LMK_RW,       "CLKin_SEL_POL, CLKin_SEL_MODE, CLKinX_OUT_MUX"},
    {0x148,  0x02, LMK_RW,       "CLKin_SEL0_MUX, CLKin_SEL0_TYPE"},
    {0x149,  0x42, LMK_RW,       "SDIO_RDBK_TYPE, CLKin_SEL1_MUX, CLKin_SEL1_TYPE"},
    {0x14A,  0x02, LMK_RW,       "RESET_MUX, RESET_TYPE"},
    {0x14B,  0x16, LMK_RW,       "LOS_TIMEOUT, LOS_EN, TRACK_EN, HOLDOVER_FORCE, MAN_DAC"},
    {0x14C,  0x00, LMK_RW,       "MAN_DAC[7:0]"},            // MAN_DAC 512
    {0x14D,  0x00, LMK_RW,       "DAC_TRIP_LOW"},
    {0x14E,  0x00, LMK_RW,       "DAC_CLK_MULT, DAC_TRIP_HIGH"},
    {0x14F,  0x7F, LMK_RW,       "DAC_CLK_CNTR"},
    {0x150,  0x03, LMK_RW,       "HOLDOVER_*_DET, HITLESS_SWITCH, HOLDOVER_EN"},
    {0x151,  0x02, LMK_RW,       "HOLDOVER_DLD_CNT[13:8]"},  // 512
    {0x152,  0x00, LMK_RW,       "HOLDOVER_DLD_CNT[7:0]"},
    {0x153,  0x00, LMK_RW,       "CLKin0_R[13:8]"},          // 120
    {0x154,  0x78, LMK_RW,       "CLKin0_R[7:0]"},
    {0x155,  0x00, LMK_RW,       "CLKin1_R[13:8]"},          // 150
    {0x156,  0x96, LMK_RW,       "CLKin1_R[7:0]"},
    {0x157,  0x00, LMK_RW,       "CLKin2_R[13:8]"},          // 150
    {0x158,  0x96, LMK_RW,       "CLKin2_R[7:0]"},
    {0x159,  0x00, LMK_RW,       "PLL1_N[13:8]"},            // 120
    {0x15A,  0x78, LMK_RW,       "PLL1_N[7:0]"},
    {0x15B,  0xD4, LMK_RW,       "PLL1_WND_SIZE, PLL1_CP_TRI, PLL1_CP_POL, PLL1_CP_GAIN"},
    {0x15C,  0x20, LMK_RW,       "PLL1_DLD_CNT[13:8]"},      // 8192
    {0x15D,  0x00, LMK_RW,       "PLL1_DLD_CNT[7:0]"},
    {0x15E,  0x00, LMK_RW,       "PLL1_R_DLY, PLL1_N_DLY"},
    {0x15F,  0x0E, LMK_RW,       "PLL1_LD_MUX, PLL1_LD_TYPE"},  // (?)
    {0x160,  0x00, LMK_RW,       "PLL2_R[11:8]"},            // 2
    {0x161,  0x02, LMK_RW,       "PLL2_R[7:0]"},
    {0x162,  0x5D, LMK_RW,       "PLL2_P, OSCin_FREQ, PLL2_XTAL_EN, PLL2_REF_2X_EN"},
    {0x163,  0x00, LMK_RW,       "PLL2_N_CAL[17:16]"},       // 12 (?)
    {0x164,  0x00, LMK_RW,       "PLL2_N_CAL[15:8]"},
    {0x165,  0x0C, LMK_RW,       "PLL2_N_CAL[7:0]"},
    {0x166,  0x00, LMK_RW,       "PLL2_FCAL_DIS, PLL2_N[17:16]"},  // 12 (?)
    {0x167,  0x00, LMK_RW,       "PLL2_N[15:8]"},
    {0x168,  0x0C, LMK_RW,       "PLL2_N[7:0]"},
    {0x169,  0x59, LMK_RW,       "PLL2_WND_SIZE, PLL2_CP_GAIN, PLL2_CP_POL, PLL2_CP_TRI"},
    {0x16A,  0x20, LMK_RW,       "SYSREF_REQ_EN, PLL2_DLD_CNT[13:8]"},  // 8192
    {0x16B,  0x00, LMK_RW,       "PLL2_DLD_CNT[7:0]"},
    {0x16C,  0x00, LMK_RW,       "PLL2_LF_R4, PLL2_LF_R3"},
    {0x16D,  0x00, LMK_RW,       "PLL2_LF_C4, PLL2_LF_C3"},
    {0x16E,  0x16, LMK_RW,       "PLL2_LD_MUX, PLL2_LD_TYPE"},
    {0x171,  0xAA, LMK_RW,       "fixed 0xAA"},
    {0x172,  0x02, LMK_RW,       "fixed 0x02"},
    {0x173,  0x00, LMK_RW,       "PLL2_PRE_PD, PLL2_PD"},    // (?)
    {0x17C,  0x00, LMK_RW,       "OPT_REG_1, program 21"},   // (?)
    {0x17D,  0x00, LMK_RW,       "OPT_REG_2, program 51"},   // (?)
    {0x182,  0x00, LMK_READBACK, "RB_PLL1_LD_LOST, RB_PLL1_LD, CLR_PLL1_LD_LOST"},
    {0x183,  0x00, LMK_READBACK, "RB_PLL2_LD_LOST, RB_PLL2_LD, CLR_PLL2_LD_LOST"},
    {0x184,  0x00, LMK_READBACK, "RB_DAC_VALUE[9:8], RB_CLKinX_SEL, RB_CLKinX_LOS"},
    {0x185,  0x00, LMK_READBACK, "RB_DAC_VALUE[7:0]"},
    {0x188,  0x00, LMK_READBACK, "RB_HOLDOVER"},
};

// The seven clock-output groups: DCLKout(2k) and SDCLKout(2k+1) at
// 0x100 + 8k + d for d = 0, 1, 3 to 7 (d = 2 is no register). Power-on
// dividers and power-downs per the datasheet: pairs 0_1, 2_3 and 12_13 start
// powered down, the others as LVDS.
struct lmk_group_row {
    uint8_t     d;
    const char *name;
};

constexpr lmk_group_row lmk_group_rows[7] = {
    {0, "CLKout_ODL, CLKout_IDL, DCLKout_DIV"},
    {1, "DCLKout_DDLY_CNTH, DCLKout_DDLY_CNTL"},
    {3, "DCLKout_ADLY, DCLKout_ADLY_MUX, DCLKout_MUX"},
    {4, "DCLKout_HS, SDCLKout_MUX, SDCLKout_DDLY, SDCLKout_HS"},
    {5, "SDCLKout_ADLY_EN, SDCLKout_ADLY"},
    {6, "DCLKout_DDLY_PD .. CLKout_PD, SDCLKout_DIS_MODE, SDCLKout_PD"},
    {7, "SDCLKout_POL, SDCLKout_FMT, DCLKout_POL, DCLKout_FMT"},
};

constexpr uint8_t lmk_group_div[7]     = {2, 4, 8, 8, 8, 8, 2};
constexpr bool    lmk_group_pd[7]      = {true, true, false, false, false, false, true};

constexpr uint8_t lmk_group_por(int k, int d)
{
    switch (d) {
    case 0: return lmk_group_div[k];
    case 1: return 0x55;                             // DDLY_CNTH 5, DDLY_CNTL 5
    case 6: return lmk_group_pd[k] ? 0x79 : 0x71;    // HSg, ADLYg, ADLY, SDCLK down
    case 7: return lmk_group_pd[k] ? 0x00 : 0x01;    // DCLKout format: off or LVDS
    default: return 0x00;
    }
}

constexpr int LMK_ROWS = sizeof lmk_rows / sizeof lmk_rows[0] + 7 * 7;

struct lmk_map {
    lmk_row row[LMK_ROWS];
    int16_t index[0x200];  // row of an address, -1 where no register is
};

constexpr lmk_map build_lmk_map()
{
    lmk_map m{};
    int     n = 0;
    for (int k = 0; k < 7; ++k)
        for (const lmk_group_row &g : lmk_group_rows)
            m.row[n++] = {static_cast<uint16_t>(0x100 + 8 * k + g.d), lmk_group_por(k, g.d),
                          LMK_RW, g.name};
    for (const lmk_row &r : lmk_rows)
        m.row[n++] = r;
    for (int16_t &i : m.index)
        i = -1;
    for (int i = 0; i < n; ++i)
        m.index[m.row[i].addr] = static_cast<int16_t>(i);
    return m;
}

constexpr lmk_map lmk = build_lmk_map();

static_assert(lmk.row[lmk.index[0x100]].por == 0x02 && lmk.row[lmk.index[0x116]].por == 0x71 &&
              lmk.row[lmk.index[0x137]].por == 0x00 && lmk.index[0x102] == -1);

const lmk_row *row_of(uint32_t addr)
{
    if (addr >= 0x200 || lmk.index[addr] < 0)
        return nullptr;  // 0x200-0x7FFF hold nothing the card uses; SPI_LOCK is not modelled
    return &lmk.row[lmk.index[addr]];
}

bool held_in_reset(const card_state &card)
{
    return (card.gpio.reg[0x040 / 4] & 1) != 0;  // LMK04828_RST
}

void lmk_write(card_state &card, uint32_t addr, uint8_t value, uint64_t now_ns)
{
    const lmk_row *r = row_of(addr);
    if (r == nullptr)
        return;
    switch (r->kind) {
    case LMK_RESET:
        if ((value & 0x80) != 0)
            lmk04828_power_on(card, now_ns);  // every register, 0x000 included
        else
            card.lmk.reg[addr] = value;
        break;
    case LMK_READBACK:
        if (addr == 0x182 || addr == 0x183)
            lmk04828_readback_write(card, addr, value, now_ns);
        break;
    case LMK_RO:
        break;
    case LMK_RW:
        card.lmk.reg[addr] = value;
        break;
    }
}

}  // namespace

void lmk04828_power_on(card_state &card, uint64_t)
{
    card.lmk = lmk04828_state{};
    for (const lmk_row &r : lmk.row)
        card.lmk.reg[r.addr] = r.por;
}

uint8_t lmk04828_read(card_state &card, uint32_t addr, uint64_t now_ns)
{
    const lmk_row *r = row_of(addr);
    if (r == nullptr)
        return 0;
    if (r->kind == LMK_READBACK)
        return lmk04828_readback(card, addr, now_ns);
    return card.lmk.reg[addr];
}

const char *lmk04828_reg_name(uint32_t addr)
{
    const lmk_row *r = row_of(addr);
    return r != nullptr ? r->name : nullptr;
}

void lmk04828_spi(card_state &card, uint64_t in, uint32_t n, uint64_t now_ns, spi_drive &out)
{
    out = spi_drive{0, 0};
    if (held_in_reset(card) || n < 16)
        return;
    // The first 24 clocks make the frame; the chip ignores any further ones (?).
    uint32_t header = static_cast<uint32_t>(in >> (n - 16)) & 0xFFFF;
    uint32_t addr   = header & 0x7FFF;
    if ((header & 0x8000) != 0) {
        // Read: the chip drives SDIO for the 8 data clocks, unless three-wire
        // readback is disabled (0x000 bit 4 moves it to a pin the card leaves open).
        if ((card.lmk.reg[0x000] & 0x10) != 0)
            return;
        uint8_t value = lmk04828_read(card, addr, now_ns);
        for (uint32_t clk = 16; clk < 24 && clk < n; ++clk) {
            uint64_t at = 1ULL << (n - 1 - clk);
            out.mask |= at;
            if (((value >> (23 - clk)) & 1) != 0)
                out.bits |= at;
        }
        return;
    }
    if (n < 24)
        return;  // the register loads on chip select rising, only after a whole frame
    lmk_write(card, addr, static_cast<uint8_t>(in >> (n - 24)), now_ns);
}
