#include "capture_file.h"

#include <charconv>
#include <cstring>

#include "input_error.h"
#include "tool_texts.h"

namespace {

using tool_text::CAPTURE_HEAD;

// Lines the tool prints before the header: the capture's own announcements
// and tanager-pci's discovery of the carrier.
bool tool_line(const std::string &s)
{
    return s == tool_text::FIFO_READ || s.starts_with(tool_text::RECORDING) || tool_text::is_discovery_line(s);
}

// What is read at most: the longest capture (every sample "-2048") with
// room for the tool's lines before it; a line longer than any of the
// tool's ends the reading too. Neither reads an endless input (/dev/zero)
// into memory.
constexpr size_t ROW_BYTES_MAX  = 24;  // "-2048\t-2048\t-2048\t-2048\n"
constexpr size_t LINE_BYTES_MAX = 256;
constexpr size_t INPUT_BYTES_MAX = CAPTURE_ROWS_MAX * ROW_BYTES_MAX + 64 * 1024;

// A line as a message quotes it: its tabs as the header's message writes
// them (the message shows any other control character, a CRLF file's \r).
std::string quoted(std::string_view text)
{
    std::string out = "\"";
    for (char c : text)
        out += c == '\t' ? std::string("<TAB>") : std::string(1, c);
    return out + "\"";
}

// std::getline within the bounds above; false at the end of the input.
bool bounded_line(std::istream &in, std::string &line, size_t &total, const std::string &name, int lineno)
{
    line.clear();
    std::streambuf *buf = in.rdbuf();
    for (;;) {
        int c = buf->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            in.setstate(std::ios::eofbit);
            return !line.empty();
        }
        if (++total > INPUT_BYTES_MAX)
            throw input_error(name, lineno, "longer than any capture (" + std::to_string(INPUT_BYTES_MAX) +
                                                " bytes): not read further");
        if (c == '\n')
            return true;
        if (line.size() == LINE_BYTES_MAX)
            throw input_error(name, lineno, "a line longer than " + std::to_string(LINE_BYTES_MAX) +
                                                " bytes: not a capture");
        line.push_back(static_cast<char>(c));
    }
}

}  // namespace

capture_data read_capture(std::istream &in, const std::string &name)
{
    capture_data cap;
    std::string line;
    int lineno = 0;
    bool header = false;
    bool last_complete = true;
    size_t total = 0;
    while (bounded_line(in, line, total, name, lineno + 1)) {
        ++lineno;
        last_complete = !in.eof();
        if (!header) {
            if (line == CAPTURE_HEAD) {
                header = true;
                continue;
            }
            if (tool_line(line))
                continue;
            throw input_error(name, lineno, "not a capture: the header " + quoted(CAPTURE_HEAD) + " expected, not " +
                                                quoted(line));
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
                throw input_error(name, lineno, "unexpected text after column 4: " +
                                                    quoted(std::string(p, end)));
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
