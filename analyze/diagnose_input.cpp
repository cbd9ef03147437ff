/*
 * Turns one text of any kind into fields of a diagnose_input. read_diagnose_input reads the stream
 * whole, kind_of picks the kind from the first line that is not a passing line, and a switch hands
 * the text to that kind's reader. Calls accumulate in the same object: FIFO reports are appended,
 * while a second bring-up output or capture replaces the first. An input_error leaves through the
 * functions here uncaught.
 */
#include "diagnose_input.h"

#include <cstdlib>
#include <iterator>
#include <sstream>

#include "fpga_window.h"
#include "input_error.h"
#include "tool_texts.h"

using namespace tool_text;

input_kind kind_of(const std::string &text, const std::string &name)
{
    std::istringstream s(text);
    std::string line;
    int lineno = 0;
    // FIFO messages can stand before the capture header in one text, so the header is sought
    // anywhere in it; only with it do such lines mean a capture rather than messages alone.
    bool header = text.find(CAPTURE_HEAD) != std::string::npos;
    while (std::getline(s, line)) {
        ++lineno;
        if (is_passing_line(line))
            continue;
        if (line.starts_with(DUMP_HEAD_PREFIX))
            return IN_DUMP;
        if (line.starts_with(INIT_BOARD))
            return IN_INIT;
        if (line.starts_with(CAPTURE_HEAD))
            return IN_CAPTURE;
        if (line.starts_with(FIFO_READ) || line.starts_with(FIFO_NOT_FULL) || line.starts_with(RECORDING))
            return header ? IN_CAPTURE : IN_CAPTURE_OUTPUT;
        throw input_error(name, lineno,
                          "not an output of tanager (bring-up, register dump, capture or the capture's messages)");
    }
    throw input_error(name, lineno == 0 ? 1 : lineno, lineno == 0 ? "empty file" : "nothing of tanager in it");
}

void read_capture_output(const std::string &text, const std::string &name, diagnose_input &into)
{
    std::istringstream s(text);
    std::string line;
    int lineno = 0;
    while (std::getline(s, line)) {
        ++lineno;
        if (line.starts_with(FIFO_NOT_FULL)) {
            unsigned long v = 0;
            char *end = nullptr;
            v = std::strtoul(line.c_str() + FIFO_NOT_FULL.size(), &end, 16);
            // Parsing must stop at the end of the line, so text after the digits, even a space, is
            // refused.
            if (end == nullptr || *end != '\0')
                throw input_error(name, lineno, "FIFO status: not a hexadecimal number");
            into.fifo_not_full.push_back(fifo_report{{name, lineno, line}, static_cast<uint32_t>(v)});
        } else if (line == FIFO_READ) {
            into.fifo_read.push_back(evidence{name, lineno, line});
        } else if (!is_passing_line(line) && !line.starts_with(RECORDING)) {
            throw input_error(name, lineno, "not a line of the capture's messages");
        }
    }
}

// diagnose.h's entry: one file of any kind into the input.
void read_diagnose_input(std::istream &in, const std::string &name, diagnose_input &into)
{
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream s(text);
    switch (kind_of(text, name)) {
    case IN_DUMP:
        read_dump(s, name, into.snap);
        into.any_dump = true;
        break;
    case IN_INIT:
        into.init = read_init_output(s, name);
        into.have_init = true;
        break;
    case IN_CAPTURE: {
        into.capture = read_capture(s, name);
        into.have_capture = true;
        // A fresh stream, as s has been handed to read_capture; this pass finds the header's line
        // number for the evidence.
        std::istringstream again(text);
        std::string line;
        int lineno = 0;
        while (std::getline(again, line)) {
            ++lineno;
            if (line == CAPTURE_HEAD) {
                into.capture_header = evidence{name, lineno, line};
                break;
            }
        }
        break;
    }
    case IN_CAPTURE_OUTPUT:
        read_capture_output(text, name, into);
        break;
    }
}
