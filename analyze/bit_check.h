// The data bits of one channel's capture, each as the converter's code
// carries it: a bit that holds one level while the signal moves through its
// weight is stuck in the data path (a wrong bit on the way from the ADC to
// the FIFO), whatever the spectrum says of it (a stuck low bit costs barely
// a decibel of SNR; a stuck sign bit folds the sine and reads as clipping).
#pragma once

#include <vector>

struct stuck_bit {
    int bit;    // 0 the least significant of the 12-bit code, 11 its sign
    int level;  // the level it holds
};

// The bits of a channel's codes (-2048 to 2047) that do not toggle although
// the signal needs them to: a bit below the highest toggling one (the sign
// bit included: a signal crossing zero moves every bit between -1 and 0), or
// the sign bit of a capture whose codes fill its half of the range from one
// end to the other (as a sine folded by a stuck sign bit does). Empty for a
// capture that is flat or nearly so (too small a signal to say).
std::vector<stuck_bit> stuck_bits(const std::vector<double> &codes);
