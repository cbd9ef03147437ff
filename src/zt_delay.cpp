// The tool's only way of waiting.

#include <sys/prctl.h>

#include <ctime>

#include "zt_platform.h"

void zt_delay(long us)
{
    // The default timer slack of 50 us would stretch every short sleep of
    // the bring-up sequence; ask for the finest the kernel gives, once.
    static const bool slack_set = (prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL), true);
    (void)slack_set;

    timespec req{};
    req.tv_sec  = 0;
    req.tv_nsec = us * 1000;
    nanosleep(&req, nullptr);
}
