// tanager-analyze: the signal quality of a capture, the meaning of a register
// dump and the verdict on a bring-up, from the tool's own output files.
//
// Exit status: 0 done (init: bring-up passed; pattern: every channel exact;
// diagnose: healthy), 1 init: bring-up failed (pattern: errors; diagnose: a
// stage fails; skew --expect-constant: a delay moved), 2 bad input or a wrong command line; on status 2 nothing is
// written but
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
#include "diagnose.h"
#include "dump_report.h"
#include "init_verdict.h"
#include "input_error.h"
#include "pattern_check.h"
#include "pattern_report.h"
#include "plot.h"
#include "skew.h"
#include "spectrum.h"

namespace {

// Kept apart from 1, which a subcommand returns when it ran but its verdict is negative.
constexpr int EXIT_BAD_INPUT = 2;

// An input named on the command line: a file, or standard input for "-".
struct input {
    std::string name;
    std::unique_ptr<std::ifstream> file;
    // Points at std::cin or at the stream that file owns. That stream is on the heap, so moving an
    // input leaves the pointer valid, but it must not be used once the input is gone.
    std::istream *stream;
};

// Whether everything written to standard output got out; else the message,
// and the bad-input status: output that was lost is never a success.
int output_checked(int rc)
{
    // Cleared so that a value left by an earlier call is not printed as the cause.
    errno = 0;
    // std::cout passes its text on to stdout first, and fflush then writes stdout's buffer out. In
    // the other order, text could still be waiting after the check.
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
    // The whole text must be a number: "1e9" passes, "1e9x" stops at the x, and an empty text has
    // nothing to convert. "nan", "inf" and values too large for a double fail isfinite.
    if (end == text.c_str() || *end != '\0' || !std::isfinite(v) || v < 0 || (v == 0 && !zero_ok))
        return zero_ok ? "a finite number, 0 or more, expected: " + text
                       : "a finite number above 0 expected: " + text;
    // To CLI11 an empty string means that the value is accepted; any other text is the error
    // message.
    return "";
}

// Takes standard input or opens the path. A path that cannot be used throws input_error here,
// before anything is read from it.
input open_input(const std::string &path)
{
    input in{path, nullptr, &std::cin};
    if (path == "-") {
        in.name = "<stdin>";
        return in;
    }
    // With an error code the test does not throw for a path it cannot examine. It gives false, and
    // the failed open below reports the fault.
    std::error_code ec;
    // On Linux a folder can be opened for reading and fails only at the first read, so it is
    // caught here, where the message can say what is wrong.
    if (std::filesystem::is_directory(path, ec))
        throw input_error(path, 0, "is a folder, not a file");
    // Binary mode asks for the bytes as they are, with no translation of line ends.
    in.file = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (!*in.file)
        throw input_error(path, 0, "cannot be opened");
    in.stream = in.file.get();
    return in;
}

// The captures to average: one length, read in turn.
std::vector<capture_data> read_captures(const std::vector<std::string> &paths, std::string *first_name)
{
    std::vector<capture_data> caps;
    for (const std::string &p : paths) {
        input in = open_input(p);
        caps.push_back(read_capture(*in.stream, in.name));
        // The name is taken from the opened input, so standard input shows as "<stdin>". Later
        // captures are compared with the first in length, and a mismatch names the later one.
        if (caps.size() == 1)
            *first_name = in.name;
        else if (caps.back().samples() != caps.front().samples())
            throw input_error(in.name, 0, std::to_string(caps.back().samples()) + " rows, the first capture " +
                                              std::to_string(caps.front().samples()) +
                                              ": captures averaged have one length");
    }
    return caps;
}

struct capture_args {
    std::vector<std::string> files;
    double fs = 1.0e9;
    bool json = false;
    std::string plot;
    analysis_options opt;
};

int run_capture(const capture_args &args)
{
    // Tested before any capture is read, so a wrong plot name fails at once and not after the
    // analysis.
    if (!args.plot.empty() && plot_format(args.plot).empty())
        throw input_error(args.plot, 0, "a plot is a .png or .svg file");
    std::string name;
    std::vector<capture_data> caps = read_captures(args.files, &name);
    // With three files the name reads as the first one "and 2 more".
    if (caps.size() > 1)
        name += " and " + std::to_string(caps.size() - 1) + " more";
    capture_analysis a = analyse_captures(caps, args.fs, args.opt);
    // The figure is written before the table is printed, so when it fails the run ends with
    // nothing on standard output.
    if (!args.plot.empty()) {
        // The plot gets the samples of the first capture alone, even when several are averaged in
        // a. front() is valid because the parser requires at least one FILE.
        std::string err = write_plot(args.plot, name, caps.front(), a);
        if (!err.empty()) {
            std::fprintf(stderr, "tanager-analyze: %s\n", err.c_str());
            return EXIT_BAD_INPUT;
        }
    }
    if (args.json)
        std::cout << capture_json(a).dump(2) << "\n";
    else
        std::cout << capture_table(a, name);
    return 0;
}

int run_pattern(const std::string &path, const std::string &expect_text, const std::vector<std::string> &names,
                bool json)
{
    pattern_expect expect;
    // Without --expect nothing is parsed and expect keeps its defaults.
    if (!expect_text.empty() && !parse_pattern(expect_text, &expect))
        throw input_error(expect_text, 0, "not a pattern: ramp, pn9, pn23, checkerboard, toggle, midscale, posfs, "
                                          "negfs or user:V1,V2,... (-2048 to 2047)");
    std::vector<int> chosen;
    // Names must match exactly, case included. Channels stay in the order given, and one named
    // twice is checked twice. All this is settled before the capture is opened.
    for (const std::string &n : names) {
        int found = -1;
        for (int c = 0; c < CAPTURE_CHANNELS; ++c)
            if (n == CAPTURE_CHANNEL_NAMES[c])
                found = c;
        if (found < 0)
            throw input_error(n, 0, "not a channel: ADC0 A, ADC0 B, ADC1 A or ADC1 B");
        chosen.push_back(found);
    }
    if (chosen.empty())
        chosen = {0, 1, 2, 3};
    input in = open_input(path);
    capture_data cap = read_capture(*in.stream, in.name);
    std::vector<pattern_channel> results;
    bool exact = true;
    for (int c : chosen) {
        results.push_back({CAPTURE_CHANNEL_NAMES[c], check_pattern(cap.ch[static_cast<size_t>(c)], expect)});
        // One channel with errors is enough for status 1, but the loop goes on, so every chosen
        // channel is reported.
        exact = exact && results.back().result.errors == 0;
    }
    if (json)
        std::cout << pattern_json(results).dump(2) << "\n";
    else
        std::cout << pattern_text(results, in.name);
    return exact ? 0 : 1;
}

int run_dump(const std::vector<std::string> &paths, bool json, const std::string &mode,
             const bench_inputs &bench)
{
    // All files are read into the one snapshot, in the order given, so the dumps of different
    // chips may be spread over several files.
    register_snapshot snap;
    for (const std::string &p : paths) {
        input in = open_input(p);
        read_dump(*in.stream, in.name, snap);
    }
    // The parser has already limited mode to b0 and b1, so whatever is not "b1" is the on-board
    // clock.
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
    // The status follows the verdict whichever form was printed, so scripts can rely on it without
    // reading the output.
    return v.passed ? 0 : 1;
}

int run_diagnose(const std::vector<std::string> &paths, bool json, const std::string &mode)
{
    diagnose_input in;
    for (const std::string &p : paths) {
        input f = open_input(p);
        read_diagnose_input(*f.stream, f.name, in);
    }
    bool external = mode == "b1";
    // A --mode given settles the clock, and diagnose_mode is not called. Without one, the clock
    // has to be found in the inputs, and when it cannot be, the run stops before diagnose, which
    // takes it as an argument.
    if (mode.empty() && !diagnose_mode(in, external))
        throw input_error(paths.front(), 0,
                          "the sampling clock is not known: no output of i and no LMK04828 dump; give --mode b0 or b1");
    diagnosis d = diagnose(in, external);
    if (json)
        std::cout << diagnosis_json(d).dump(2) << "\n";
    else
        std::cout << diagnosis_text(d);
    return d.healthy ? 0 : 1;
}

struct skew_args {
    std::vector<std::string> files;
    bool                     json            = false;
    bool                     expect_constant = false;
    double                   tolerance       = SKEW_TOLERANCE_SAMPLES;
};

// The delays of the first capture, each channel's spread over them all and,
// with expect_constant, the channels that moved (status 1).
int run_skew(const skew_args &args)
{
    std::vector<skew_file> files;
    std::string name;
    for (const std::string &p : args.files) {
        input in = open_input(p);
        files.push_back(measure_skew(read_capture(*in.stream, in.name), in.name));
        if (files.size() == 1)
            name = in.name;
    }
    if (files.size() > 1)
        name += " and " + std::to_string(files.size() - 1) + " more";
    skew_result r = combine_skew(files);
    // Without --expect-constant the list stays empty, which makes the status 0 below however far
    // the delays spread.
    std::vector<int> moved = args.expect_constant ? skew_moved(r, args.tolerance) : std::vector<int>{};
    if (args.json) {
        nlohmann::json j = skew_json(r);
        // These keys are present only when the check was asked for, so an empty "moved" means
        // checked and found constant.
        if (args.expect_constant) {
            j["tolerance_samples"] = args.tolerance;
            j["moved"] = nlohmann::json::array();
            for (int c : moved)
                j["moved"].push_back(CAPTURE_CHANNEL_NAMES[c]);
        }
        std::cout << j.dump(2) << "\n";
    } else {
        std::cout << skew_text(r, name) << skew_moved_text(r, moved, args.tolerance);
    }
    return moved.empty() ? 0 : 1;
}

// The command line: one record per subcommand, its options bound to the
// record's fields, and the subcommand's entry in the parser.
struct capture_cmd {
    capture_args args;
    // Kept as text for the parser; run_chosen turns it into args.opt.window before the analysis
    // starts.
    std::string  window = "auto";
    CLI::App    *app    = nullptr;
};

struct pattern_cmd {
    std::string              file, expect;
    std::vector<std::string> channels;
    bool                     json = false;
    CLI::App                *app  = nullptr;
};

struct dump_cmd {
    std::vector<std::string> files;
    // The comparison always has a mode, b0 unless one is given, whereas diagnose leaves its mode
    // empty until told.
    std::string              mode = "b0";
    bool                     json = false;
    bench_inputs             bench;
    CLI::App                *app = nullptr;
};

struct init_cmd {
    // Standard input unless a file is named, so the output of a bring-up can be piped straight in.
    std::string file = "-";
    bool        json = false;
    CLI::App   *app  = nullptr;
};

struct diagnose_cmd {
    std::vector<std::string> files;
    // Empty means not given, and run_diagnose then looks for the clock in the inputs. A default of
    // "b0" here would switch that search off.
    std::string              mode;
    bool                     json = false;
    CLI::App                *app  = nullptr;
};

struct skew_cmd {
    skew_args args;
    CLI::App *app = nullptr;
};

// CLI11 writes the parsed values through references to these fields, so the record must stay in
// place from the add_ calls until run_chosen has finished.
struct commands {
    capture_cmd  cap;
    pattern_cmd  pat;
    dump_cmd     dump;
    init_cmd     init;
    diagnose_cmd diag;
    skew_cmd     skew;
};

CLI::Validator hz_check(bool zero_ok)
{
    // zero_ok is captured by value because the validator runs during parsing, after this call has
    // returned.
    return CLI::Validator([zero_ok](std::string &v) { return finite_check(v, zero_ok); }, "HZ");
}

void add_capture(CLI::App &app, capture_cmd &c)
{
    capture_args &ca = c.args;
    // The subcommand belongs to the parser. Its pointer is kept in c.app so that run_chosen can
    // ask whether it was given; the other add_ functions do the same.
    CLI::App *cap = c.app = app.add_subcommand("capture", "Signal quality of the four channels of a capture (c FILE)");
    cap->add_option("FILE", ca.files, "capture files (several: their spectra averaged), - for standard input")
        ->required();
    cap->add_option("--fs", ca.fs, "sample rate in Hz (default 1e9)")->check(hz_check(false));
    cap->add_flag("--json", ca.json, "JSON in place of the table");
    cap->add_option("--plot", ca.plot, "write a figure, OUT.png or OUT.svg");
    cap->add_option("--harmonics", ca.opt.harmonics, "last harmonic order, 2 to 50 (default 6)")
        ->check(CLI::Range(HARMONIC_FIRST, HARMONIC_MAX));
    // The names must agree with window_named, which takes a name it does not know as auto. A new
    // window has to be added in both places.
    cap->add_option("--window", c.window, "auto (default), none, blackman-harris or hann")
        ->check(CLI::IsMember({"auto", "none", "blackman-harris", "hann"}));
    cap->add_option("--span", ca.opt.span, "bins on each side of a component (default: the window's)")
        ->check(CLI::Range(0, 1000));
    // Zero is let through here, while --fs above refuses it.
    cap->add_option("--fundamental", ca.opt.fundamental_hz, "the fundamental near this frequency, Hz")
        ->check(hz_check(true));
    cap->add_option("--tones", ca.opt.tones, "1 or 2 (default: two when a second tone stands out)")
        ->check(CLI::Range(1, 2));
}

void add_pattern(CLI::App &app, pattern_cmd &c)
{
    CLI::App *pat = c.app = app.add_subcommand("pattern", "Check a capture of the ADCs' test patterns bit for bit");
    pat->add_option("FILE", c.file, "capture file, - for standard input")->required();
    pat->add_option("--expect", c.expect,
                    "ramp, pn9, pn23, checkerboard, toggle, midscale, posfs, negfs or user:V1,V2,... "
                    "(default: recognised)");
    pat->add_option("--channel", c.channels, "channels to check (default all): \"ADC0 A\" ...");
    pat->add_flag("--json", c.json, "JSON in place of the text");
}

void add_dump(CLI::App &app, dump_cmd &c)
{
    CLI::App *dump = c.app = app.add_subcommand("dump", "Explain register dumps (dd l/h/a0/a1, d g/j0/j1/all)");
    dump->add_option("FILE", c.files, "dump files, - for standard input")->required();
    dump->add_flag("--json", c.json, "JSON in place of the text");
    // run_dump tests only for "b1", so it relies on this check to turn other names away.
    dump->add_option("--mode", c.mode, "bring-up to compare with: b0 on-board clock, b1 external")
        ->check(CLI::IsMember({"b0", "b1"}));
    // A reference or an external clock of 0 stands for an absent one, but the VCXO must be above
    // 0. An option that is not given leaves the default from bench_inputs.
    dump->add_option("--ref", c.bench.ref_hz, "10 MHz reference into CLKin0, Hz (0: none)")->check(hz_check(true));
    dump->add_option("--vcxo", c.bench.vcxo_hz, "VCXO at OSCin, Hz")->check(hz_check(false));
    dump->add_option("--ext-clk", c.bench.ext_clk_hz, "external sampling clock into CLKin1 (b1), Hz (0: none)")
        ->check(hz_check(true));
}

void add_init(CLI::App &app, init_cmd &c)
{
    c.app = app.add_subcommand("init", "Verdict on the output of bring-up (i): exit 0 all locked and linked");
    // Not marked as required, unlike FILE in the other subcommands, so that the default "-" can
    // take effect.
    c.app->add_option("FILE", c.file, "output of i, - (default) for standard input");
    c.app->add_flag("--json", c.json, "JSON details in place of the summary line");
}

void add_diagnose(CLI::App &app, diagnose_cmd &c)
{
    CLI::App *diag = c.app = app.add_subcommand(
        "diagnose", "The first stage of the card that fails, from its outputs (i, dumps, a capture, c's output)");
    diag->add_option("FILE", c.files, "outputs of the tool, - for standard input")->required();
    diag->add_flag("--json", c.json, "JSON in place of the text");
    diag->add_option("--mode", c.mode, "sampling clock: b0 on-board, b1 external (default: as i or the dump shows)")
        ->check(CLI::IsMember({"b0", "b1"}));
}

void add_skew(CLI::App &app, skew_cmd &c)
{
    skew_args &sa = c.args;
    CLI::App *skew = c.app = app.add_subcommand(
        "skew", "Each channel's delay to ADC0 A in samples, from one tone split to all four inputs");
    skew->add_option("FILE", sa.files, "capture files (several: the delays' spread over them), - for standard input")
        ->required();
    skew->add_flag("--json", sa.json, "JSON in place of the text");
    skew->add_flag("--expect-constant", sa.expect_constant,
                   "exit 1 when a channel's delay moves between files by more than the tolerance");
    // Zero is allowed. The value decides the exit status only together with --expect-constant.
    skew->add_option("--tolerance", sa.tolerance, "with --expect-constant: samples a delay may move (default 0.1)")
        ->check(CLI::Validator([](std::string &v) { return finite_check(v, true); }, "SAMPLES"));
}

// The last branch takes "auto" and any other text; the parser's list of names keeps the latter
// out.
window_choice window_named(const std::string &window)
{
    return window == "none"              ? WINDOW_NONE
           : window == "blackman-harris" ? WINDOW_BLACKMAN_HARRIS
           : window == "hann"            ? WINDOW_HANN
                                         : WINDOW_AUTO;
}

// Runs the subcommand given; its status, or the bad-input status with the
// message for an input that cannot be used.
int run_chosen(commands &c)
{
    try {
        // An App converts to true when its subcommand was on the command line. main lets exactly
        // one through, so the order of these tests does not matter and init is what remains at the
        // end. A new subcommand needs its test before that last return.
        if (*c.cap.app) {
            c.cap.args.opt.window = window_named(c.cap.window);
            return run_capture(c.cap.args);
        }
        if (*c.pat.app)
            return run_pattern(c.pat.file, c.pat.expect, c.pat.channels, c.pat.json);
        if (*c.dump.app)
            return run_dump(c.dump.files, c.dump.json, c.dump.mode, c.dump.bench);
        if (*c.diag.app)
            return run_diagnose(c.diag.files, c.diag.json, c.diag.mode);
        if (*c.skew.app)
            return run_skew(c.skew.args);
        return run_init(c.init.file, c.init.json);
    } catch (const input_error &e) {
        // Text already given to std::cout is passed on before the message goes to standard error.
        std::cout.flush();
        std::fprintf(stderr, "tanager-analyze: %s\n", describe(e).c_str());
        return EXIT_BAD_INPUT;
    }
}

}  // namespace

int main(int argc, char **argv)
{
    // Standard output is written out at the end, where a failed write is
    // caught with its error (output lost on the way is never a success).
    static char out_buffer[1 << 20];
    // Must come before the first output to stdout. The buffer is static because stdout goes on
    // using it until the program ends, when main's locals are gone. Output beyond its 1 MiB is
    // written on the way.
    std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
    CLI::App app{"Signal quality of a tanager capture, the meaning of a register dump, the verdict on a bring-up",
                 "tanager-analyze"};
    app.set_version_flag("--version", "tanager-analyze " TANAGER_VERSION);
    // Exactly one subcommand must be given; run_chosen depends on this.
    app.require_subcommand(1);

    commands c;
    add_capture(app, c.cap);
    add_pattern(app, c.pat);
    add_dump(app, c.dump);
    add_init(app, c.init);
    add_diagnose(app, c.diag);
    add_skew(app, c.skew);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        // CLI11 throws for --help and --version too. exit prints what belongs to the case and
        // gives 0 for those two; its other codes become 2, so that 1 keeps its meaning of a
        // negative verdict.
        int rc = app.exit(e);
        return rc == 0 ? 0 : EXIT_BAD_INPUT;
    }

    int rc = run_chosen(c);
    // Frees what FFTW keeps between transforms. Existing plans become unusable with it, so it
    // waits until the subcommand has returned.
    fftw_cleanup();
    // Comes last, so that a failed write can still turn a status of 0 or 1 into 2.
    return output_checked(rc);
}
