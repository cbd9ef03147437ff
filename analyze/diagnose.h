// The diagnose command: from any mix of the tool's outputs of one card (the
// bring-up's output, register dumps, a capture and the capture command's own
// output), which stage of the card's chain fails first, whether it is
// programmed wrong or does not work although programmed right, and what to
// check next. The card's present state is judged by the dumps and the
// capture; the bring-up's output is compared with it.
#pragma once

#include <nlohmann/json.hpp>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "capture_file.h"
#include "dump_file.h"
#include "init_verdict.h"

// One line of an input that a verdict rests on.
struct evidence {
    std::string file;
    int         line;
    std::string text;
};

// "ADC1 and ADC0 FIFOs are not full. FIFO status = 0x..." of a capture.
struct fifo_report {
    evidence where;
    uint32_t status;
};

struct diagnose_input {
    register_snapshot snap;
    bool              any_dump = false;
    bool              have_init = false;
    init_verdict      init;
    std::vector<fifo_report> fifo_not_full;
    std::vector<evidence>    fifo_read;    // "start reading adc fifo ": both FIFOs were full
    bool              have_capture = false;
    evidence          capture_header;
    capture_data      capture;
};

// Adds one file, whichever of the tool's outputs it is. Throws input_error
// (FILE:LINE) for a text that is none of them or is damaged.
void read_diagnose_input(std::istream &in, const std::string &name, diagnose_input &into);

enum stage_state { STAGE_OK, STAGE_FAULT, STAGE_CONSEQUENCE, STAGE_UNUSED, STAGE_UNKNOWN };
enum fault_kind { KIND_NONE, KIND_PROGRAMMING, KIND_HARDWARE, KIND_NO_ANSWER };

enum stage_id {
    STAGE_REFERENCE, STAGE_PLL1, STAGE_PLL2, STAGE_LMK_OUTPUTS, STAGE_HMC835,
    STAGE_ADC0, STAGE_ADC1, STAGE_LINK0, STAGE_LINK1, STAGE_SAMPLES, STAGE_COUNT
};

struct stage_verdict {
    stage_state state = STAGE_UNKNOWN;
    fault_kind  kind = KIND_NONE;
    std::string device;
    std::string reason;
    std::vector<evidence>    ev;
    std::vector<std::string> check;  // what to check next (a fault)
};

struct diagnosis {
    bool          external;
    stage_verdict stage[STAGE_COUNT];
    int           first_fault;  // a stage_id, -1 none
    bool          healthy;
};

// The sampling clock to judge by: the bring-up's, else the LMK04828 dump's
// (VCO_MUX 2: the external clock). False when neither is in the input.
bool diagnose_mode(const diagnose_input &in, bool &external);

diagnosis      diagnose(const diagnose_input &in, bool external);
std::string    diagnosis_text(const diagnosis &d);
nlohmann::json diagnosis_json(const diagnosis &d);
