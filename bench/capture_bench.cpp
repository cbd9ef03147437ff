// Wall time of a 4096-row capture to a file (c FILE) on tanager-sim and on
// tanager-drv through the driver stand-in, against the cost of one register
// read through the same transport. A capture does 8192 FIFO reads and one
// 1 ms settle sleep; the ratio shows what formatting, process start-up and
// the simulation add on top.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

struct program {
    const char *name;
    const char *probe;
    bool        preload;
};

}  // namespace

int main(int argc, char **argv)
{
    const bench::setup s = bench::start("capture-bench", argc, argv, 15);
    const int runs = s.runs;
    const std::string out = s.file("rows.txt");
    bench::bring_up(s, {"i"});  // links up: the FIFOs fill

    std::printf("capture of 4096 rows (c FILE), median of %d runs\n", runs);
    std::printf("%-12s %10s %10s %12s %12s %12s %8s %8s\n", "program", "c FILE", "r (start)", "read",
                "FIFO read", "1ms+8192rd", "ratio", "net");
    const program programs[] = {{"tanager-sim", "read-cost-sim", false},
                                {"tanager-drv", "read-cost-drv", true}};
    for (const program &p : programs) {
        std::vector<std::string> env = s.card_env;
        if (p.preload)
            env.push_back("LD_PRELOAD=" + s.standin());
        double capture = bench::median_run_ns({s.program(p.name), "c", out}, env, runs) * 1e-9;
        double start   = bench::median_run_ns({s.program(p.name), "r", "0x5FF4"}, env, runs) * 1e-9;
        std::string probe;
        int         st = bench::run({s.program(std::string("bench/") + p.probe)}, env, &probe);
        double scratch_ns = 0, fifo_ns = 0;
        if (st != 0 || std::sscanf(probe.c_str(), "scratch %lf\nfifo %lf", &scratch_ns, &fifo_ns) != 2) {
            std::fprintf(stderr, "%s failed\n", p.probe);
            return 2;
        }
        double ideal = 1e-3 + 8192 * scratch_ns * 1e-9;
        // net: without the process start-up that every run pays (r 0x5FF4)
        double net = (capture - start) / (1e-3 + 8191 * scratch_ns * 1e-9);
        std::printf("%-12s %8.2fms %8.2fms %10.0fns %10.0fns %10.2fms %8.2f %8.2f\n", p.name,
                    capture * 1e3, start * 1e3, scratch_ns, fifo_ns, ideal * 1e3, capture / ideal, net);
    }
    std::printf("ratio = wall time of c FILE / (1 ms + 8192 x one register read); net: start-up "
                "(the r run) taken off\n");
    bench::finish(s);
    return 0;
}
