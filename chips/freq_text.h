// Frequencies as the card's status view and the analyser's dump explanation
// print them: in MHz, with %g's shortest form ("2500", "31.25").
#pragma once

#include <cstdio>

inline constexpr double in_mhz(double hz) { return hz / 1.0e6; }

struct freq_mhz {
    char s[32];
};

// "2500 MHz"; "0 MHz" for nothing (a report that says "off" says so itself).
inline freq_mhz mhz_of(double hz)
{
    freq_mhz t;
    std::snprintf(t.s, sizeof t.s, "%g MHz", in_mhz(hz));
    return t;
}

// A clock that runs or not: "250 MHz", "off" for nothing.
inline freq_mhz clock_mhz(double hz)
{
    freq_mhz t = mhz_of(hz);
    if (hz <= 0)
        std::snprintf(t.s, sizeof t.s, "off");
    return t;
}
