// What tanager-sim's platform adds to zt_platform.h: the card's time base.
#pragma once

// A sleep of the program on the card's virtual clock: the card's time
// advances instead, and the result is true. On the wall clock (and before
// the card is attached) the result is false and the caller sleeps.
bool zt_sim_sleep(long us);
