// Wall time of tanager-pci on the live simulated card (tanager-simrun: the
// mocked PCI bus, the BAR0 trap, one SIGSEGV round trip per register access)
// against tanager-sim, which reaches the card by a function call: bring-up
// (i b0) and a 4096-row capture to a file (c FILE), as ratios. "r" (one
// read) shows the start-up that every run pays; the per-access cost is the
// difference of the two programs' captures, start-up taken off, over the
// capture's 8192 FIFO reads.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

extern char **environ;

namespace {

const std::string BIN = TANAGER_BIN_DIR;

double now_s()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Runs argv with the card's state file, output to /dev/null; its exit status.
int run(const std::vector<std::string> &argv, const std::string &state)
{
    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; ++e)
        env.emplace_back(*e);
    env.push_back("TANAGER_SIM_STATE=" + state);
    std::vector<char *> cargv, cenv;
    for (const auto &a : argv)
        cargv.push_back(const_cast<char *>(a.c_str()));
    cargv.push_back(nullptr);
    for (const auto &e : env)
        cenv.push_back(const_cast<char *>(e.c_str()));
    cenv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, cargv[0], &fa, nullptr, cargv.data(), cenv.data()) != 0) {
        std::fprintf(stderr, "cannot run %s\n", cargv[0]);
        std::exit(2);
    }
    posix_spawn_file_actions_destroy(&fa);
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

double median_wall(const std::vector<std::string> &argv, const std::string &state, int runs)
{
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        double t0 = now_s();
        int    st = run(argv, state);
        t.push_back(now_s() - t0);
        if (st != 0) {
            std::fprintf(stderr, "%s %s exited with %d\n", argv[0].c_str(), argv[1].c_str(), st);
            std::exit(2);
        }
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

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
        double ts = median_wall(sim, state, runs);
        double tp = median_wall(pci, state, runs);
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
