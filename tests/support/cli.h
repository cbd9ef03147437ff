// Running the real programs from tests: native, or PowerPC programs under
// user-mode emulation, attached to the simulated card through the driver
// stand-in when asked. Output is captured whole, for byte-exact comparison.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "files.h"

namespace cli {

// Where a set of programs was built.
struct target {
    std::string name;     // "native" or "ppc"
    std::string bin_dir;  // build folder holding the programs
    bool        emulated; // run under qemu-ppc
};

const target &native();
// The PowerPC build, or null when none was configured.
const target *ppc();
// native(), and ppc() when configured: the targets the carrier's programs
// (tanager-lb, tanager-drv, tanager-sim) are tested on.
std::vector<target> carrier_targets();

struct options {
    std::vector<std::pair<std::string, std::string>> env;  // added to the environment
    bool        preload_driver = false;  // LD_PRELOAD the driver stand-in
    bool        close_stdin    = false;  // start with descriptor 0 closed
    std::string stdin_data;              // fed to standard input otherwise
    std::string cwd;                     // working folder, if not inherited
    std::string stdout_path;             // standard output to this file (e.g. /dev/full), not captured
    bool        own_process_group = false;  // a group of its own: a stopped program is not sent the
                                            // SIGHUP of the test's group becoming orphaned
};

struct result {
    std::string out;
    std::string err;
    int         status = -1;  // exit status; 128 + signal when killed
};

// Runs program (a file name in the target's bin_dir, e.g. "tanager-drv")
// with args.
result run(const target &t, const std::string &program, const std::vector<std::string> &args,
           const options &opt = {});

// Runs any command line (argv[0] found on PATH) natively.
result run_host(const std::vector<std::string> &argv, const options &opt = {});

// The usage text of the tool with the given FPGA version.
std::string usage_text(unsigned version);

}  // namespace cli
