// Bring-up timing: the wall time of `i b0` on tanager-sim and on tanager-drv
// through the driver stand-in, against the sum of the sleeps the tool asks
// for (counted by a metered twin of each program). Goal: ratio at most 1.02
// on tanager-sim, 1.05 through the stand-in.
//
//   init_bench [runs [build dir]]

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

double now_us()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

// Runs argv with env added; returns the wall time in microseconds.
double run(const std::vector<std::string> &argv, const std::vector<std::string> &env)
{
    std::fflush(stdout);
    double t0 = now_us();
    pid_t pid = fork();
    if (pid == 0) {
        for (const std::string &e : env)
            putenv(const_cast<char *>(e.c_str()));
        if (FILE *devnull = std::freopen("/dev/null", "w", stdout); devnull == nullptr)
            _exit(126);
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    double t1 = now_us();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "init_bench: %s failed (status 0x%X)\n", argv[0].c_str(), status);
    return t1 - t0;
}

double requested_us(const std::string &twin, const std::vector<std::string> &env, const std::string &dir)
{
    std::string out = dir + "/sleeps";
    std::remove(out.c_str());
    std::vector<std::string> e = env;
    e.push_back("SLEEP_METER_OUT=" + out);
    run({twin, "i", "b0"}, e);
    unsigned long long sum = 0, count = 0;
    if (FILE *f = std::fopen(out.c_str(), "r")) {
        if (std::fscanf(f, "%llu %llu", &sum, &count) != 2)
            sum = 0;
        std::fclose(f);
    }
    return static_cast<double>(sum);
}

void bench(const char *label, const std::string &prog, const std::string &twin,
           const std::vector<std::string> &env, const std::string &dir, int runs, double goal)
{
    double sleeps = requested_us(twin, env, dir);
    std::vector<double> walls;
    for (int i = 0; i < runs; ++i)
        walls.push_back(run({prog, "i", "b0"}, env));
    std::sort(walls.begin(), walls.end());
    double median = walls[walls.size() / 2];
    std::printf("%-34s wall %9.1f us (best %9.1f)  sleeps %9.1f us  ratio %.4f (best %.4f, goal %.2f)\n",
                label, median, walls[0], sleeps, median / sleeps, walls[0] / sleeps, goal);
}

}  // namespace

int main(int argc, char **argv)
{
    int runs = argc > 1 ? std::atoi(argv[1]) : 7;
    std::string bin = argc > 2 ? argv[2] : TANAGER_BIN_DIR;
    char tmpl[] = "/tmp/init_bench.XXXXXX";
    const char *dir = mkdtemp(tmpl);
    if (dir == nullptr) {
        std::perror("init_bench: mkdtemp");
        return 1;
    }
    std::string state = std::string("TANAGER_SIM_STATE=") + dir + "/card";
    bench("tanager-sim i b0", bin + "/tanager-sim", bin + "/bench/tanager-sim-metered", {state}, dir, runs, 1.02);
    std::string standin = bin + "/libtanager-simdrv.so";
    if (access(standin.c_str(), R_OK) != 0) {
        std::printf("tanager-drv i b0: no driver stand-in at %s\n", standin.c_str());
        return 1;
    }
    std::string preload = "LD_PRELOAD=" + standin;
    bench("tanager-drv i b0 (driver stand-in)", bin + "/tanager-drv", bin + "/bench/tanager-drv-metered",
          {state, preload}, dir, runs, 1.05);
    std::string rm = std::string("rm -rf ") + dir;
    return std::system(rm.c_str()) == 0 ? 0 : 1;
}
