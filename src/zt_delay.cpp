// The tool's only way of waiting.

#include <sys/prctl.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "zt_platform.h"

namespace {

int64_t now_ns()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

timespec to_timespec(int64_t ns)
{
    timespec t{};
    t.tv_sec  = static_cast<time_t>(ns / 1000000000);
    t.tv_nsec = static_cast<long>(ns % 1000000000);
    return t;
}

}  // namespace

void zt_delay(long us)
{
    // The default timer slack of 50 us would stretch every short sleep of
    // the bring-up sequence; ask for the finest the kernel gives, once.
    static const bool slack_set = (prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL), true);
    (void)slack_set;

    // A count outside 0..999,999 is no valid request: the system rejects it
    // and nothing sleeps. It is passed on as such instead of multiplied,
    // which would overflow a 32-bit long on the carrier.
    constexpr long max_us = 999999;
    if (us < 0 || us > max_us) {
        timespec req{};
        req.tv_nsec = 1000000000L;
        nanosleep(&req, nullptr);
        return;
    }

    // Even without slack the kernel wakes a sleeper late by its wake-up
    // latency (tens of microseconds on a busy or virtual machine), which
    // over the bring-up sequence's ~360 short sleeps adds up. Sleep until
    // the expected lateness before the deadline, then spin the rest; the
    // lateness is learnt from the sleeps themselves.
    static int64_t late_ns = 50000;
    constexpr int64_t min_margin_ns = 5000, max_margin_ns = 250000;
    int64_t margin   = late_ns * 2 < min_margin_ns ? min_margin_ns
                     : late_ns * 2 > max_margin_ns ? max_margin_ns : late_ns * 2;
    int64_t deadline = now_ns() + static_cast<int64_t>(us) * 1000;
    int64_t wake_at  = deadline - margin;
    if (wake_at > now_ns()) {
        timespec t = to_timespec(wake_at);
        // A sleep interrupted by a signal ends there, as the plain one would.
        if (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR)
            return;
        int64_t late = now_ns() - wake_at;
        late_ns = (late_ns * 7 + (late > 0 ? late : 0)) / 8;
    }
    while (now_ns() < deadline) {
    }
}
