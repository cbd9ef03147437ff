// The card's clocks, locks and JESD204 links, computed from the programmed
// registers and the bench inputs. The chip and core models ask here for
// everything that depends on more than their own registers.
#pragma once

#include <cstdint>

struct card_state;

// Clock-tree bookkeeping kept in the card (lock timers, SYSREF alignment,
// link state); owned by clock_tree.cpp.
struct clock_tree_state {
    uint64_t reserved[64];
};

void clock_tree_power_on(card_state &card, uint64_t now_ns);

// LMK04828 readback registers 0x182, 0x183 (lock detect with the sticky
// LD_LOST bit), 0x184, 0x185, 0x188, as the chip reports them now.
uint8_t lmk04828_readback(card_state &card, uint32_t reg, uint64_t now_ns);
// A write to one of those registers (CLR bits of 0x182/0x183).
void    lmk04828_readback_write(card_state &card, uint32_t reg, uint8_t value, uint64_t now_ns);
// The LMK04828's lock-detect pins as GPIO 0x044 sees them (bit 0 LD1, bit 1 LD2).
uint32_t lmk04828_ld_pins(card_state &card, uint64_t now_ns);
// A rising edge of the LMK04828 SYNC line (GPIO 0x04C bit 0).
void    lmk04828_sync_pulse(card_state &card, uint64_t now_ns);

// Lock of the HMC835 pair (GPIO 0x050 bit 0, HMC835 register 0x12 bit 1).
bool    hmc835_locked(card_state &card, uint64_t now_ns);

// AD9234 register 0x11C bit 0: an input clock is detected.
bool    ad9234_clock_detected(card_state &card, int adc, uint64_t now_ns);

// What a receiver core reports in its status registers: 0x01C link error
// status, 0x038 SYNC_STATUS and the lane registers 0x800 and up.
uint32_t jesd204_link_report(card_state &card, int core, uint32_t reg_offset, uint64_t now_ns);

// Whether ADC adc's samples reach its FIFO (a running link).
bool    sample_path_running(card_state &card, int adc, uint64_t now_ns);
// Whether the link of ADC adc delivers scrambled garbage (scrambling set
// differently at its two ends).
bool    sample_path_garbled(card_state &card, int adc, uint64_t now_ns);
// Sample rate of ADC adc in Hz (0 when it has no clock).
double  adc_sample_rate_hz(card_state &card, int adc, uint64_t now_ns);
