// The attached program's sleeps and monotonic clock on the card's virtual
// clock (card/time_base.h), one piece of both preloaded libraries: the
// driver stand-in (tanager-lb, tanager-drv) and the BAR0 trap (tanager-pci).
// Linking it defines the C library's nanosleep, clock_nanosleep and
// clock_gettime in the library; until a library hands it its attachment,
// and whenever the card runs on the wall clock, they are the C library's.
//
// On the virtual clock a sleep advances the card's time instead of sleeping
// (to an absolute card time, or by the request), and a monotonic clock
// reading is the card's time and advances it by SLEEP_CLOCK_READ_NS, so that
// a program waiting for a deadline gets there. An invalid request fails as
// the system's would (EINVAL).
#pragma once

#include <cstdint>

#include "card/state_file.h"

inline constexpr uint64_t SLEEP_CLOCK_READ_NS = 1000;

// The attachment whose card's clock is the program's (null: none).
void sleep_clock_use(card_file *file);
