// The card's time base, decided once for every attachment of a card: the
// wall clock (the monotonic clock, the default: a person's runs and the
// benchmarks), or a virtual clock for tests that moves only when the
// attachment says so: each sleep of the program advances it by the sleep,
// each register access by CARD_ACCESS_NS. On the virtual clock a run is
// fast and repeatable: poll counts, lock timing and the k-th driver request
// are the same in every run.
#pragma once

#include <cstdint>

#include "chips/le.h"

inline constexpr uint32_t CARD_CLOCK_WALL    = 0;
inline constexpr uint32_t CARD_CLOCK_VIRTUAL = 1;

// A register access on the virtual clock, about what one costs on the
// carrier's buses.
inline constexpr uint64_t CARD_ACCESS_NS = 1000;

struct card_time {
    le32     mode;            // CARD_CLOCK_*
    le32     pad;
    le64     virtual_ns;      // the virtual clock's time
    lei64    wall_offset_ns;  // card time minus the monotonic clock, on the wall clock
};

// The monotonic clock in nanoseconds.
uint64_t wall_now_ns();
// The card's time now.
uint64_t card_time_now(const card_time &t);
// Switches the time base; the card's time goes on from where it was.
void     card_time_set_mode(card_time &t, uint32_t mode);
// Advances the virtual clock (nothing on the wall clock).
void     card_time_advance(card_time &t, uint64_t ns);
// Whether a loaded time base is one this code leaves: a known mode, and
// times far from where 64-bit nanoseconds wrap.
bool     card_time_in_range(const card_time &t);
