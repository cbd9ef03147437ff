// Wall time of a 4096-row capture to a file (c FILE) on tanager-sim and on
// tanager-drv through the driver stand-in, against the cost of one register
// read through the same transport. A capture does 8192 FIFO reads and one
// 1 ms settle sleep; the ratio shows what formatting, process start-up and
// the simulation add on top.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

const std::string BIN = TANAGER_BIN_DIR;

struct program {
    const char *name;
    const char *probe;
    bool        preload;
};

}  // namespace

int main(int argc, char **argv)
{
    int runs = argc > 1 ? std::atoi(argv[1]) : 15;
    char tmpl[] = "/tmp/tanager-capture-bench-XXXXXX";
    if (mkdtemp(tmpl) == nullptr)
        return 2;
    const std::string dir = tmpl;
    const std::string out = dir + "/rows.txt";
    const std::vector<std::string> card_env = {"TANAGER_SIM_STATE=" + dir + "/card"};

    if (bench::run({BIN + "/tanager-sim", "i"}, card_env) != 0) {  // links up: the FIFOs fill
        std::fprintf(stderr, "bring-up failed\n");
        return 2;
    }

    std::printf("capture of 4096 rows (c FILE), median of %d runs\n", runs);
    std::printf("%-12s %10s %10s %12s %12s %12s %8s %8s\n", "program", "c FILE", "r (start)", "read",
                "FIFO read", "1ms+8192rd", "ratio", "net");
    const program programs[] = {{"tanager-sim", "read-cost-sim", false},
                                {"tanager-drv", "read-cost-drv", true}};
    for (const program &p : programs) {
        std::vector<std::string> env = card_env;
        if (p.preload)
            env.push_back("LD_PRELOAD=" + BIN + "/libtanager-simdrv.so");
        double capture = bench::median_run_ns({BIN + "/" + p.name, "c", out}, env, runs) * 1e-9;
        double start   = bench::median_run_ns({BIN + "/" + p.name, "r", "0x5FF4"}, env, runs) * 1e-9;
        std::string probe;
        int         st = bench::run({BIN + "/bench/" + p.probe}, env, &probe);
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
    std::remove(out.c_str());
    std::remove((dir + "/card").c_str());
    rmdir(dir.c_str());
    return 0;
}
