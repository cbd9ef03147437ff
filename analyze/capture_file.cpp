#include "capture_file.h"

#include <charconv>
#include <cstring>

#include "input_error.h"

namespace {

constexpr const char *HEADER = "ADC0 A\tADC0 B\tADC1 A\tADC1 B";

// Lines the tool prints before the header: the capture's own announcements
// and tanager-pci's discovery of the carrier.
bool tool_line(const std::string &s)
{
    return s == "start reading adc fifo " || s.rfind(">>> Recording to file '", 0) == 0 ||
           s.rfind("tanager: ", 0) == 0 || s == "found Zantrel board";
}

}  // namespace

capture_data read_capture(std::istream &in, const std::string &name)
{
    capture_data cap;
    std::string line;
    int lineno = 0;
    bool header = false;
    bool last_complete = true;
    while (std::getline(in, line)) {
        ++lineno;
        last_complete = !in.eof();
        if (!header) {
            if (line == HEADER) {
                header = true;
                continue;
            }
            if (tool_line(line))
                continue;
            throw input_error(name, lineno, "not a capture: the header \"ADC0 A<TAB>ADC0 B<TAB>ADC1 A<TAB>ADC1 B\" expected");
        }
        const char *p   = line.data();
        const char *end = p + line.size();
        for (int c = 0; c < CAPTURE_CHANNELS; ++c) {
            int v = 0;
            auto [q, ec] = std::from_chars(p, end, v);
            if (ec != std::errc() || v < -2048 || v > 2047)
                throw input_error(name, lineno, std::string("column ") + std::to_string(c + 1) + " (" +
                                                    CAPTURE_CHANNEL_NAMES[c] + "): not a 12-bit sample");
            p = q;
            char sep = c + 1 < CAPTURE_CHANNELS ? '\t' : '\0';
            if (sep != '\0') {
                if (p == end || *p != sep)
                    throw input_error(name, lineno, "row has " + std::to_string(c + 1) + " of 4 columns");
                ++p;
            } else if (p != end) {
                throw input_error(name, lineno, "unexpected text after column 4");
            }
            cap.ch[static_cast<size_t>(c)].push_back(v);
        }
        if (cap.samples() > CAPTURE_ROWS_MAX)
            throw input_error(name, lineno, "too long: a capture has 64 to 65536 rows");
    }
    if (!header)
        throw input_error(name, lineno == 0 ? 1 : lineno, lineno == 0 ? "empty file" : "no capture header");
    size_t rows = cap.samples();
    if (!last_complete)
        throw input_error(name, lineno, "truncated: the last row has no line end");
    if (rows < CAPTURE_ROWS_MIN || rows > CAPTURE_ROWS_MAX)
        throw input_error(name, lineno, "truncated: " + std::to_string(rows) + " rows, a capture has 64 to 65536");
    return cap;
}
