// tanager-accept: whether a card is good. Brings it up, checks its state,
// every bit of its data path and its signal quality against limits, and
// leaves a test record, JUnit results, a report page and the raw output of
// every step in one folder.
//
// Exit status: 0 every measurement passes, 1 a measurement fails (or the
// run was interrupted), 2 the run could not start or the card never
// answered, with the reason on standard error.

#include <CLI/CLI.hpp>
#include <fftw3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "input_error.h"
#include "accept_limits.h"
#include "phases.h"
#include "results.h"
#include "steps.h"

namespace {

std::string utc_now(const char *fmt)
{
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char b[64];
    std::strftime(b, sizeof b, fmt, &tm);
    return b;
}

// Whether a program named without a prefix can be started here.
bool findable(const std::string &program)
{
    if (program.find('/') != std::string::npos)
        return access(program.c_str(), X_OK) == 0;
    const char *path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string d; std::getline(dirs, d, ':');)
        if (access(((d.empty() ? "." : d) + "/" + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

int fail_to_start(const std::string &why)
{
    std::fprintf(stderr, "tanager-accept: %s\n", why.c_str());
    return ACCEPT_ERROR;
}

// What the command line says.
struct accept_args {
    accept_config cfg;
    std::string   limits_file;
    std::string   serial = "unknown";
    bool          json   = false;
};

void add_options(CLI::App &app, accept_args &cl)
{
    accept_config &cfg = cl.cfg;
    app.add_option("--program", cfg.program, "the tool program that reaches the card (default tanager-sim)");
    app.add_option("--via", cfg.via, "command prefix every step runs under, e.g. tanager-simrun or \"ssh root@carrier\"");
    app.add_option("--mode", cfg.mode, "bring-up clock: b0 on-board, b1 external (default: the strap decides)")
        ->check(CLI::IsMember({"b0", "b1"}));
    app.add_option("--limits", cl.limits_file, "limits file (TOML; default: the shipped limits)");
    app.add_option("--out", cfg.out_dir, "results folder (default ./tanager-accept-SERIAL-UTCTIME)");
    app.add_option("--serial", cl.serial, "the card's serial number (default unknown)");
    app.add_flag("--json", cl.json, "print the record as JSON on standard output, progress on standard error");
}

// The shipped limits, with those of the limits file (if one is named) over
// them; throws input_error.
void load_limits(accept_config &cfg, const std::string &limits_file)
{
    cfg.limits = parse_limits(default_limits_text(), "limits.toml");
    if (limits_file.empty())
        return;
    std::ifstream f(limits_file, std::ios::binary);
    if (!f)
        throw input_error(limits_file, 0, "cannot be opened");
    std::stringstream text;
    text << f.rdbuf();
    cfg.limits = parse_limits(text.str(), limits_file, cfg.limits);
}

// The run's record as it starts, and its results folder made; "" or why
// the folder cannot be made.
std::string start_run(accept_args &cl, accept_run &run)
{
    accept_config &cfg = cl.cfg;
    run.serial = cl.serial;
    run.program = cfg.program;
    run.via = cfg.via;
    run.mode = cfg.mode;
    run.limits_file = cl.limits_file;
    run.start_utc = utc_now("%Y-%m-%dT%H:%M:%SZ");
    if (cfg.out_dir.empty())
        cfg.out_dir = "./tanager-accept-" + cl.serial + "-" + utc_now("%Y%m%dT%H%M%SZ");
    if (mkdir(cfg.out_dir.c_str(), 0777) != 0 && errno != EEXIST)
        return cfg.out_dir + ": " + std::strerror(errno);
    run.out_dir = cfg.out_dir;
    return "";
}

// The results written, the closing lines printed (and the record as JSON
// when asked); the exit status.
int finish_run(const accept_args &cl, const accept_run &run, FILE *progress)
{
    std::string err = write_results(run);
    if (!err.empty())
        return fail_to_start(err);
    if (run.interrupted)
        std::fprintf(progress, "tanager-accept: interrupted; the ADCs are back in normal mode\n");
    std::fprintf(progress, "tanager-accept: card %s %s: %zu measurements, %zu failed, %.1f s\n", cl.serial.c_str(),
                 run.passed() ? "PASSED" : "FAILED", run.measurements(), run.failures(), run.seconds);
    std::fprintf(progress, "report: %s/report.html\n", cl.cfg.out_dir.c_str());
    if (cl.json)
        std::cout << record_json(run).dump(2) << "\n";
    return run.passed() ? ACCEPT_PASS : ACCEPT_FAIL;
}

}  // namespace

int main(int argc, char **argv)
{
    CLI::App app{"Whether a TANAGER card is good: bring-up, state, data path, signal and restore against limits",
                 "tanager-accept"};
    app.set_version_flag("--version", "tanager-accept " TANAGER_VERSION);
    accept_args cl;
    cl.cfg.program = "tanager-sim";
    add_options(app, cl);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        int rc = app.exit(e);
        return rc == 0 ? 0 : ACCEPT_ERROR;
    }

    accept_config &cfg = cl.cfg;
    try {
        load_limits(cfg, cl.limits_file);
    } catch (const input_error &e) {
        return fail_to_start(describe(e));
    }
    if (cfg.via.empty() && !findable(cfg.program))
        return fail_to_start(cfg.program + ": no such program");

    accept_run run;
    std::string why = start_run(cl, run);
    if (!why.empty())
        return fail_to_start(why);

    FILE *progress = cl.json ? stderr : stdout;
    std::fprintf(progress, "tanager-accept: card %s through %s%s%s, results in %s\n", cl.serial.c_str(),
                 cfg.via.empty() ? "" : cfg.via.c_str(), cfg.via.empty() ? "" : " ", cfg.program.c_str(),
                 cfg.out_dir.c_str());
    std::fflush(progress);

    catch_interruptions();
    double t0 = now_seconds();
    std::string reason;
    int rc = run_acceptance(cfg, run, progress, reason);
    run.seconds = now_seconds() - t0;
    run.end_utc = utc_now("%Y-%m-%dT%H:%M:%SZ");
    fftw_cleanup();
    if (rc == ACCEPT_ERROR)
        return fail_to_start(reason);
    return finish_run(cl, run, progress);
}
