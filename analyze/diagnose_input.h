// Reading the inputs of a diagnosis: which of the tool's outputs a text is
// (a register dump, bring-up's output, a capture, the capture command's own
// messages), and the capture command's FIFO reports.
#pragma once

#include <string>

#include "diagnose.h"

enum input_kind { IN_DUMP, IN_INIT, IN_CAPTURE, IN_CAPTURE_OUTPUT };

// What a text is, by its first line of its own (lines any program prints
// around its output passed over). Throws input_error for a text that is
// none of the tool's outputs, or holds nothing of them.
input_kind kind_of(const std::string &text, const std::string &name);

// The capture command's messages: its FIFO reports into into.fifo_not_full
// and into.fifo_read. Throws input_error for a line that is none of them.
void read_capture_output(const std::string &text, const std::string &name, diagnose_input &into);
