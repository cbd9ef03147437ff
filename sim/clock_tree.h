// The card's clocks, locks and JESD204 links, computed from the programmed
// registers and the bench inputs.
#pragma once

#include <cstdint>

struct card_state;

bool lmk04828_pll1_locked(const card_state &card, uint64_t now_ns);
bool lmk04828_pll2_locked(const card_state &card, uint64_t now_ns);
bool hmc835_locked(const card_state &card, uint64_t now_ns);
// Link of receiver core 0 or 1 (SYNC_STATUS bit 0).
bool jesd204_link_up(const card_state &card, int core, uint64_t now_ns);
// Whether ADC adc's samples reach its FIFO.
bool sample_path_running(const card_state &card, int adc, uint64_t now_ns);
