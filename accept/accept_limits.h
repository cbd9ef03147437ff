// The limits file: the shipped defaults (limits.toml, compiled in) and a
// station's own file, checked key by key.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "input_error.h"

struct limit {
    double min, max;  // NaN where none
};

struct accept_limits {
    int captures = 4;
    // Per channel (0 ADC0 A .. 3 ADC1 B): capture-analysis key -> limit,
    // the [signal] table's with the channel's table laid over it.
    std::vector<std::map<std::string, limit>> signal;
};

// The shipped defaults, as text.
const char *default_limits_text();

// Reads limits from text, laid over base (a station's file over the
// shipped defaults: what it leaves out keeps the default); name is the
// file's name for messages. Throws input_error naming the line of a wrong
// or unknown key.
accept_limits parse_limits(const std::string &text, const std::string &name, const accept_limits &base = {});
