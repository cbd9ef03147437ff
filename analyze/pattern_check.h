// The data-path check of bring-up: a capture taken with one of the AD9234's
// test modes (0x550) compared bit for bit, per channel, with the pattern it
// should hold. The 12 bits of each sample are compared as the capture shows
// them (two's complement, the tool's format after bring-up); the pattern's
// start is found from the data.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

enum pattern_kind {
    PATTERN_AUTO,  // recognise: the known pattern with the fewest errors
    PATTERN_RAMP,
    PATTERN_PN9,
    PATTERN_PN23,
    PATTERN_CHECKERBOARD,
    PATTERN_TOGGLE,
    PATTERN_MIDSCALE,
    PATTERN_POSFS,
    PATTERN_NEGFS,
    PATTERN_USER,
};

inline constexpr int PATTERN_BITS = 12;

struct pattern_expect {
    pattern_kind kind = PATTERN_AUTO;
    std::vector<int> user;  // PATTERN_USER: the cycle of values as the capture shows them
};

struct pattern_error {
    size_t row;             // sample number, 0 the first row of the capture
    int    expected, got;   // as the capture shows them (-2048 to 2047)
};

struct pattern_result {
    pattern_kind kind;      // recognised, or the one expected
    long long start;        // where the capture starts in the pattern (see pattern_start_meaning)
    bool   inverted;        // PN: the sequence with every bit inverted
    size_t samples;
    size_t errors;          // samples that differ
    bool   has_error;
    pattern_error first_error;
    std::array<size_t, PATTERN_BITS> bit_errors;  // per bit, bit 0 (least significant) first
};

// "ramp", "pn9", ... "user"; parse_pattern also takes "user:V1,V2,...".
const char *pattern_name(pattern_kind k);
bool parse_pattern(const std::string &text, pattern_expect *out);

// One channel's samples (codes) against the pattern.
pattern_result check_pattern(const std::vector<double> &samples, const pattern_expect &expect);
