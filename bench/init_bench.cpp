// Bring-up timing: how much of the wall time of `i b0` is the tool's own.
//
// Each program runs unmodified with the sleep meter preloaded (and the
// driver stand-in for tanager-drv and tanager-lb), which measures every
// sleep call. The tool's own time is the wall time of the run minus the
// time spent inside sleep calls; it is reported as a fraction of the sleep
// the run requested. What stays above the requested sleep inside the calls
// is the kernel's wake-up latency, which no program that sleeps exactly as
// asked can remove: beside each run, a replay of the same sleeps (one
// nanosleep each, nothing else) shows that floor, and the ratio of the two
// wall times is the tool's cost against it.
//
// Goal: own time within 1% of the requested sleep for tanager-sim, 1.5%
// through the driver stand-in.
//
//   init_bench [runs [build dir]]

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

struct sample {
    double   wall_ms      = 0;
    double   requested_ms = 0;
    double   inside_ms    = 0;
    double   span_ms      = 0;
    unsigned calls        = 0;
    bool     ok           = false;

    double own_ms() const { return wall_ms - inside_ms; }
    double own_fraction() const { return requested_ms > 0 ? own_ms() / requested_ms : 0; }
    // The same without the process's creation, loading and reaping.
    double run_fraction() const { return requested_ms > 0 ? (span_ms - inside_ms) / requested_ms : 0; }
};

// Runs argv with env added, output discarded, the sleep meter writing to
// meter_out; returns the measured run.
sample run(const std::vector<std::string> &argv, const std::vector<std::string> &env,
           const std::string &meter_out)
{
    std::remove(meter_out.c_str());
    sample s;
    double t0     = bench::now_ns();
    int    status = bench::run(argv, env, nullptr, bench::STDERR_NULL);
    s.wall_ms     = (bench::now_ns() - t0) / 1e6;
    if (status != 0) {
        std::fprintf(stderr, "init_bench: %s failed (exit status %d)\n", argv[0].c_str(), status);
        return s;
    }
    FILE *f = std::fopen(meter_out.c_str(), "r");
    if (f == nullptr) {
        std::fprintf(stderr, "init_bench: %s: no sleep record\n", argv[0].c_str());
        return s;
    }
    long long requested = 0, inside = 0, span = 0;
    s.ok = std::fscanf(f, "calls %u requested_ns %lld inside_ns %lld span_ns %lld", &s.calls, &requested, &inside,
                       &span) == 4;
    std::fclose(f);
    s.requested_ms = static_cast<double>(requested) / 1e6;
    s.inside_ms    = static_cast<double>(inside) / 1e6;
    s.span_ms      = static_cast<double>(span) / 1e6;
    return s;
}

template <class F>
double median(const std::vector<sample> &v, F f)
{
    std::vector<double> x;
    for (const sample &s : v)
        x.push_back(f(s));
    return bench::median(x);
}

// The sleep meter library.
std::string meter(const bench::setup &s)
{
    return s.program("bench/libsleep-meter.so");
}

void measure(const bench::setup &s, const char *label, const std::string &prog, bool with_standin, double goal)
{
    std::string preload = "LD_PRELOAD=" + (with_standin ? s.standin() + ":" : std::string()) + meter(s);
    std::string tool_out = s.file("tool.sleeps"), replay_out = s.file("replay.sleeps");
    std::vector<std::string> tool_env = {s.card_env.front(), preload, "SLEEP_METER_OUT=" + tool_out};
    std::vector<std::string> replay_env = {"LD_PRELOAD=" + meter(s), "SLEEP_METER_OUT=" + replay_out};
    std::vector<std::string> argv = {prog, "i", "b0"};

    run(argv, tool_env, tool_out);  // warm-up: caches, and the card past its power-on state
    std::vector<sample> tool, replay;
    std::vector<double> ratio;
    for (int i = 0; i < s.runs; ++i) {
        sample t = run(argv, tool_env, tool_out);
        if (!t.ok)
            return;
        sample r = run({s.program("bench/sleep_replay"), tool_out}, replay_env, replay_out);
        if (!r.ok)
            return;
        tool.push_back(t);
        replay.push_back(r);
        ratio.push_back(t.wall_ms / r.wall_ms);
    }
    auto wall = [](const sample &x) { return x.wall_ms; };
    auto req  = [](const sample &x) { return x.requested_ms; };
    auto in   = [](const sample &x) { return x.inside_ms; };
    auto own  = [](const sample &x) { return x.own_ms(); };
    auto frac = [](const sample &x) { return x.own_fraction(); };
    auto rfrc = [](const sample &x) { return x.run_fraction(); };
    auto cnt  = [](const sample &x) { return static_cast<double>(x.calls); };
    std::printf("%-12s %5.0f %9.2f %9.2f %9.2f %7.3f %6.2f%% %6.2f%% %5.2f%% | %9.2f %7.3f %6.2f%% %6.2f%% | %7.4f\n",
                label, median(tool, cnt), median(tool, req), median(tool, wall), median(tool, in),
                median(tool, own), 100 * median(tool, frac), 100 * median(tool, rfrc), 100 * goal,
                median(replay, wall), median(replay, own), 100 * median(replay, frac), 100 * median(replay, rfrc),
                bench::median(ratio));
}

}  // namespace

int main(int argc, char **argv)
{
    bench::setup s = bench::start("init-bench", argc, argv, 9);
    if (argc > 2)
        s.bin = argv[2];
    for (const std::string &lib : {meter(s), s.standin()}) {
        if (access(lib.c_str(), R_OK) != 0) {
            std::printf("init_bench: %s is missing\n", lib.c_str());
            bench::finish(s);
            return 1;
        }
    }

    std::printf("i b0, median of %d runs; times in ms. own = wall - time inside sleep calls; own%% = own as a\n"
                "share of the requested sleep; run%% = the same without process creation, loading and reaping\n",
                s.runs);
    std::printf("%-12s %5s %9s %9s %9s %7s %7s %7s %6s | %9s %7s %7s %7s | %7s\n", "program", "calls",
                "requested", "wall", "inside", "own", "own%", "run%", "goal", "replay", "own", "own%", "run%",
                "ratio");
    measure(s, "tanager-sim", s.program("tanager-sim"), false, 0.01);
    measure(s, "tanager-drv", s.program("tanager-drv"), true, 0.015);
    measure(s, "tanager-lb", s.program("tanager-lb"), true, 0.015);
    std::printf("(ratio: wall time of the run against the replay of its own sleeps, median of pairs)\n");
    bench::finish(s);
    return 0;
}
