// What the benchmark drivers share: their set-up (the repetitions asked for,
// the build folder, a scratch folder with a simulated card), the clock, the
// timing loops and running a program as a child process.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

struct card_file;  // card/state_file.h

namespace bench {

// What a driver's main starts from.
struct setup {
    int                      runs = 0;  // repetitions of each figure
    std::string              bin;       // the build folder: the programs, bench/ the drivers
    std::string              dir;       // a scratch folder for the run's files
    std::string              card;      // a simulated card's state file in dir (made by its first user)
    std::vector<std::string> card_env;  // TANAGER_SIM_STATE=card, for the programs run

    std::string program(const std::string &name) const { return bin + "/" + name; }
    std::string file(const std::string &name) const { return dir + "/" + name; }
    // The driver stand-in, preloaded into tanager-drv and tanager-lb to
    // reach the simulated card.
    std::string standin() const { return program("libtanager-simdrv.so"); }
};

// runs from argv[1] (default_runs without it), the build folder this driver
// was built in, and a new scratch folder (scratch_dir(name)); exits with
// status 2 and the reason if runs is below 1.
setup start(const char *name, int argc, char **argv, int default_runs);

// Removes the scratch folder with everything in it.
void finish(const setup &s);

// A new folder /tmp/tanager-<name>-XXXXXX; exits with status 2 and the
// reason if it cannot be made.
std::string scratch_dir(const char *name);

// Removes dir with everything in it.
void remove_dir(const std::string &dir);

// Brings s's card up: tanager-sim with args (i, i b0); exits with status 2,
// "bring-up failed", if that fails.
void bring_up(const setup &s, const std::vector<std::string> &args);

// Attaches f to the card at path (making it at power-on if there is none);
// exits with status 2 and the card's message if that fails (bench_card.cpp).
void attach_card(card_file &f, const std::string &path);

// CLOCK_MONOTONIC, in nanoseconds.
double now_ns();

// The median of the values; 0 for none.
inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The median wall time of one call of fn over runs calls, in ns.
template <typename Fn>
double median_ns(int runs, Fn &&fn)
{
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        double t0 = now_ns();
        fn();
        t.push_back(now_ns() - t0);
    }
    return median(t);
}

// The mean time of one call of fn over n calls in a row, in ns.
template <typename Fn>
double mean_ns(int n, Fn &&fn)
{
    double t0 = now_ns();
    for (int i = 0; i < n; ++i)
        fn();
    return (now_ns() - t0) / n;
}

enum child_stderr { STDERR_KEEP, STDERR_NULL };

// Runs the program at path argv[0] with argv, in this process's environment
// with env's "NAME=value" entries set over it. Its standard output goes to
// /dev/null, or into *out if out is given; its standard error stays or goes
// to /dev/null. Returns its exit status (128 + the signal if one ended it);
// exits with status 2 if the program cannot be started.
int run(const std::vector<std::string> &argv, const std::vector<std::string> &env, std::string *out = nullptr,
        child_stderr err = STDERR_KEEP);

// The median wall time of runs runs of argv (as run() runs it, output to
// /dev/null), in ns; exits with status 2, naming the command, if a run fails.
double median_run_ns(const std::vector<std::string> &argv, const std::vector<std::string> &env, int runs);

// The wall time of one run of argv (as run() runs it, output to /dev/null),
// in ns; exits with status 2, "<argv[0]> failed", if it fails.
double run_ns(const std::vector<std::string> &argv, const std::vector<std::string> &env);

}  // namespace bench
