// Wall time of tanager-pci on the live simulated card (tanager-simrun: the
// mocked PCI bus, the BAR0 trap, one SIGSEGV round trip per register access)
// against tanager-sim, which reaches the card by a function call: bring-up
// (i b0) and a 4096-row capture to a file (c FILE), as ratios. "r" (one
// read) shows the start-up that every run pays; the per-access cost is the
// difference of the two programs' captures, start-up taken off, over the
// capture's 8192 FIFO reads.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

const std::string BIN = TANAGER_BIN_DIR;

}  // namespace

int main(int argc, char **argv)
{
    int runs = argc > 1 ? std::atoi(argv[1]) : 11;
    char tmpl[] = "/tmp/tanager-pci-bench-XXXXXX";
    if (mkdtemp(tmpl) == nullptr)
        return 2;
    const std::string dir   = tmpl;
    const std::string state = dir + "/card";
    const std::string out   = dir + "/rows.txt";
    const std::string simrun = BIN + "/tanager-simrun";
    const std::vector<std::string> card_env = {"TANAGER_SIM_STATE=" + state};

    struct command {
        const char              *what;
        std::vector<std::string> args;
    };
    const command commands[] = {{"r 0x5FF8", {"r", "0x5FF8"}}, {"i b0", {"i", "b0"}}, {"c FILE", {"c", out}}};

    std::printf("tanager-pci on the live card against tanager-sim, median of %d runs\n", runs);
    std::printf("%-10s %12s %12s %8s\n", "command", "tanager-sim", "tanager-pci", "ratio");
    double sim_c = 0, pci_c = 0, sim_r = 0, pci_r = 0;
    for (const command &c : commands) {
        // i b0 first: the later captures find the links up and the FIFOs filling
        std::vector<std::string> sim = {BIN + "/tanager-sim"};
        std::vector<std::string> pci = {simrun, "tanager-pci"};
        sim.insert(sim.end(), c.args.begin(), c.args.end());
        pci.insert(pci.end(), c.args.begin(), c.args.end());
        double ts = bench::median_run_ns(sim, card_env, runs) * 1e-9;
        double tp = bench::median_run_ns(pci, card_env, runs) * 1e-9;
        if (c.args[0] == "c") {
            sim_c = ts;
            pci_c = tp;
        } else if (c.args[0] == "r") {
            sim_r = ts;
            pci_r = tp;
        }
        std::printf("%-10s %10.2fms %10.2fms %8.2f\n", c.what, ts * 1e3, tp * 1e3, tp / ts);
    }
    std::printf("start-up of the mocked bus: %.1f ms ((pci - sim) of r)\n", (pci_r - sim_r) * 1e3);
    std::printf("one trapped access: about %.1f us ((pci - sim) of c FILE, start-up taken off, / 8192 FIFO reads)\n",
                ((pci_c - sim_c) - (pci_r - sim_r)) / 8192 * 1e6);
    std::remove(out.c_str());
    std::remove(state.c_str());
    rmdir(dir.c_str());
    return 0;
}
