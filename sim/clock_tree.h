// The card's clocks, locks and JESD204 links, computed from the programmed
// registers and the bench inputs. The chip and core models ask here for
// everything that depends on more than their own registers.
#pragma once

#include <cstdint>
#include <cstdio>

#include "clock_plan.h"

struct card_state;

// Settling times (lower bounds the tool waits out generously).
inline constexpr uint64_t LMK_PLL_SETTLE_NS = 200000;   // after the last PLL-relevant change
inline constexpr uint64_t HMC835_SETTLE_NS  = 2000000;  // VCO autocal and lock
inline constexpr uint64_t LINK_UP_NS        = 20000;    // CGS and ILAS once the LMFCs align

// One PLL's lock: the settle timer restarts when its registers or its
// inputs change.
struct lock_timer {
    uint64_t cfg_sig;
    uint64_t in_sig;
    uint64_t since_ns;
    uint32_t locked;
    uint32_t pad;
};

struct link_state {
    uint32_t in_reset;       // GPIO JESD204_RESET or the core's own reset
    uint32_t sysref_latched; // a SYSREF has aligned both LMFCs since the core left reset
    uint32_t ready;          // every condition met, link coming up
    uint32_t up;
    uint64_t ready_ns;       // when the link started CGS and ILAS
    uint32_t syncs_out_of_reset;  // SYNC pulses since the core left reset
    uint32_t waiting;        // every condition but the settling clocks met ...
    uint64_t waiting_ns;     // ... since then
};

// Clock-tree bookkeeping kept in the card; owned by clock_tree.cpp.
struct clock_tree_state {
    lock_timer pll1, pll2, hmc[2];
    uint64_t   group_sig[CLK_GROUPS];
    uint32_t   group_aligned[CLK_GROUPS];  // divider reset by a SYNC since configured
    uint32_t   sysref_aligned;
    uint64_t   sysref_sig;
    rx_config  rx_run[2];                  // receiver configuration taken at reset release
    link_state link[2];
    // Counters for tests, since power-on.
    uint32_t   sync_pulses;
    uint32_t   reads_sync_status[2];
    uint32_t   reads_pll1_ld;              // LMK04828 0x182
    uint32_t   reads_pll2_ld;              // LMK04828 0x183
};

void clock_tree_power_on(card_state &card, uint64_t now_ns);
// Brings locks, alignment and links up to date; the card calls it after every
// window write, the models' questions below call it too.
void clock_tree_update(card_state &card, uint64_t now_ns);
// The status view: frequency plan, each lock and link, why it is down.
void clock_tree_report(card_state &card, uint64_t now_ns, FILE *out);

// The JESD204 core clock of core (DCLKout0, shared by both) in Hz, 0 when absent.
double  jesd204_core_clock_hz(card_state &card, int core, uint64_t now_ns);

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
