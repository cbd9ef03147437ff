// tanager-analyze: the signal quality of a capture, the meaning of a register
// dump and the verdict on a bring-up, from the tool's own output files.
//
// Exit status: 0 done (init: bring-up passed), 1 init: bring-up failed,
// 2 bad input or a wrong command line; on status 2 nothing is written but
// the message on standard error.

#include <CLI/CLI.hpp>
#include <fftw3.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "capture_file.h"
#include "capture_report.h"
#include "dump_report.h"
#include "init_verdict.h"
#include "input_error.h"
#include "plot.h"
#include "spectrum.h"

namespace {

constexpr int EXIT_BAD_INPUT = 2;

// An input named on the command line: a file, or standard input for "-".
struct input {
    std::string name;
    std::unique_ptr<std::ifstream> file;
    std::istream *stream;
};

// Whether everything written to standard output got out; else the message,
// and the bad-input status: output that was lost is never a success.
int output_checked(int rc)
{
    errno = 0;
    std::cout.flush();
    bool lost = !std::cout || std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
    if (!lost)
        return rc;
    std::fprintf(stderr, "tanager-analyze: cannot write standard output: %s\n",
                 errno != 0 ? std::strerror(errno) : "write error");
    return EXIT_BAD_INPUT;
}

// A number option that must be finite and positive (or, zero_ok, zero).
std::string finite_check(const std::string &text, bool zero_ok)
{
    char *end = nullptr;
    double v  = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || !std::isfinite(v) || v < 0 || (v == 0 && !zero_ok))
        return zero_ok ? "a finite number, 0 or more, expected: " + text
                       : "a finite number above 0 expected: " + text;
    return "";
}

input open_input(const std::string &path)
{
    input in{path, nullptr, &std::cin};
    if (path == "-") {
        in.name = "<stdin>";
        return in;
    }
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        throw input_error(path, 0, "is a folder, not a file");
    in.file = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (!*in.file)
        throw input_error(path, 0, "cannot be opened");
    in.stream = in.file.get();
    return in;
}

int run_capture(const std::string &path, double fs, bool json, const std::string &plot_path)
{
    if (!plot_path.empty() && plot_format(plot_path).empty())
        throw input_error(plot_path, 0, "a plot is a .png or .svg file");
    input in = open_input(path);
    capture_data cap = read_capture(*in.stream, in.name);
    capture_analysis a = analyse_capture(cap, fs);
    if (!plot_path.empty()) {
        std::string err = write_plot(plot_path, in.name, cap, a);
        if (!err.empty()) {
            std::fprintf(stderr, "tanager-analyze: %s\n", err.c_str());
            return EXIT_BAD_INPUT;
        }
    }
    if (json)
        std::cout << capture_json(a).dump(2) << "\n";
    else
        std::cout << capture_table(a, in.name);
    return 0;
}

int run_dump(const std::vector<std::string> &paths, bool json, const std::string &mode,
             const bench_inputs &bench)
{
    register_snapshot snap;
    for (const std::string &p : paths) {
        input in = open_input(p);
        read_dump(*in.stream, in.name, snap);
    }
    dump_explanation e = explain_dump(snap, mode == "b1", bench);
    if (json)
        std::cout << dump_json(e).dump(2) << "\n";
    else
        std::cout << dump_text(e);
    return 0;
}

int run_init(const std::string &path, bool json)
{
    input in = open_input(path);
    init_verdict v = read_init_output(*in.stream, in.name);
    if (json) {
        nlohmann::json j;
        j["passed"] = v.passed;
        j["clock"] = v.external ? "external" : "on-board";
        j["checks"] = nlohmann::json::array();
        for (const init_check &c : v.checks)
            j["checks"].push_back({{"name", c.name}, {"result", c.result}, {"ok", c.ok}});
        j["summary"] = v.summary;
        std::cout << j.dump(2) << "\n";
    } else {
        std::cout << v.summary << "\n";
    }
    return v.passed ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv)
{
    CLI::App app{"Signal quality of a tanager capture, the meaning of a register dump, the verdict on a bring-up",
                 "tanager-analyze"};
    app.set_version_flag("--version", "tanager-analyze " TANAGER_VERSION);
    app.require_subcommand(1);

    std::string cap_file, plot_path;
    double fs = 1.0e9;
    bool cap_json = false;
    CLI::App *cap = app.add_subcommand("capture", "Signal quality of the four channels of a capture (c FILE)");
    cap->add_option("FILE", cap_file, "capture file, - for standard input")->required();
    cap->add_option("--fs", fs, "sample rate in Hz (default 1e9)")
        ->check(CLI::Validator([](std::string &v) { return finite_check(v, false); }, "HZ"));
    cap->add_flag("--json", cap_json, "JSON in place of the table");
    cap->add_option("--plot", plot_path, "write a figure, OUT.png or OUT.svg");

    std::vector<std::string> dump_files;
    std::string mode = "b0";
    bool dump_json_out = false;
    bench_inputs bench;
    CLI::App *dump = app.add_subcommand("dump", "Explain register dumps (dd l/h/a0/a1, d g/j0/j1/all)");
    dump->add_option("FILE", dump_files, "dump files, - for standard input")->required();
    dump->add_flag("--json", dump_json_out, "JSON in place of the text");
    dump->add_option("--mode", mode, "bring-up to compare with: b0 on-board clock, b1 external")
        ->check(CLI::IsMember({"b0", "b1"}));
    dump->add_option("--ref", bench.ref_hz, "10 MHz reference into CLKin0, Hz (0: none)")
        ->check(CLI::Validator([](std::string &v) { return finite_check(v, true); }, "HZ"));
    dump->add_option("--vcxo", bench.vcxo_hz, "VCXO at OSCin, Hz")
        ->check(CLI::Validator([](std::string &v) { return finite_check(v, false); }, "HZ"));
    dump->add_option("--ext-clk", bench.ext_clk_hz, "external sampling clock into CLKin1 (b1), Hz (0: none)")
        ->check(CLI::Validator([](std::string &v) { return finite_check(v, true); }, "HZ"));

    std::string init_file = "-";
    bool init_json = false;
    CLI::App *init = app.add_subcommand("init", "Verdict on the output of bring-up (i): exit 0 all locked and linked");
    init->add_option("FILE", init_file, "output of i, - (default) for standard input");
    init->add_flag("--json", init_json, "JSON details in place of the summary line");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        int rc = app.exit(e);
        return rc == 0 ? 0 : EXIT_BAD_INPUT;
    }

    int rc = 0;
    try {
        if (*cap)
            rc = run_capture(cap_file, fs, cap_json, plot_path);
        else if (*dump)
            rc = run_dump(dump_files, dump_json_out, mode, bench);
        else
            rc = run_init(init_file, init_json);
    } catch (const input_error &e) {
        std::cout.flush();
        std::fprintf(stderr, "tanager-analyze: %s\n", describe(e).c_str());
        rc = EXIT_BAD_INPUT;
    }
    fftw_cleanup();
    return output_checked(rc);
}
