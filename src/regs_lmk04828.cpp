// The LMK04828 maps: lmk04828_regs (on-board sampling clock; also the dump
// table in every case) and lmk04828_regs_dist_only (external sampling clock:
// PLL1, VCO, OSCin and PLL2 powered down, the chip only distributes).
//
// Write order is table order: the chip is reset first (0x000 bit 7), the
// PLL2 fixed/option registers 0x171..0x17D go before PLL2_N (0x166..0x168,
// whose last write starts the VCO calibration), and the lock read-backs
// 0x182/0x183 are cleared last.

#include <cstddef>

#include "reg_desc.h"

namespace {

constexpr uint8_t RO = REG_RD;
constexpr uint8_t RW = REG_RD | REG_WR;

// ---- Clock-output groups ---------------------------------------------------
// Group k (0..6) drives DCLKout(2k) and SDCLKout(2k+1) from registers
// 0x100 + 8k + d, d = 0, 1, 3, 4, 5, 6, 7 (d = 2 is not listed).

constexpr int      CLK_GROUPS  = 7;
constexpr int      CLK_REGS    = 7;
constexpr uint32_t CLK_BASE    = 0x100;
constexpr uint32_t CLK_STRIDE  = 8;
constexpr uint32_t clk_d[CLK_REGS] = {0, 1, 3, 4, 5, 6, 7};

// Group 0's descriptions; the other groups carry their own output numbers.
constexpr const char *clk_group0_desc[CLK_REGS] = {
    "[6] CLKout0_1_ODL; [5] CLKout0_1_IDL; [4:0] DCLKout0_DIV",
    "[7:4] DCLKout0_DDLY_CNTH; [3:0] DCLKout0_DDLY_CNTL",
    "[7:3] DCLKout0_ALDY; [2] DCLKout0_ADLY_MUX; [1:0] DCLKout0_MUX",
    "[6] DCLKout0_HS; [5] SDCLKout1_MUX; [4:1] SDCLKout1_DDLY; [0] SDCLKout1_HS",
    "[4] SDCLKout1_ADLY_EN; [3:0] SDCLKout1_ADLY",
    "[7] DCLKout0_DDLY_PD; [6] DCLKout0_HSg_PD; [5] DCLKout0_ADLYg_PD; [4] DCLKout0_ADLY_PD; [3] CLKout0_1_PD; [2:1] SDCLKout_DIS_MODE [0] SDCLKout1_PD",
    "[7] SDCLKout1_POL; [6:4] SDCLKout1_FMT; [3] DCLKout0_POL; [2:0] DCLKout0_FMT",
};

// Initialisation / power-on value of each group register.
struct init_reset {
    uint8_t init;
    uint8_t reset;
};
constexpr init_reset clk_values[CLK_GROUPS][CLK_REGS] = {
    //   d = 0         d = 1         d = 3         d = 4         d = 5         d = 6         d = 7
    {{0x2A, 0x02}, {0x55, 0x55}, {0x00, 0x00}, {0x20, 0x00}, {0x00, 0x00}, {0xF7, 0x79}, {0x05, 0x00}},
    {{0x2A, 0x04}, {0x55, 0x55}, {0x00, 0x00}, {0x20, 0x00}, {0x00, 0x00}, {0xF7, 0x79}, {0x05, 0x00}},
    {{0x38, 0x08}, {0x55, 0x55}, {0x00, 0x00}, {0x20, 0x00}, {0x00, 0x00}, {0xF2, 0x71}, {0x10, 0x01}},
    {{0x38, 0x08}, {0x55, 0x55}, {0x00, 0x00}, {0x20, 0x00}, {0x00, 0x00}, {0xF2, 0x71}, {0x10, 0x01}},
    {{0x08, 0x08}, {0x55, 0x55}, {0x00, 0x00}, {0x00, 0x00}, {0x00, 0x00}, {0xFB, 0x71}, {0x00, 0x01}},
    {{0x2A, 0x08}, {0x55, 0x55}, {0x00, 0x00}, {0x20, 0x00}, {0x00, 0x00}, {0xF2, 0x71}, {0x10, 0x01}},
    {{0x2A, 0x02}, {0x55, 0x55}, {0x00, 0x00}, {0x20, 0x00}, {0x00, 0x00}, {0xF2, 0x79}, {0x10, 0x00}},
};

constexpr size_t CLK_TEXT_LEN = 192;

struct clk_group_texts {
    char text[CLK_GROUPS][CLK_REGS][CLK_TEXT_LEN];
};

constexpr bool at(const char *s, const char *word)
{
    while (*word != '\0')
        if (*s++ != *word++)
            return false;
    return true;
}

constexpr void put(char *out, size_t &n, const char *s)
{
    while (*s != '\0')
        out[n++] = *s++;
}

constexpr void put_num(char *out, size_t &n, unsigned v)
{
    if (v >= 10)
        out[n++] = static_cast<char>('0' + v / 10);
    out[n++] = static_cast<char>('0' + v % 10);
}

// Group 0's text with its output numbers replaced by group k's:
// DCLKout0 -> DCLKout(2k), SDCLKout1 -> SDCLKout(2k+1),
// CLKout0_1 -> CLKout(2k)_(2k+1). Everything else is kept.
constexpr void renumber(char *out, const char *in, unsigned k)
{
    size_t n = 0;
    while (*in != '\0') {
        if (at(in, "SDCLKout1")) {
            put(out, n, "SDCLKout");
            put_num(out, n, 2 * k + 1);
            in += 9;
        } else if (at(in, "DCLKout0")) {
            put(out, n, "DCLKout");
            put_num(out, n, 2 * k);
            in += 8;
        } else if (at(in, "CLKout0_1")) {
            put(out, n, "CLKout");
            put_num(out, n, 2 * k);
            out[n++] = '_';
            put_num(out, n, 2 * k + 1);
            in += 9;
        } else {
            out[n++] = *in++;
        }
    }
    out[n] = '\0';
}

constexpr clk_group_texts make_clk_texts()
{
    clk_group_texts t{};
    for (int k = 0; k < CLK_GROUPS; ++k)
        for (int j = 0; j < CLK_REGS; ++j)
            renumber(t.text[k][j], clk_group0_desc[j], static_cast<unsigned>(k));
    return t;
}

constexpr clk_group_texts clk_texts = make_clk_texts();

constexpr bool same_text(const char *a, const char *b)
{
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

static_assert(same_text(clk_texts.text[0][5], clk_group0_desc[5]));
static_assert(same_text(clk_texts.text[6][0],
                        "[6] CLKout12_13_ODL; [5] CLKout12_13_IDL; [4:0] DCLKout12_DIV"));
static_assert(same_text(clk_texts.text[6][5],
                        "[7] DCLKout12_DDLY_PD; [6] DCLKout12_HSg_PD; [5] DCLKout12_ADLYg_PD; "
                        "[4] DCLKout12_ADLY_PD; [3] CLKout12_13_PD; [2:1] SDCLKout_DIS_MODE "
                        "[0] SDCLKout13_PD"));

// Register 0x100 + 8k + d of clock group k.
constexpr reg_desc clk_row(int k, uint32_t d)
{
    int j = 0;
    while (clk_d[j] != d)
        ++j;
    return {CLK_BASE + CLK_STRIDE * static_cast<uint32_t>(k) + d, RW,
            clk_values[k][j].init, clk_values[k][j].reset, clk_texts.text[k][j]};
}

}  // namespace

constexpr reg_desc lmk04828_regs[123] = {
    // row     addr   fl  init    reset description
    /*   0 */ {0x000, RW, 0x80,   0x00, "[7] Reset; [4] SPI_3WIRE_DIS"},
    /*   1 */ {0x002, RW, 0x00,   0x00, "[0] POWERDOWN"},
    /*   2 */ {0x003, RO, 0x00,   0x06, "ID_DEVICE_TYPE = 6"},
    /*   3 */ {0x004, RO, 0x00,   0xD0, "ID_PROD[15:8] = 208 (0xD0)"},
    /*   4 */ {0x005, RO, 0x00,   0x5B, "ID_PROD[7:0] = 91"},
    /*   5 */ {0x006, RO, 0x00,   0x20, "ID_MASKREV = 32"},
    /*   6 */ {0x00C, RO, 0x00,   0x51, "ID_VNDR[15:8] = 81"},
    /*   7 */ {0x00D, RO, 0x00,   0x04, "ID_VNDR[7:0] = 4"},
    // rows 8-56: clock groups 0-6, registers 0x100 + 8k + d
    clk_row(0, 0), clk_row(0, 1), clk_row(0, 3), clk_row(0, 4), clk_row(0, 5), clk_row(0, 6), clk_row(0, 7),
    clk_row(1, 0), clk_row(1, 1), clk_row(1, 3), clk_row(1, 4), clk_row(1, 5), clk_row(1, 6), clk_row(1, 7),
    clk_row(2, 0), clk_row(2, 1), clk_row(2, 3), clk_row(2, 4), clk_row(2, 5), clk_row(2, 6), clk_row(2, 7),
    clk_row(3, 0), clk_row(3, 1), clk_row(3, 3), clk_row(3, 4), clk_row(3, 5), clk_row(3, 6), clk_row(3, 7),
    clk_row(4, 0), clk_row(4, 1), clk_row(4, 3), clk_row(4, 4), clk_row(4, 5), clk_row(4, 6), clk_row(4, 7),
    clk_row(5, 0), clk_row(5, 1), clk_row(5, 3), clk_row(5, 4), clk_row(5, 5), clk_row(5, 6), clk_row(5, 7),
    clk_row(6, 0), clk_row(6, 1), clk_row(6, 3), clk_row(6, 4), clk_row(6, 5), clk_row(6, 6), clk_row(6, 7),
    /*  57 */ {0x138, RW, 0x06,   0x04, "[6:5] VCO_MUX; [4] OSCout_MUX; [3:0] OSCout_FMT"},
    /*  58 */ {0x139, RW, 0x00,   0x00, "[2] SYSREF_CLKin0_MUX [1:0] SYSREF_MUX"},
    /*  59 */ {0x13A, RW, 0x00,   0x0C, "[4:0] SYSREF_DIV[12:8]"},
    /*  60 */ {0x13B, RW, 0x50,   0x00, "[7:0] SYSREF_DIV[7:0]"},
    /*  61 */ {0x13C, RW, 0x00,   0x00, "[4:0] SYSREF_DDLY[12:8]"},
    /*  62 */ {0x13D, RW, 0x08,   0x08, "[7:0] SYSREF_DDLY[7:0]"},
    /*  63 */ {0x13E, RW, 0x03,   0x03, "[1:0] SYSREF_PULSE_CNT"},
    /*  64 */ {0x13F, RW, 0x00,   0x00, "[4] PLL2_NCLK_MUX; [3] PLL1_NCLK_MUX; [2:1] FB_MUX; [0] FB_MUX_EN"},
    /*  65 */ {0x140, RW, 0x01,   0x07, "[7] PLL1_PD; [6] VCO_LDO_PD; [5] VCO_PD; [4] OSCin_PD; [3] SYSREF_GBL_PD; [2] SYSREF_PD; [1] SYSREF_DDLY_PD; [0] SYSREF_PLSR_PD"},
    /*  66 */ {0x141, RW, 0x00,   0x00, "[7] DDLYd_SYSREF_EN; [6] DDLYd12_EN; [6] DDLYd10_EN; [6] DDLYd8_EN; [6] DDLYd6_EN; [6] DDLYd4_EN; [6] DDLYd2_EN; [6] DDLYd0_EN"},
    /*  67 */ {0x142, RW, 0x00,   0x00, "[3:0] DDLYd_STEP_CNT"},
    /*  68 */ {0x143, RW, 0x11,   0x91, "[7] SYSREF_CLR; [6] SYNC_1SHOT_EN; [5] SYNC_POL; [4] SYNC_EN; [3] SYNC_PLL2_DLD; [2] SYNC_PLL1_DLD; [1:0] SYNC_MODE"},
    /*  69 */ {0x144, RW, 0x00,   0x00, "[7] SYNC_DISSYSREF; [6] SYNC_DIS12; [5] SYNC_DIS10; [4] SYNC_DIS8; [3] SYNC_DIS6; [2] SYNC_DIS4; [1] SYNC_DIS2; [0] SYNC_DIS0"},
    /*  70 */ {0x145, RW, 0x7F,   0x00, "Fixed value = 0x7f"},
    /*  71 */ {0x146, RW, 0x18,   0x18, "[5] CLKin2_EN; [4] CLKin1_EN; [3] CLKin0_EN; [2] CLKin2_TYPE; [1] CLKin1_TYPE; [0] CLKin0_TYPE"},
    /*  72 */ {0x147, RW, 0x0A,   0x3A, "[7] CLKin_SEL_POL; [6:4] CLKin_SEL_MODE; [3:2] CLKin1_OUT_MUX; [1:0] CLKin0_OUT_MUX"},
    /*  73 */ {0x148, RW, 0x0B,   0x02, "[5:3] CLKin_SEL0_MUX; [2:0] CLKin_SEL0_TYPE"},
    /*  74 */ {0x149, RW, 0x0B,   0x42, "[6] SDIO_RDBK_TYPE; [5:3] CLKin_SEL1_MUX; [2:0] CLKin_SEL1_TYPE"},
    /*  75 */ {0x14A, RW, 0x02,   0x02, "[5:3] RESET_MUX; [2:0] RESET_TYPE"},
    /*  76 */ {0x14B, RW, 0x32,   0x16, "[7:6] LOS_TIMEOUT; [5] LOS_EN; [4] TRACK_EN; [3] HOLDOVER_FORCE; [2] MAN_DAC_EN; [1:0] MAN_DAC[9:8]"},
    /*  77 */ {0x14C, RW, 0x00,   0x00, "[7:0] MAN_DAC[7:0]"},
    /*  78 */ {0x14D, RW, 0x00,   0x00, "[5:0] DAC_TRIP_LOW"},
    /*  79 */ {0x14E, RW, 0x00,   0x00, "[7:6] DAC_CLK_MULT; [5:0] DAC_TRIP_HIGH"},
    /*  80 */ {0x14F, RW, 0x7F,   0x7F, "[7:0] DAC_CLK_CNTR"},
    /*  81 */ {0x150, RW, 0x03,   0x03, "[4] HOLDOVER_PLL1_DET; [3] HOLDOVER_LOS_DET; [2] HOLDOVER_VTUNE_DET; [1] HOLDOVER_HITLESS_SWITCH; [0] HOLDOVER_EN"},
    /*  82 */ {0x151, RW, 0x02,   0x02, "[5:0] HOLDOVER_DLD_CNT[13:8]"},
    /*  83 */ {0x152, RW, 0x00,   0x00, "[7:0] HOLDOVER_DLD_CNT[7:0]"},
    /*  84 */ {0x153, RW, 0x00,   0x00, "[5:0] CLKin0_R[13:8]"},
    /*  85 */ {0x154, RW, 0x01,   0x78, "[7:0] CLKin0_R[7:0]"},
    /*  86 */ {0x155, RW, 0x00,   0x00, "[5:0] CLKin1_R[13:8]"},
    /*  87 */ {0x156, RW, 0x01,   0x96, "[7:0] CLKin1_R[7:0]"},
    /*  88 */ {0x157, RW, 0x00,   0x00, "[5:0] CLKin2_R[13:8]"},
    /*  89 */ {0x158, RW, 0x01,   0x96, "[7:0] CLKin2_R[7:0]"},
    /*  90 */ {0x159, RW, 0x00,   0x00, "[5:0] PLL1_N[13:8]"},
    /*  91 */ {0x15A, RW, 0x0A,   0x78, "[5:0] PLL1_N[7:0]"},
    /*  92 */ {0x15B, RW, 0xD4,   0xD4, "[7:6] PLL1_WND_SIZE; [5] PLL1_CP_TRI; [4] PLL1_CP_POL; [3:0] PLL1_CP_GAIN"},
    /*  93 */ {0x15C, RW, 0x20,   0x20, "[5:0] PLL1_DLD_CNT[13:8]"},
    /*  94 */ {0x15D, RW, 0x00,   0x00, "[7:0] PLL1_DLD_CNT[7:0]"},
    /*  95 */ {0x15E, RW, 0x00,   0x00, "[5:3] PLL1_R_DLY; [2:0] PLL1_N_DLY"},
    /*  96 */ {0x15F, RW, 0x0B,   0x0D, "[7:3] PLL1_LD_MUX; [2:0] PLL1_LD_TYPE"},
    /*  97 */ {0x160, RW, 0x00,   0x00, "[3:0] PLL2_R[11:8]"},
    /*  98 */ {0x161, RW, 0x02,   0x02, "[7:0] PLL2_R[7:0]"},
    /*  99 */ {0x162, RW, 0x44,   0x5D, "[7:5] PLL2_P; [4:2] OSCin_FREQ; [1] PLL2_XTAL_EN; [0] PLl2_REF_2X_EN"},
    /* 100 */ {0x163, RW, 0x00,   0x00, "[1:0] PLL2_N_CAL[17:16]"},
    /* 101 */ {0x164, RW, 0x00,   0x00, "[7:0] PLL2_N_CAL[15:8]"},
    /* 102 */ {0x165, RW, 0x19,   0x0F, "[7:0] PLL2_N_CAL[7:0]"},
    /* 103 */ {0x171, RW, 0xAA,   0xAA, "Fixed value = 0xAA"},
    /* 104 */ {0x172, RW, 0x02,   0x02, "Fixed value = 0x02"},
    /* 105 */ {0x17C, RW, 0x15,   0x00, "OPT_REG_1. 24 for LMK04826; 21 for LMK04828"},
    /* 106 */ {0x17D, RW, 0x33,   0x00, "OPT_REG_2. 119 for LMK04826; 51 for LMK04828"},
    /* 107 */ {0x166, RW, 0x00,   0x00, "[2] PLL2_FCAL_DIS; [1:0] PLL2_N[17:16]"},
    /* 108 */ {0x167, RW, 0x00,   0x00, "PLL2_N[15:8]"},
    /* 109 */ {0x168, RW, 0x19,   0x0F, "PLL2_N[7:0]"},
    /* 110 */ {0x169, RW, 0x59,   0x59, "[6:5] PLL2_WND_SIZE; [4:3] PLL2_CP_GAIN; [2] PLL2_CP_POL; [1] PLL2_CP_TRI; [0] Fixed value 1 (must be set to 1)"},
    /* 111 */ {0x16A, RW, 0x20,   0x20, "[6] SYSREF_REQ_EN; [5:0] PLL2_DLD_CNT[13:8]"},
    /* 112 */ {0x16B, RW, 0x00,   0x00, "[7:0] PLL2_DLD_CNT[7:0]"},
    /* 113 */ {0x16C, RW, 0x00,   0x00, "[5:3] PLL2_LF_R4; [2:0] PLL2_LF_R3"},
    /* 114 */ {0x16D, RW, 0x00,   0x00, "[7:4] PLL2_LF_C4; [3:0] PLL2_LF_C3"},
    /* 115 */ {0x16E, RW, 0x13,   0x16, "[7:3] PLL2_LD_MUX; [2:0] PLL2_LD_TYPE"},
    /* 116 */ {0x173, RW, 0x00,   0x01, "[6] PLL2_PRE_PD; [5] PLL2_PD"},
    /* 117 */ {0x182, RW, 0x00,   0x00, "[2] RB_PLL1_LD_LOST; [1] RB_PLL1_LD; [0] CLR_PLL1_LD_LOST"},
    /* 118 */ {0x183, RW, 0x00,   0x00, "[2] RB_PLL2_LD_LOST; [1] RB_PLL2_LD; [0] CLR_PLL2_LD_LOST"},
    /* 119 */ {0x184, RO, 0x00,   0x00, "[7:6] RB_DAC_VALUE[9:8]; [5] RB_CLKin2_SEL; [4] RB_CLKin1_SEL; [3] RB_CLKin0_SEL; [1] RB_CLKin1_LOS; [0] RB_CLKin0_LOS"},
    /* 120 */ {0x185, RO, 0x00,   0x00, "[7:0] RB_DAC_VALUE[7:0]"},
    /* 121 */ {0x188, RO, 0x00,   0x00, "[4] RB_HOLDOVER"},
    /* end */ {0x000, 0,  0x00,   0x00, nullptr},
};

namespace {

// ---- External sampling clock -----------------------------------------------
// The same table with these initialisation values changed.
struct init_change {
    unsigned row;
    uint32_t addr;
    uint32_t from;  // lmk04828_regs
    uint32_t to;    // lmk04828_regs_dist_only
};
constexpr init_change dist_only_changes[20] = {
    // row  addr   from  to
    {  8, 0x100, 0x2A, 0x24},  // DCLKout0_DIV 10 to 4: 1000 / 4 = 250 MHz core clock
    { 15, 0x108, 0x2A, 0x24},  // DCLKout2_DIV 10 to 4
    { 20, 0x10E, 0xF7, 0xFB},  // CLKout2_3_PD 0 to 1; SDCLKout_DIS_MODE 3 to 1
    { 22, 0x110, 0x38, 0x21},  // DCLKout4_DIV 24 to 1
    { 24, 0x113, 0x00, 0x02},  // DCLKout4_MUX 0 to 2 (bypass)
    { 28, 0x117, 0x10, 0x15},  // DCLKout4_FMT 0 to 5
    { 29, 0x118, 0x38, 0x21},  // DCLKout6_DIV 24 to 1
    { 31, 0x11B, 0x00, 0x12},  // DCLKout6_ALDY 0 to 2; DCLKout6_MUX 0 to 2 (bypass)
    { 35, 0x11F, 0x10, 0x15},  // DCLKout6_FMT 0 to 5
    { 57, 0x138, 0x06, 0x40},  // VCO_MUX 0 to 2 (CLKin1); OSCout_FMT 6 to 0
    { 60, 0x13B, 0x50, 0x20},  // SYSREF_DIV 80 to 32: 1000 / 32 = 31.25 MHz
    { 65, 0x140, 0x01, 0xF1},  // PLL1_PD, VCO_LDO_PD, VCO_PD, OSCin_PD 0 to 1
    { 71, 0x146, 0x18, 0x10},  // CLKin0_EN 1 to 0
    { 72, 0x147, 0x0A, 0x13},  // CLKin_SEL_MODE 0 to 1; CLKin1_OUT_MUX 2 to 0; CLKin0_OUT_MUX 2 to 3
    { 73, 0x148, 0x0B, 0x03},  // CLKin_SEL0_MUX 1 to 0
    { 76, 0x14B, 0x32, 0x02},  // LOS_EN 1 to 0; TRACK_EN 1 to 0
    { 81, 0x150, 0x03, 0x00},  // HOLDOVER_HITLESS_SWITCH 1 to 0; HOLDOVER_EN 1 to 0
    { 96, 0x15F, 0x0B, 0x03},  // PLL1_LD_MUX 1 to 0
    {115, 0x16E, 0x13, 0x03},  // PLL2_LD_MUX 2 to 0
    {116, 0x173, 0x00, 0x60},  // PLL2_PRE_PD 0 to 1; PLL2_PD 0 to 1
};

constexpr bool changes_match_rows()
{
    unsigned last = 0;
    for (const init_change &c : dist_only_changes) {
        const reg_desc &r = lmk04828_regs[c.row];
        if (c.row <= last || r.addr != c.addr || r.init_val != c.from || c.from == c.to ||
            !(r.flags & REG_WR))
            return false;
        last = c.row;
    }
    return true;
}
static_assert(changes_match_rows(), "each change names its row's address and old value, once");

constexpr reg_desc dist_only_row(unsigned row)
{
    reg_desc r = lmk04828_regs[row];
    for (const init_change &c : dist_only_changes)
        if (c.row == row)
            r.init_val = c.to;
    return r;
}

}  // namespace

#define LMK_DIST_ROWS_10(n)                                                              \
    dist_only_row(n + 0), dist_only_row(n + 1), dist_only_row(n + 2), dist_only_row(n + 3), \
    dist_only_row(n + 4), dist_only_row(n + 5), dist_only_row(n + 6), dist_only_row(n + 7), \
    dist_only_row(n + 8), dist_only_row(n + 9)

constexpr reg_desc lmk04828_regs_dist_only[123] = {
    LMK_DIST_ROWS_10(0),   LMK_DIST_ROWS_10(10),  LMK_DIST_ROWS_10(20),  LMK_DIST_ROWS_10(30),
    LMK_DIST_ROWS_10(40),  LMK_DIST_ROWS_10(50),  LMK_DIST_ROWS_10(60),  LMK_DIST_ROWS_10(70),
    LMK_DIST_ROWS_10(80),  LMK_DIST_ROWS_10(90),  LMK_DIST_ROWS_10(100), LMK_DIST_ROWS_10(110),
    dist_only_row(120),    dist_only_row(121),    dist_only_row(122),
};

#undef LMK_DIST_ROWS_10

static_assert(lmk04828_regs[56].addr == 0x137 && lmk04828_regs[57].addr == 0x138);
static_assert(lmk04828_regs[121].addr == 0x188 && lmk04828_regs[122].desc == nullptr);
static_assert(lmk04828_regs_dist_only[122].desc == nullptr);
