// The ZT GPIO control core.

#include "fpga/gpio.h"


namespace {

using namespace gpio_core;

// The channel (2 adc + ch) of a range register.
int range_channel(uint32_t offset) { return static_cast<int>((offset - GPIO_ADC_RANGE) / 4); }

// Overrange and peak of the channels whose samples flow now; held until
// ADC_RANGE_CLR.
void hold_ranges(gpio_state &g)
{
    // The bits are ORed in, so a channel once over range stays flagged after its input drops.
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
    if (d->kind == K_FIFO_STAT)
        return GPIO_SAMPLES_FIFOS;
    if (d->kind == K_OVR || d->kind == K_RANGE)
        return GPIO_SAMPLES_RANGES;
    if (d->kind == K_LMK_LD || d->kind == K_HMC_LD)
        return GPIO_SAMPLES_LOCKS;
    return GPIO_SAMPLES_NOTHING;
}

void gpio_power_on(gpio_state &g)
{
    // Clears the holds and inputs too, which the map's power_on, given only g.reg, does not reach.
    g = gpio_state{};
    gpio_map.power_on(g.reg);
}

bool gpio_line(const gpio_state &g, const reg_field &line)
{
    return line.set(g.reg[line.addr / 4]);
}

uint32_t gpio_read(gpio_state &g, uint32_t reg_offset)
{
    const reg_row *d = gpio_map.find(reg_offset);
    if (d == nullptr)
        return 0;  // nothing decoded at this offset
    // A reference, so a value computed from the inputs below is stored in reg as well as returned.
    le32 &r = g.reg[reg_offset / 4];
    switch (d->kind) {
    case K_STRAP:     r = g.in.strap & d->mask; break;
    // Folding in the inputs first lets this read show an overrange present now; it also updates
    // the peaks, as a range read updates the overrange bits.
    case K_OVR:       hold_ranges(g); r = g.ovr_hold & d->mask; break;
    case K_RANGE:     hold_ranges(g); r = g.peak_hold[range_channel(reg_offset)] & d->mask; break;
    case K_LMK_LD:    r = g.in.lmk_ld & d->mask; break;
    case K_HMC_LD:    r = g.in.hmc_ld & d->mask; break;
    // The inner put places FIFO 0's half in an empty word and the outer one adds FIFO 1's.
    case K_FIFO_STAT: r = FIFO_STATUS[1].put(FIFO_STATUS[0].put(0, g.in.fifo_status[0]), g.in.fifo_status[1]); break;
    case K_VER:       r = VERSION.put(0, g.in.fpga_version); break;
    case K_SIG:       r = g.in.fpga_signature; break;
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
    // Copied before r is overwritten, because the SYNC case compares the line before and after the
    // write.
    uint32_t  old = r;
    switch (d->kind) {
    case K_RW:
        r = value & d->mask;
        return 0;
    case K_FORMAT:
        r = DATA_FORMAT.put(0, DATA_FORMAT.of(value));
        if (RANGE_CLR.set(value)) {
            // A channel still over range in g.in is flagged again at the next overrange or range
            // read.
            g.ovr_hold = 0;  // ADC_RANGE_CLR: a pulse, reads back 0
            for (le32 &p : g.peak_hold)
                p = 0;
        }
        return 0;
    case K_LMK_RST:
        r = value & d->mask;
        // This goes by level, so each write that leaves the bit set reports a reset again.
        return LMK_RST.set(r) ? GPIO_DID_LMK_RESET : 0;  // held in reset: every register to power-on
    case K_LMK_SYNC:
        r = value & d->mask;
        // Only a change from 0 to 1 reports an edge; writing 1 over 1 reports nothing, so software
        // must write 0 before the next one.
        return !LMK_SYNC.set(old) && LMK_SYNC.set(r) ? GPIO_DID_SYNC_EDGE : 0;
    case K_FIFO_CTRL:
        r = value & d->mask;
        return GPIO_DID_FIFO_CTRL;
    default:
        return 0;  // read-only: stays as the card sets it
    }
}
