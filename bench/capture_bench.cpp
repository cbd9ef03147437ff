// Wall time of a 4096-row capture to a file (c FILE) on tanager-sim and on
// tanager-drv through the driver stand-in, against the cost of one register
// read through the same transport. A capture does 8192 FIFO reads and one
// 1 ms settle sleep; the ratio shows what formatting, process start-up and
// the simulation add on top.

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

// Runs argv with extra environment entries; returns its standard output.
std::string run(const std::vector<std::string> &argv, const std::vector<std::string> &env_add, int *status)
{
    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; ++e)
        env.emplace_back(*e);
    env.insert(env.end(), env_add.begin(), env_add.end());
    std::vector<char *> cargv, cenv;
    for (const auto &a : argv)
        cargv.push_back(const_cast<char *>(a.c_str()));
    cargv.push_back(nullptr);
    for (const auto &e : env)
        cenv.push_back(const_cast<char *>(e.c_str()));
    cenv.push_back(nullptr);

    int pipefd[2];
    if (pipe(pipefd) != 0)
        std::exit(2);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
    posix_spawn_file_actions_addclose(&fa, pipefd[0]);
    pid_t pid = 0;
    if (posix_spawn(&pid, cargv[0], &fa, nullptr, cargv.data(), cenv.data()) != 0) {
        std::fprintf(stderr, "cannot run %s\n", cargv[0]);
        std::exit(2);
    }
    posix_spawn_file_actions_destroy(&fa);
    close(pipefd[1]);
    std::string out;
    char buf[4096];
    ssize_t n = 0;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    close(pipefd[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    *status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return out;
}

double median_wall(const std::vector<std::string> &argv, const std::vector<std::string> &env, int runs)
{
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        int    st = 0;
        double t0 = now_s();
        run(argv, env, &st);
        t.push_back(now_s() - t0);
        if (st != 0) {
            std::fprintf(stderr, "%s exited with %d\n", argv[0].c_str(), st);
            std::exit(2);
        }
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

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

    int st = 0;
    run({BIN + "/tanager-sim", "i"}, card_env, &st);  // links up: the FIFOs fill
    if (st != 0) {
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
        double capture = median_wall({BIN + "/" + p.name, "c", out}, env, runs);
        double start   = median_wall({BIN + "/" + p.name, "r", "0x5FF4"}, env, runs);
        std::string probe = run({BIN + "/bench/" + p.probe}, env, &st);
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
