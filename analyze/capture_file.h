// The tool's capture text (c FILE: the header and 4096 rows; c to standard
// output: the "start reading adc fifo " line, the header and 512 rows; any
// other capture of 64 to 65,536 rows in that form), read back into four
// channels of signed 12-bit samples.
#pragma once

#include <array>
#include <cstddef>
#include <istream>
#include <string>
#include <vector>

inline constexpr int CAPTURE_CHANNELS = 4;
inline constexpr size_t CAPTURE_ROWS_MIN = 64;
inline constexpr size_t CAPTURE_ROWS_MAX = 65536;
inline constexpr const char *CAPTURE_CHANNEL_NAMES[CAPTURE_CHANNELS] = {"ADC0 A", "ADC0 B", "ADC1 A",
                                                                        "ADC1 B"};

struct capture_data {
    std::array<std::vector<double>, CAPTURE_CHANNELS> ch;  // codes, -2048 to 2047
    size_t samples() const { return ch[0].size(); }
};

// Reads a whole capture; name is the file's name for messages. Throws
// input_error naming the line of the first fault.
capture_data read_capture(std::istream &in, const std::string &name);
