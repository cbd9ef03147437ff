// Clocks, locks and links. (First slice: nothing locks, nothing links; the
// sample path runs at 1 GSPS whenever the FIFOs are enabled.)

#include "clock_tree.h"

#include "card.h"

void clock_tree_power_on(card_state &card, uint64_t)
{
    card.clocks = clock_tree_state{};
}

uint8_t lmk04828_readback(card_state &card, uint32_t reg, uint64_t)
{
    return card.lmk.reg[reg & 0x1FF] & static_cast<uint8_t>(~0x02);
}

void lmk04828_readback_write(card_state &card, uint32_t reg, uint8_t value, uint64_t)
{
    card.lmk.reg[reg & 0x1FF] = value & 0x01;
}

uint32_t lmk04828_ld_pins(card_state &, uint64_t) { return 0; }
void     lmk04828_sync_pulse(card_state &, uint64_t) {}
bool     hmc835_locked(card_state &, uint64_t) { return false; }
bool     ad9234_clock_detected(card_state &, int, uint64_t) { return false; }
uint32_t jesd204_link_report(card_state &, int, uint32_t, uint64_t) { return 0; }
bool     sample_path_running(card_state &, int, uint64_t) { return true; }
bool     sample_path_garbled(card_state &, int, uint64_t) { return false; }
double   adc_sample_rate_hz(card_state &, int, uint64_t) { return 1.0e9; }
