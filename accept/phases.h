// The acceptance run: its five phases in order, each step run through the
// tool, each measurement held against its limit.
#pragma once

#include <cstdio>
#include <string>

#include "accept_limits.h"
#include "record.h"

struct accept_config {
    std::string   program;  // e.g. tanager-sim
    std::string   via;      // command prefix, "" none
    std::string   mode;     // "b0", "b1", "" (the strap decides)
    std::string   out_dir;  // exists
    accept_limits limits;
};

inline constexpr int ACCEPT_PASS  = 0;
inline constexpr int ACCEPT_FAIL  = 1;
inline constexpr int ACCEPT_ERROR = 2;

// Runs every phase into run (progress lines on progress); ACCEPT_ERROR with
// reason set when the card could not be reached at all.
int run_acceptance(const accept_config &cfg, accept_run &run, FILE *progress, std::string &reason);
