// One simulated card for one test, in a folder of its own, reached by the
// carrier programs of one target: tanager-sim attaches to it directly,
// tanager-lb and tanager-drv through the driver stand-in, tanager-pci (native
// x86-64 only) through tanager-simrun's mocked PCI bus, and tanager-simctl
// sets up and shows its bench.
#pragma once

#include <gtest/gtest.h>

#include <source_location>
#include <string>
#include <vector>

#include "cli.h"

namespace cli {

struct card {
    const target &t;
    temp_dir      dir;
    std::string   fail;  // the stand-in's TANAGER_SIMDRV_FAIL, for the runs through it
    std::string   pci_fail;   // the BAR0 trap's TANAGER_SIMPCI_FAIL, for tanager-pci
    std::string   pci_trace;  // the BAR0 trap's TANAGER_SIMPCI_TRACE, for tanager-pci

    explicit card(const target &on) : t(on) {}

    std::string state_file() const { return dir.file("card"); }
    // The options of a run of program on this card.
    options opt(const std::string &program) const;
    result  run(const std::string &program, const std::vector<std::string> &args) const;
    result  sim(const std::vector<std::string> &args) const { return run("tanager-sim", args); }
    // A run that must succeed (exit status 0); its standard output.
    std::string ok(const std::vector<std::string> &args, const std::string &program = "tanager-sim") const;
    std::string simctl(const std::vector<std::string> &args) const { return ok(args, "tanager-simctl"); }
    // The value of the line "name = value" of tanager-simctl show counters;
    // a test failure if there is none.
    unsigned counter(const std::string &name) const;
};

// A run's standard output, standard error and exit status, byte for byte;
// a failure names the caller's line.
void expect_output(const result &r, const std::string &out, const std::string &err = "", int status = 0,
                   std::source_location at = std::source_location::current());

// Whether t's build holds the driver stand-in, or tanager-simctl; a test
// failure where it does not.
bool has_standin(const target &t);
bool has_simctl(const target &t);
// Whether t's build holds the BAR0 trap library (native builds only).
bool has_bar0_trap(const target &t);
// Whether program runs on t's card: tanager-sim always, the drivers' programs
// with the stand-in, tanager-pci natively with the BAR0 trap.
bool runnable(const target &t, const std::string &program);

// Runs body(t, program) for every carrier target and every one of programs
// that runs there, with the pair in the failure trace.
template <size_t N, class Body>
void for_each_program(const char *const (&programs)[N], Body &&body)
{
    for (const target &t : carrier_targets()) {
        for (const char *program : programs) {
            SCOPED_TRACE(t.name + " " + program);
            if (runnable(t, program))
                body(t, program);
        }
    }
}

}  // namespace cli
