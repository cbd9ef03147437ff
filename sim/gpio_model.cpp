// The ZT GPIO control core.

#include "block_regs.h"
#include "card.h"
#include "sample_path.h"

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

struct gpio_reg_def {
    uint32_t  offset;
    gpio_kind kind;
    uint32_t  power_on;
    uint32_t  mask;  // bits that exist (and, for RW kinds, can be written)
};

constexpr gpio_reg_def gpio_regs_def[] = {
    // offset  kind        power-on    mask
    {0x000,    STRAP,      0x00000000, 0x00000001},  // ORDERING_OPTION_B
    {0x004,    RW,         0x00000000, 0x00000001},  // VCXO_EN
    {0x010,    RW,         0x00000000, 0xFFFFFFFF},  // TRIG_CTRL
    {0x014,    RW,         0x00000000, 0x00000007},  // USER_LED
    {0x020,    RW,         0x00000000, 0x00000003},  // ADC1_PDWN, ADC0_PDWN
    {0x024,    OVR,        0x00000000, 0x0000000F},  // ADC_OVR
    {0x028,    FORMAT,     0x00000000, 0x00000002},  // data format; bit 0 reads 0
    {0x02C,    RANGE,      0x00000000, 0x00000FFF},  // ADC_0_A_RANGE
    {0x030,    RANGE,      0x00000000, 0x00000FFF},  // ADC_0_B_RANGE
    {0x034,    RANGE,      0x00000000, 0x00000FFF},  // ADC_1_A_RANGE
    {0x038,    RANGE,      0x00000000, 0x00000FFF},  // ADC_1_B_RANGE
    {0x040,    LMK_RST,    0x00000000, 0x00000001},  // LMK04828_RST
    {0x044,    LMK_LD,     0x00000000, 0x00000003},  // LMK04828_LD2, LD1
    {0x04C,    LMK_SYNC,   0x00000000, 0x00000001},  // LMK04828_SYNC_CTRL
    {0x050,    HMC_LD,     0x00000000, 0x00000001},  // HMC835_LD
    {0x054,    RW,         0x00000001, 0x00000001},  // HMC835_CE
    {0x070,    RW,         0x00000007, 0x00000007},  // JESD204_RESET: [1:0] cores, [2] shared
    {0x074,    FIFO_CTRL,  0x00000000, 0x0000000C},  // ADC_FIFO_WR_EN, ADC_FIFO_RST
    {0x078,    FIFO_STAT,  0x00006000, 0x7FFF7FFF},  // both FIFOs empty
    {0xFF4,    RW,         0x00000000, 0xFFFFFFFF},  // SCRATCH
    {0xFF8,    VER,        0x00000000, 0xFF000000},  // VER
    {0xFFC,    SIG,        0x00000000, 0xFFFFFFFF},  // SIG
};

const gpio_reg_def *find_reg(uint32_t offset) { return block_reg_def(gpio_regs_def, offset); }

// The channel (2 adc + ch) of a range register.
int range_channel(uint32_t offset) { return static_cast<int>((offset - 0x02C) / 4); }

// Overrange and peak of the channels whose samples flow now; held until
// ADC_RANGE_CLR.
void update_ranges(card_state &card, uint64_t now)
{
    gpio_state &g = card.gpio;
    for (int adc = 0; adc < 2; ++adc) {
        if (!sample_path_running(card, adc, now))
            continue;
        for (int ch = 0; ch < 2; ++ch) {
            int i = 2 * adc + ch;
            if (sample_path_overrange(card, adc, ch))
                g.ovr_hold |= 1u << i;
            uint32_t peak = sample_path_peak(card, adc, ch);
            if (peak > g.peak_hold[i])
                g.peak_hold[i] = peak;
        }
    }
}

}  // namespace

void gpio_power_on(card_state &card, uint64_t)
{
    gpio_state &g = card.gpio;
    g = gpio_state{};
    block_regs_power_on(gpio_regs_def, g.reg);
}

uint32_t gpio_read(card_state &card, uint32_t reg_offset, uint64_t now_ns)
{
    const gpio_reg_def *d = find_reg(reg_offset);
    if (d == nullptr)
        return 0;  // nothing decoded at this offset
    gpio_state &g = card.gpio;
    uint32_t   &r = g.reg[reg_offset / 4];
    switch (d->kind) {
    case STRAP:
        r = card.bench.ordering_option_b & d->mask;
        break;
    case OVR:
        update_ranges(card, now_ns);
        r = g.ovr_hold & d->mask;
        break;
    case RANGE:
        update_ranges(card, now_ns);
        r = g.peak_hold[range_channel(reg_offset)] & d->mask;
        break;
    case LMK_LD:
        r = lmk04828_ld_pins(card, now_ns) & d->mask;
        break;
    case HMC_LD:
        r = hmc835_locked(card, now_ns) ? 1 : 0;
        break;
    case FIFO_STAT:
        r = fifo_status(card, 1, now_ns) << 16 | fifo_status(card, 0, now_ns);
        break;
    case VER:
        r = (card.bench.fpga_version << 24) & d->mask;
        break;
    case SIG:
        r = card.bench.fpga_signature;
        break;
    case RW:
    case FORMAT:
    case LMK_RST:
    case LMK_SYNC:
    case FIFO_CTRL:
        break;
    }
    return r;
}

void gpio_write(card_state &card, uint32_t reg_offset, uint32_t value, uint64_t now_ns)
{
    const gpio_reg_def *d = find_reg(reg_offset);
    if (d == nullptr)
        return;
    gpio_state &g   = card.gpio;
    uint32_t   &r   = g.reg[reg_offset / 4];
    uint32_t    old = r;
    switch (d->kind) {
    case RW:
        r = value & d->mask;
        break;
    case FORMAT:
        r = value & d->mask;
        if ((value & 1) != 0) {
            g.ovr_hold = 0;  // ADC_RANGE_CLR: a pulse, reads back 0
            for (uint32_t &p : g.peak_hold)
                p = 0;
        }
        break;
    case LMK_RST:
        r = value & d->mask;
        if ((r & 1) != 0)
            lmk04828_power_on(card, now_ns);  // held in reset: every register to power-on
        break;
    case LMK_SYNC:
        r = value & d->mask;
        if ((old & 1) == 0 && (r & 1) != 0)
            lmk04828_sync_pulse(card, now_ns);
        break;
    case FIFO_CTRL:
        r = value & d->mask;
        for (int adc = 0; adc < 2; ++adc)
            fifo_control(card, adc, r, now_ns);
        break;
    case STRAP:
    case OVR:
    case RANGE:
    case LMK_LD:
    case HMC_LD:
    case FIFO_STAT:
    case VER:
    case SIG:
        break;  // read-only: stays as the card sets it
    }
}
