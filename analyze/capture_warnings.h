// The warnings a capture earns, per channel, without any report: what makes
// its figures untrustworthy (clipping, offset binary read as two's
// complement, no tone) or computed another way (a tone near DC or fs/2, a
// harmonic left out).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "capture_file.h"
#include "spectrum.h"

// In the order of the WARN_* bits.
inline constexpr const char *CAPTURE_WARNING_NAMES[WARNING_COUNT] = {
    "clipping", "offset-binary", "no-tone", "tone-near-dc", "tone-near-nyquist", "harmonic-folded"};

// The names of the bits set, in that order.
std::vector<std::string> warning_names(uint32_t warnings);

// Per channel, ADC0 A first, of one capture taken at fs_hz.
std::array<std::vector<std::string>, CAPTURE_CHANNELS> capture_warnings(const capture_data &cap,
                                                                        double fs_hz = 1.0e9);
