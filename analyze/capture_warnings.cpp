/*
 * Turns the warning bits that analyse_capture() sets on each channel into lists of names, lowest
 * bit first; a channel without warnings gets an empty list, and bits from WARNING_COUNT up are
 * ignored.
 */
#include "capture_warnings.h"

std::vector<std::string> warning_names(uint32_t warnings)
{
    std::vector<std::string> names;
    for (int i = 0; i < WARNING_COUNT; ++i)
        if ((warnings & (1u << i)) != 0)
            names.push_back(CAPTURE_WARNING_NAMES[i]);
    return names;
}

std::array<std::vector<std::string>, CAPTURE_CHANNELS> capture_warnings(const capture_data &cap, double fs_hz)
{
    capture_analysis a = analyse_capture(cap, fs_hz);
    std::array<std::vector<std::string>, CAPTURE_CHANNELS> out;
    for (int c = 0; c < CAPTURE_CHANNELS; ++c)
        out[static_cast<size_t>(c)] = warning_names(a.ch[c].warnings);
    return out;
}
