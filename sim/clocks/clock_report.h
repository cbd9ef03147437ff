// The status view of the clock tree: frequency plan, each lock and link, and
// why one is down.
#pragma once

#include <cstdio>

#include "clocks/clock_inputs.h"
#include "clocks/clock_timing.h"

void clock_report(const clock_timing_state &s, const clock_inputs &in, const clock_scenario &sc, FILE *out);
