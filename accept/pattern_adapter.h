// What tanager-accept takes from the analyser for the ADCs' test patterns,
// the card's diagnosis and the averaging of tone captures: the one place
// that knows which analyser functions serve them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "capture_file.h"
#include "diagnose.h"
#include "dump_report.h"
#include "pattern_check.h"
#include "spectrum.h"

#include "chips/ad9234_map.h"

// The AD9234 test patterns the data path is checked with, and their code in
// the test-mode field (ad9234::TEST_MODE).
struct test_pattern {
    const char  *name;
    uint32_t     mode;
    pattern_kind kind;  // the analyser's
};
inline constexpr test_pattern TEST_PATTERNS[] = {
    {"ramp", ad9234::TEST_MODE_RAMP, PATTERN_RAMP},
    {"pn9", ad9234::TEST_MODE_PN_SHORT, PATTERN_PN9},
    {"pn23", ad9234::TEST_MODE_PN_LONG, PATTERN_PN23},
    {"checkerboard", ad9234::TEST_MODE_CHECKERBOARD, PATTERN_CHECKERBOARD},
};

struct data_path_check {
    uint64_t bit_errors = 0;  // bits that differ from the pattern, over the capture
    uint32_t bad_bits   = 0;  // sample bits (11 the MSB .. 0) found in error
    size_t   samples    = 0;
};

// One channel's samples (codes as the capture prints them) against the
// pattern, aligned to wherever in the pattern the capture started.
data_path_check check_data_path(const std::vector<double> &codes, const test_pattern &p);

struct card_diagnosis {
    bool        healthy;
    std::string text;      // the analyser's diagnosis, as tanager-analyze diagnose prints it
    std::string summary;   // its first fault (stage, device, kind, reason), else its verdict
};

// The tool's outputs of one card (name, text: the bring-up's output, the
// dumps) diagnosed. Throws input_error for a text that is none of them.
card_diagnosis diagnose_card(const std::vector<std::pair<std::string, std::string>> &outputs, bool external);

// A channel's figures over several captures of one card, power-averaged:
// the capture analysis' JSON key -> value (NaN: none). A key in bound holds
// a bound, not a value (the true value is at least that good).
struct averaged_channel {
    std::map<std::string, double> value;
    std::map<std::string, bool>   bound;
};

std::vector<averaged_channel> average_captures(const std::vector<capture_data> &caps, double fs_hz,
                                               capture_analysis &analysis);
