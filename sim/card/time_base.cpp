/*
 * Derives the card's time from its card_time record: a stored count on the virtual clock, the
 * monotonic clock plus a stored offset on the wall clock.
 */
#include "card/time_base.h"

#include <ctime>

uint64_t wall_now_ns()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ULL + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t card_time_now(const card_time &t)
{
    if (t.mode == CARD_CLOCK_VIRTUAL)
        return t.virtual_ns;
    // modulo 2^64: a damaged offset gives a wrong time, never an overflow
    return wall_now_ns() + static_cast<uint64_t>(t.wall_offset_ns.get());
}

void card_time_set_mode(card_time &t, uint32_t mode)
{
    if (mode == t.mode)
        return;
    // Taken before the mode changes, as card_time_now picks its source by mode. Leaving virtual
    // time 500 with the monotonic clock at 2000 stores offset -1500, so time goes on from 500.
    uint64_t now = card_time_now(t);
    t.mode = mode;
    if (mode == CARD_CLOCK_VIRTUAL)
        t.virtual_ns = now;
    else
        t.wall_offset_ns = static_cast<int64_t>(now - wall_now_ns());
}

void card_time_advance(card_time &t, uint64_t ns)
{
    if (t.mode == CARD_CLOCK_VIRTUAL)
        t.virtual_ns += ns;
}

bool card_time_in_range(const card_time &t)
{
    constexpr int64_t TIME_LIMIT = 1LL << 62;  // card times stay far from 2^64 ns
    return !(t.mode > CARD_CLOCK_VIRTUAL || t.wall_offset_ns > TIME_LIMIT || t.wall_offset_ns < -TIME_LIMIT ||
             t.virtual_ns > static_cast<uint64_t>(TIME_LIMIT));
}
