// One register access or sleep of a program attached to the card
// (card/state_file.h), each under the card's lock (card/card_lock.h) and at
// the card's time (card/time_base.h).
#pragma once

#include <cstdint>

#include "card/card.h"

struct card_file;  // an attachment (card/state_file.h)

// One read of the locked card at its time now; the wall clock is read only
// when the read depends on it (card_read_needs_time).
uint32_t card_read32_now(card_state &card, uint32_t offset);

// One locked access at the card's time; on the virtual clock it advances
// the card's time by CARD_ACCESS_NS.
uint32_t card_file_read32(card_file *file, uint32_t offset);
void     card_file_write32(card_file *file, uint32_t offset, uint32_t value);

// A sleep of the attached program: on the virtual clock the card's time
// advances by us microseconds (nothing for a count outside 0..999,999, which
// the system refuses as a sleep) and the result is true; on the wall clock
// nothing happens and the result is false: the caller sleeps.
bool     card_file_sleep_us(card_file *file, long us);
