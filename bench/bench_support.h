// What the benchmark drivers share: the clock, the timing loops and running
// a program as a child process.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace bench {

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

}  // namespace bench
