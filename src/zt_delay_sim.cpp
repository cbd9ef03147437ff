// tanager-sim's delay: the tool's own zt_delay (zt_delay.cpp) on the card's
// wall clock, an advance of the card's virtual clock otherwise. Linked with
// -Wl,--wrap for zt_delay, so the tool's objects stay the production ones.

#include "zt_platform_sim.h"

extern "C" void __real__Z8zt_delayl(long us);  // void zt_delay(long)

extern "C" void __wrap__Z8zt_delayl(long us)
{
    if (!zt_sim_sleep(us))
        __real__Z8zt_delayl(us);
}
