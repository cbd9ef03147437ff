// Register maps of the FPGA cores: the ZT GPIO core and the Xilinx JESD204
// receiver core (one map for both receiver cores).
//
// Nothing initialises the GPIO core from its table: it serves the FPGA dump,
// and its flags and values are reference data. Of the JESD204 table the rows
// with REG_WR are the receiver configuration that board initialisation writes.

#include "fpga_window.h"
#include "reg_desc.h"

namespace {

constexpr uint8_t RD   = REG_RD;
constexpr uint8_t RDWR = REG_RD | REG_WR;

}  // namespace

constexpr reg_desc gpio_regs[23] = {
    // addr   flags  init       reset      desc
    {0x000,   RD,    0x0,       0x0,       "[0] ORDERING_OPTION_B"},
    {0x004,   RDWR,  0x0,       0x0,       "[0] VCXO_EN"},
    {0x010,   RDWR,  0x0,       0x0,       "TRIG_CTRL"},
    {0x014,   RDWR,  0x0,       0x0,       "[2:0] USER_LED"},
    {0x020,   RDWR,  0x0,       0x0,       "[1] ADC1_PDWN [0] ADC0_PDWN"},
    {0x024,   RD,    0x0,       0x0,       "ADC_OVR"},
    {0x028,   RDWR,  0x0,       0x0,       "[1] ADC data format 1:binary offset; 0:2's complemtn [0] ADC_RANGE_CLR, self-clear"},
    {0x02C,   RD,    0x0,       0x0,       "ADC_0_A_RANGE"},
    {0x030,   RD,    0x0,       0x0,       "ADC_0_B_RANGE"},
    {0x034,   RD,    0x0,       0x0,       "ADC_1_A_RANGE"},
    {0x038,   RD,    0x0,       0x0,       "ADC_1_B_RANGE"},
    {0x040,   RDWR,  0x0,       0x0,       "[0] LMK04828_RST"},
    {0x044,   RD,    0x0,       0x0,       "[1] LMK04828_LD2 [0] LMK04828_LD1"},
    {0x04C,   RDWR,  0x0,       0x0,       "[0] LMK04828_SYNC_CTRL"},
    {0x050,   RD,    0x0,       0x0,       "[0] HMC835_LD"},
    {0x054,   RDWR,  0x1,       0x1,       "[0] HMC835_CE"},
    {0x070,   RDWR,  0x0,       0x7,       "JESD204_RESET"},
    {0x074,   RDWR,  0x0,       0x0,       "[3] ADC_FIFO_WR_EN [2] ADC_FIFO_RST"},
    {0x078,   RDWR,  0x0,       0x0,       "ADC0_FIFO: [14] empty [13] almost_empty [12] full [11:0] data_count; [30:16] ADC1"},
    {0xFF4,   RDWR,  0x0,       0x0,       "SCRATCH"},
    {0xFF8,   RD,    0x0,       0x0,       "VER"},
    {0xFFC,   RD,    0x0,       0x0,       "SIG"},
    {0x000,   0,     0x0,       0x0,       nullptr},
};

// Every GPIO register the tool names is a row of the map.
constexpr bool has_row(const reg_desc *table, uint32_t addr)
{
    for (; table->desc != nullptr; ++table)
        if (table->addr == addr)
            return true;
    return false;
}
static_assert(has_row(gpio_regs, GPIO_ORDERING_OPTION) && has_row(gpio_regs, GPIO_VCXO_EN) &&
              has_row(gpio_regs, GPIO_USER_LED) && has_row(gpio_regs, GPIO_ADC_PDWN) &&
              has_row(gpio_regs, GPIO_LMK04828_RST) && has_row(gpio_regs, GPIO_LMK04828_SYNC) &&
              has_row(gpio_regs, GPIO_HMC835_LD) && has_row(gpio_regs, GPIO_HMC835_CE) &&
              has_row(gpio_regs, GPIO_JESD204_RESET) && has_row(gpio_regs, GPIO_FIFO_CTRL) &&
              has_row(gpio_regs, GPIO_FIFO_STATUS) && has_row(gpio_regs, GPIO_VER));

// ---- Xilinx JESD204 receiver ----------------------------------------------

namespace {

// Each lane n has the same 13 registers at 0x800 + 0x40 n + 4 k: the ILA
// configuration octets the lane received, then its counters. Offsets 0x34 to
// 0x3C of a lane block are not listed.
constexpr int JESD204_LANES          = 4;
constexpr int JESD204_LANE_REGS      = 13;
constexpr uint32_t JESD204_LANE_BASE   = 0x800;
constexpr uint32_t JESD204_LANE_STRIDE = 0x40;

constexpr const char *jesd204_lane_reg_names[JESD204_LANE_REGS] = {
    "ILA_CONFIG_DATA0", "ILA_CONFIG_DATA1", "ILA_CONFIG_DATA2",  "ILA_CONFIG_DATA3",
    "ILA_CONFIG_DATA4", "ILA_CONFIG_DATA5", "ILA_CONFIG_DATA6",  "ILA_CONFIG_DATA7",
    "TEST_MODE_ERR_CNT", "LINK_ERROR_CNT",  "TEST_MODE_ILA_CNT", "TEST_MODE_MF_CNT",
    "BUFFER_ADJUST",
};

constexpr int LANE_DESC_LEN = 40;

// "JESD204_LANE" n "_" name, for every lane and lane register.
struct lane_descs {
    char text[JESD204_LANES][JESD204_LANE_REGS][LANE_DESC_LEN];
};

constexpr lane_descs make_lane_descs()
{
    lane_descs d{};
    for (int n = 0; n < JESD204_LANES; ++n) {
        for (int k = 0; k < JESD204_LANE_REGS; ++k) {
            char *out = d.text[n][k];
            int   i   = 0;
            for (const char *s = "JESD204_LANE"; *s != '\0'; ++s)
                out[i++] = *s;
            out[i++] = static_cast<char>('0' + n);
            out[i++] = '_';
            for (const char *s = jesd204_lane_reg_names[k]; *s != '\0'; ++s)
                out[i++] = *s;
            out[i] = '\0';
        }
    }
    return d;
}

constexpr lane_descs jesd204_lane_descs = make_lane_descs();

constexpr reg_desc lane_row(int n, int k)
{
    return {JESD204_LANE_BASE + JESD204_LANE_STRIDE * static_cast<uint32_t>(n) +
                4 * static_cast<uint32_t>(k),
            RD, 0x0, 0x0, jesd204_lane_descs.text[n][k]};
}

}  // namespace

#define JESD204_LANE_ROWS(n)                                                             \
    lane_row(n, 0), lane_row(n, 1), lane_row(n, 2), lane_row(n, 3), lane_row(n, 4),      \
    lane_row(n, 5), lane_row(n, 6), lane_row(n, 7), lane_row(n, 8), lane_row(n, 9),      \
    lane_row(n, 10), lane_row(n, 11), lane_row(n, 12)

constexpr reg_desc xilinx_jesd204_regs[69] = {
    // addr   flags  init       reset      desc
    {0x000,   RD,    0x0,       0x0,       "JESD204_VERSION"},
    {0x004,   RDWR,  0x1,       0x0,       "JESD204_RESET"},
    {0x008,   RDWR,  0x1,       0x1,       "JESD204_ILA_SUPPORT"},
    {0x00C,   RDWR,  0x1,       0x0,       "JESD204_SCRAMBLING"},
    {0x010,   RDWR,  0x10000,   0x0,       "JESD204_SYSREF_HANDLING"},
    {0x014,   0,     0x0,       0x3,       "JESD204_ILA_MULTIFRAMES"},
    {0x018,   RDWR,  0x0,       0x0,       "JESD204_TEST_MODES"},
    {0x01C,   RD,    0x0,       0x0,       "JESD204_LINK_ERROR_STATUS(Lanes 0 to 7)"},
    {0x020,   RDWR,  0x0,       0x0,       "JESD204_OCTETS_PER_FRAME"},
    {0x024,   RDWR,  0x1F,      0x0,       "JESD204_FRAMES_PER_MULTIFRAMES"},
    {0x028,   RDWR,  0xF,       0x3,       "JESD204_LANES_IN_USE"},
    {0x02C,   RDWR,  0x1,       0x1,       "JESD204_SUBCLASS_MODE"},
    {0x030,   RDWR,  0x0,       0x0,       "JESD204_RX_BUFFER_DELAY"},
    {0x034,   RDWR,  0x101,     0x0,       "JESD204_ERROR_REPORTING"},
    {0x038,   RD,    0x0,       0x0,       "JESD204_SYNC_STATUS"},
    {0x03C,   0,     0x0,       0x0,       "JESD204_LINK_ERROR_STATUS(Lanes 8 to 11)"},
    JESD204_LANE_ROWS(0),
    JESD204_LANE_ROWS(1),
    JESD204_LANE_ROWS(2),
    JESD204_LANE_ROWS(3),
    {0x000,   0,     0x0,       0x0,       nullptr},
};

#undef JESD204_LANE_ROWS

static_assert(xilinx_jesd204_regs[16].addr == 0x800 && xilinx_jesd204_regs[28].addr == 0x830 &&
              xilinx_jesd204_regs[29].addr == 0x840 && xilinx_jesd204_regs[67].addr == 0x8F0);
static_assert(xilinx_jesd204_regs[68].desc == nullptr && gpio_regs[22].desc == nullptr);
