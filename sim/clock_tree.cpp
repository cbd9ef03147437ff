// Clocks, locks and links. (First slice: nothing locks, nothing links, the
// sample path runs whenever the FIFOs are enabled.)

#include "clock_tree.h"

#include "card.h"

bool lmk04828_pll1_locked(const card_state &, uint64_t) { return false; }
bool lmk04828_pll2_locked(const card_state &, uint64_t) { return false; }
bool hmc835_locked(const card_state &, uint64_t) { return false; }
bool jesd204_link_up(const card_state &, int, uint64_t) { return false; }
bool sample_path_running(const card_state &, int, uint64_t) { return true; }
