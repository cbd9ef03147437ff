// Wall time of tanager-pci on the live simulated card (tanager-simrun: the
// mocked PCI bus, the BAR0 trap, one SIGSEGV round trip per register access)
// against tanager-sim, which reaches the card by a function call: bring-up
// (i b0) and a 4096-row capture to a file (c FILE), as ratios. "r" (one
// read) shows the start-up that every run pays.
//
// The cost of one trapped access comes from paired runs: each round runs
// r and c FILE of both programs back to back, so that the start-up of the
// mocked bus and the machine's load of the moment cancel within the round,
//   ((pci c - pci r) - (sim c - sim r)) / (the accesses c makes beyond r),
// the accesses counted by the card itself; the median over the rounds.
// (Medians of separate runs would leave the start-up's spread of several ms
// in the difference, more than the capture's trapped accesses cost, and it
// could come out negative.)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

using bench::run_ns;

// The card's access counter, from the first line of tanager-simctl show.
long long card_accesses(const bench::setup &s)
{
    std::string out;
    if (bench::run({s.program("tanager-simctl"), "show"}, s.card_env, &out) != 0)
        return -1;
    return std::atoll(out.c_str());
}

}  // namespace

int main(int argc, char **argv)
{
    const bench::setup s = bench::start("pci-bench", argc, argv, 11);
    const int runs = s.runs;
    const std::string out = s.file("rows.txt");
    const std::string simrun = s.program("tanager-simrun");
    const std::vector<std::string> &card_env = s.card_env;

    struct command {
        const char              *what;
        std::vector<std::string> args;
    };
    const command commands[] = {{"r 0x5FF8", {"r", "0x5FF8"}}, {"i b0", {"i", "b0"}}, {"c FILE", {"c", out}}};
    auto sim_of = [&](const std::vector<std::string> &args) {
        std::vector<std::string> v = {s.program("tanager-sim")};
        v.insert(v.end(), args.begin(), args.end());
        return v;
    };
    auto pci_of = [&](const std::vector<std::string> &args) {
        std::vector<std::string> v = {simrun, "tanager-pci"};
        v.insert(v.end(), args.begin(), args.end());
        return v;
    };

    std::printf("tanager-pci on the live card against tanager-sim, median of %d runs\n", runs);
    std::printf("%-10s %12s %12s %8s\n", "command", "tanager-sim", "tanager-pci", "ratio");
    for (const command &c : commands) {
        // i b0 first: the later captures find the links up and the FIFOs filling
        double ts = bench::median_run_ns(sim_of(c.args), card_env, runs) * 1e-9;
        double tp = bench::median_run_ns(pci_of(c.args), card_env, runs) * 1e-9;
        std::printf("%-10s %10.2fms %10.2fms %8.2f\n", c.what, ts * 1e3, tp * 1e3, tp / ts);
    }

    // The accesses c FILE makes beyond r, as tanager-pci makes them.
    const std::vector<std::string> r_args = {"r", "0x5FF8"}, c_args = {"c", out};
    long long a0 = card_accesses(s);
    run_ns(pci_of(r_args), card_env);
    long long a1 = card_accesses(s);
    run_ns(pci_of(c_args), card_env);
    long long a2 = card_accesses(s);
    long long extra = (a2 - a1) - (a1 - a0);
    if (a0 < 0 || extra <= 0) {
        std::fprintf(stderr, "cannot count the card's accesses\n");
        return 2;
    }

    std::vector<double> start, per_access;
    for (int i = 0; i < runs; ++i) {
        double sim_r = run_ns(sim_of(r_args), card_env);
        double pci_r = run_ns(pci_of(r_args), card_env);
        double sim_c = run_ns(sim_of(c_args), card_env);
        double pci_c = run_ns(pci_of(c_args), card_env);
        start.push_back(pci_r - sim_r);
        per_access.push_back(((pci_c - pci_r) - (sim_c - sim_r)) / static_cast<double>(extra));
    }
    std::vector<double> sorted = per_access;
    std::sort(sorted.begin(), sorted.end());
    std::printf("start-up of the mocked bus: %.1f ms (median of (pci - sim) of r, paired)\n",
                bench::median(start) * 1e-6);
    std::printf("one trapped access: %.2f us, median of %d paired rounds (range %.2f to %.2f us; c FILE makes %lld "
                "accesses beyond r)\n",
                bench::median(per_access) * 1e-3, runs, sorted.front() * 1e-3, sorted.back() * 1e-3, extra);
    bench::finish(s);
    return 0;
}
