// The verdict on the output of the tool's bring-up (i, any program): every
// lock and link line must say locked or linked. Lines other than bring-up's
// (tanager-pci's discovery, controller messages) are passed over.
#pragma once

#include <istream>
#include <string>
#include <vector>

struct init_check {
    std::string name;     // "LMK04828", "HMC835", "JESD204 core 0", "JESD204 core 1"
    std::string result;   // "locked", "not locked", "linked", "not linked", "missing", or the text found
    bool        ok;
    int         line;     // where the check's line is (0: missing)
    std::string text;     // the line as printed
};

struct init_verdict {
    std::string file;
    bool        external;  // external direct sampling clock (else on-board)
    int         board_line;  // the "Initializing the board with" line of the bring-up that counts
    std::vector<init_check> checks;
    bool        passed;
    std::string summary;   // one line, no line end
};

// Throws input_error when the text holds no bring-up at all. With several
// bring-ups in one text the last counts.
init_verdict read_init_output(std::istream &in, const std::string &name);
