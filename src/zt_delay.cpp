// The tool's only way of waiting: one nanosleep of the requested time.

#include <sys/prctl.h>

#include <ctime>

#include "zt_platform.h"

void zt_delay(long us)
{
    // The default timer slack (50 us) would stretch every short sleep of the
    // bring-up sequence; ask for the finest the kernel gives, once.
    static const bool slack_set = (prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL), true);
    (void)slack_set;

    // A count outside 0..999,999 is no valid request: the system rejects it
    // (EINVAL) and nothing sleeps. It is passed on as such an invalid request
    // instead of multiplied, which would overflow a 32-bit long on the carrier.
    timespec req{};
    req.tv_sec  = 0;
    req.tv_nsec = (us >= 0 && us <= 999999) ? us * 1000 : 1000000000L;
    // The remaining time is not used: a sleep interrupted by a signal ends.
    nanosleep(&req, nullptr);
}
