// The ZT GPIO control core.

#include "fpga/gpio.h"

#include "chips/reg_row.h"

namespace {

enum gpio_kind : uint8_t {
    RW,         // read-write within mask
    STRAP,      // [0] ORDERING_OPTION_B strap
    OVR,        // sticky overrange of the four channels
    RANGE,      // peak hold of one channel
    FORMAT,     // [1] data format, [0] ADC_RANGE_CLR (self-clearing)
    LMK_RST,    // [0] holds the LMK04828 in reset
    LMK_LD,     // LMK04828 lock-detect pins
    LMK_SYNC,   // [0] LMK04828 SYNC line
    HMC_LD,     // HMC835 lock detect
    FIFO_CTRL,  // [3] write enable, [2] reset of both sample FIFOs
    FIFO_STAT,  // status of both sample FIFOs
    VER,        // [31:24] build version
    SIG,        // build signature
};

constexpr reg_row gpio_rows[] = {
    // offset               kind       power-on    mask        name
    {GPIO_STRAPS,           STRAP,     0x00000000, 0x00000001, "ORDERING_OPTION_B"},
    {GPIO_VCXO_EN,          RW,        0x00000000, 0x00000001, "VCXO_EN"},
    {GPIO_TRIG_CTRL,        RW,        0x00000000, 0xFFFFFFFF, "TRIG_CTRL"},
    {GPIO_USER_LED,         RW,        0x00000000, 0x00000007, "USER_LED"},
    {GPIO_ADC_PDWN,         RW,        0x00000000, 0x00000003, "ADC1_PDWN, ADC0_PDWN"},
    {GPIO_ADC_OVR,          OVR,       0x00000000, 0x0000000F, "ADC_OVR"},
    {GPIO_FORMAT,           FORMAT,    0x00000000, 0x00000002, "data format; bit 0 reads 0"},
    {GPIO_ADC_RANGE,        RANGE,     0x00000000, 0x00000FFF, "ADC_0_A_RANGE"},
    {GPIO_ADC_RANGE + 0x4,  RANGE,     0x00000000, 0x00000FFF, "ADC_0_B_RANGE"},
    {GPIO_ADC_RANGE + 0x8,  RANGE,     0x00000000, 0x00000FFF, "ADC_1_A_RANGE"},
    {GPIO_ADC_RANGE + 0xC,  RANGE,     0x00000000, 0x00000FFF, "ADC_1_B_RANGE"},
    {GPIO_LMK_RST,          LMK_RST,   0x00000000, 0x00000001, "LMK04828_RST"},
    {GPIO_LMK_LD,           LMK_LD,    0x00000000, 0x00000003, "LMK04828_LD2, LD1"},
    {GPIO_LMK_SYNC,         LMK_SYNC,  0x00000000, 0x00000001, "LMK04828_SYNC_CTRL"},
    {GPIO_HMC_LD,           HMC_LD,    0x00000000, 0x00000001, "HMC835_LD"},
    {GPIO_HMC_CE,           RW,        0x00000001, 0x00000001, "HMC835_CE"},
    {GPIO_JESD_RESET,       RW,        0x00000007, 0x00000007, "JESD204_RESET: [1:0] cores, [2] shared"},
    {GPIO_FIFO_CTRL,        FIFO_CTRL, 0x00000000, 0x0000000C, "ADC_FIFO_WR_EN, ADC_FIFO_RST"},
    {GPIO_FIFO_STATUS,      FIFO_STAT, 0x00006000, 0x7FFF7FFF, "ADC_FIFO_STATUS: both empty"},
    {GPIO_SCRATCH,          RW,        0x00000000, 0xFFFFFFFF, "SCRATCH"},
    {GPIO_VER,              VER,       0x00000000, 0xFF000000, "VER"},
    {GPIO_SIG,              SIG,       0x00000000, 0xFFFFFFFF, "SIG"},
};

constexpr auto gpio_map = make_reg_map<0x400, 4>(gpio_rows);

// The channel (2 adc + ch) of a range register.
int range_channel(uint32_t offset) { return static_cast<int>((offset - GPIO_ADC_RANGE) / 4); }

// Overrange and peak of the channels whose samples flow now; held until
// ADC_RANGE_CLR.
void hold_ranges(gpio_state &g)
{
    g.ovr_hold |= g.in.ovr;
    for (int i = 0; i < 4; ++i)
        if (g.in.peak[i] > g.peak_hold[i])
            g.peak_hold[i] = g.in.peak[i];
}

}  // namespace

gpio_sample gpio_samples(uint32_t reg_offset)
{
    const reg_row *d = gpio_map.find(reg_offset);
    if (d == nullptr)
        return GPIO_SAMPLES_NOTHING;
    if (d->kind == FIFO_STAT)
        return GPIO_SAMPLES_FIFOS;
    if (d->kind == OVR || d->kind == RANGE)
        return GPIO_SAMPLES_RANGES;
    if (d->kind == LMK_LD || d->kind == HMC_LD)
        return GPIO_SAMPLES_LOCKS;
    return GPIO_SAMPLES_NOTHING;
}

void gpio_power_on(gpio_state &g)
{
    g = gpio_state{};
    gpio_map.power_on(g.reg);
}

bool gpio_line(const gpio_state &g, gpio_offset reg, uint32_t bit)
{
    return ((g.reg[reg / 4] >> bit) & 1) != 0;
}

uint32_t gpio_read(gpio_state &g, uint32_t reg_offset)
{
    const reg_row *d = gpio_map.find(reg_offset);
    if (d == nullptr)
        return 0;  // nothing decoded at this offset
    le32 &r = g.reg[reg_offset / 4];
    switch (d->kind) {
    case STRAP:     r = g.in.strap & d->mask; break;
    case OVR:       hold_ranges(g); r = g.ovr_hold & d->mask; break;
    case RANGE:     hold_ranges(g); r = g.peak_hold[range_channel(reg_offset)] & d->mask; break;
    case LMK_LD:    r = g.in.lmk_ld & d->mask; break;
    case HMC_LD:    r = g.in.hmc_ld & d->mask; break;
    case FIFO_STAT: r = g.in.fifo_status[1] << 16 | g.in.fifo_status[0]; break;
    case VER:       r = (g.in.fpga_version << 24) & d->mask; break;
    case SIG:       r = g.in.fpga_signature; break;
    default:        break;  // what was written
    }
    return r;
}

uint32_t gpio_write(gpio_state &g, uint32_t reg_offset, uint32_t value)
{
    const reg_row *d = gpio_map.find(reg_offset);
    if (d == nullptr)
        return 0;
    le32    &r   = g.reg[reg_offset / 4];
    uint32_t  old = r;
    switch (d->kind) {
    case RW:
        r = value & d->mask;
        return 0;
    case FORMAT:
        r = value & d->mask;
        if ((value & 1) != 0) {
            g.ovr_hold = 0;  // ADC_RANGE_CLR: a pulse, reads back 0
            for (le32 &p : g.peak_hold)
                p = 0;
        }
        return 0;
    case LMK_RST:
        r = value & d->mask;
        return (r & 1) != 0 ? GPIO_DID_LMK_RESET : 0;  // held in reset: every register to power-on
    case LMK_SYNC:
        r = value & d->mask;
        return (old & 1) == 0 && (r & 1) != 0 ? GPIO_DID_SYNC_EDGE : 0;
    case FIFO_CTRL:
        r = value & d->mask;
        return GPIO_DID_FIFO_CTRL;
    default:
        return 0;  // read-only: stays as the card sets it
    }
}
