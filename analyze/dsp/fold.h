// Folding into the first Nyquist zone of an N-point transform: a bin or a
// frequency (both in bins) of the two-sided spectrum, any multiple of N
// away or mirrored about N/2, mapped onto 0 .. N/2, where a real signal's
// one-sided spectrum shows it.
#pragma once

namespace dsp {

// A bin index folded into 0 .. n/2.
long fold_bin(long b, long n);

// A frequency in bins folded into [0, n/2].
double fold_freq(double f, double n);

}  // namespace dsp
