/*
 * Reduces modulo n, then mirrors the upper half: with n 16, bin 29 gives 13, then 3.
 */
#include "dsp/fold.h"

#include <cmath>

namespace dsp {

long fold_bin(long b, long n)
{
    b %= n;
    if (b < 0)
        b += n;
    return b > n / 2 ? n - b : b;
}

double fold_freq(double f, double n)
{
    f = std::fmod(f, n);
    if (f < 0)
        f += n;
    return f > n / 2 ? n - f : f;
}

}  // namespace dsp
