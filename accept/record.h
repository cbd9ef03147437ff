// The acceptance run's record: phases, their steps and measurements, as the
// results files and the progress lines show them.
#pragma once

#include <cmath>
#include <string>
#include <vector>

// A measurement's value: a number (NaN: could not be measured), or a
// yes/no fact (a lock, a link, a diagnosis).
struct measurement {
    std::string id;           // PHASE/DEVICE/CHANNEL/ITEM
    bool        boolean = false;
    double      value   = NAN;  // boolean: 1 yes, 0 no, NaN not measured
    std::string unit;          // "dB", "dBFS", "bits", "count", "" for a fact
    double      min = NAN, max = NAN;  // limits, NaN where none
    bool        bound = false;  // value is a bound (the true value is at least as good)
    bool        passed = false;
    std::string message;       // why it failed, or a note
};

struct step_run {
    std::string              name;   // e.g. "i b0", "c /dev/stdout"
    std::vector<std::string> argv;   // the whole command as run
    int                      status = -1;
    double                   seconds = 0;
    std::string              file;   // the raw output kept in the results folder, or ""
    std::string              err;    // what it printed on standard error
};

struct phase_run {
    std::string              name;
    std::vector<step_run>    steps;
    std::vector<measurement> measurements;
    double                   seconds = 0;
    std::string              note;   // e.g. why nothing could be measured
    bool passed() const;
    size_t failures() const;
};

struct plot_figure {
    std::string title;
    std::string svg;   // the figure, one <svg> element
};

struct accept_run {
    std::string serial, program, via, mode;
    std::string limits_file;          // "" for the shipped defaults
    std::string out_dir;
    std::string tool_version;         // the FPGA version line the tool prints, or ""
    std::string start_utc, end_utc;
    double      seconds = 0;
    bool        interrupted = false;
    std::vector<phase_run>   phases;
    std::vector<plot_figure> plots;
    std::string diagnosis;            // the dump analysis and diagnosis, as text
    bool passed() const;
    size_t measurements() const;
    size_t failures() const;
};

// The check of a value against its limits (either may be NaN: no limit);
// NaN never passes.
bool within(double v, double min, double max);
