/*
 * Runs the acceptance of a card as five phases in a fixed order: bring-up, state, data path,
 * signal and restore. Each phase runs the tool through step, turns the output into measurements in
 * a phase_run, and appends that to the run's record. If bring-up gets no answer the run ends
 * there; later trouble is recorded as measurements with NaN, and the run goes on. The data path
 * puts the ADCs into test modes, so normal mode must be back before the signal captures, and
 * restore writes it again at the end. The clock choice read at bring-up is what state and restore
 * compare registers against.
 */
#include "phases.h"

#include <cinttypes>
#include <cmath>
#include <fstream>
#include <sstream>

#include "capture_file.h"
#include "dump_file.h"
#include "dump_report.h"
#include "init_verdict.h"
#include "input_error.h"
#include "pattern_adapter.h"
#include "plot.h"
#include "spectrum.h"
#include "steps.h"
#include "tool_texts.h"

namespace {

constexpr double SAMPLE_RATE_HZ = 1.0e9;  // both clock modes sample at 1 GSPS
constexpr const char *CAPTURE_TO_STREAM = "/dev/stdout";
constexpr const char *ADC_KEYS[2] = {"a0", "a1"};
constexpr const char *ADC_NAMES[2] = {"adc0", "adc1"};
constexpr const char *CHANNEL_LETTERS[2] = {"A", "B"};
constexpr const char *DUMP_STEPS[][2] = {{"d", "all"}, {"dd", "l"}, {"dd", "h"}, {"dd", "a0"}, {"dd", "a1"}};
// The capture header's first column and its tab: a line so started is the
// capture's, read (and judged) as its header.
constexpr std::string_view CAPTURE_HEAD_START =
    tool_text::CAPTURE_HEAD.substr(0, tool_text::CAPTURE_HEAD.find('\t') + 1);

// Holds references, so the configuration and the record must outlive it; run_acceptance makes one
// for the length of the run.
struct session {
    const accept_config &cfg;
    accept_run          &run;
    FILE                *progress;
};

std::string hex(uint32_t v)
{
    char b[16];
    std::snprintf(b, sizeof b, "0x%" PRIX32, v);
    return b;
}

void write_file(const std::string &path, const std::string &text)
{
    std::ofstream f(path, std::ios::binary);
    f << text;
}

std::string first_line(const std::string &s)
{
    size_t nl = s.find('\n');
    return nl == std::string::npos ? s : s.substr(0, nl);
}

// One step: the tool's command, its output kept as raw (a file name in the
// results folder, or "" for none), one progress line.
command_output step(session &s, phase_run &ph, const std::vector<std::string> &args, const std::string &raw,
                    int expect = 0)
{
    step_run st;
    for (const std::string &a : args)
        st.name += (st.name.empty() ? "" : " ") + a;
    st.argv = command_line(s.cfg.via, s.cfg.program, args);
    command_output r = run_command(st.argv);
    st.status = r.status;
    st.seconds = r.seconds;
    st.err = r.err;
    if (!raw.empty()) {
        write_file(s.cfg.out_dir + "/" + raw, r.out);
        st.file = raw;
    }
    // The expected status affects just the word on the progress line. The real status goes into
    // the record and back to the caller, which has to judge it.
    std::string outcome = r.status == expect ? "ok" : "exit " + std::to_string(r.status);
    if (st.name.empty())
        st.name = "(version)";
    std::fprintf(s.progress, "  %-10s %-28s %-8s %7.2f s\n", ph.name.c_str(), st.name.c_str(), outcome.c_str(),
                 r.seconds);
    std::fflush(s.progress);
    ph.steps.push_back(st);
    return r;
}

// The reference points into the phase's vector and is good until the next measurement is added, so
// fact and number fill it at once.
measurement &add(phase_run &ph, const std::string &id, const std::string &unit)
{
    measurement m;
    m.id = ph.name + "/" + id;
    m.unit = unit;
    ph.measurements.push_back(m);
    return ph.measurements.back();
}

// A yes or no kept as a number: 1 or 0, or NaN when not known, with both limits at 1. An unknown
// fact fails even if yes is true.
void fact(phase_run &ph, const std::string &id, bool known, bool yes, const std::string &message)
{
    measurement &m = add(ph, id, "");
    m.boolean = true;
    m.value = known ? (yes ? 1.0 : 0.0) : NAN;
    m.min = m.max = 1.0;
    m.passed = known && yes;
    if (!m.passed)
        m.message = message;
}

// NaN as min or max means no limit on that side, and NaN as the value means not measured. Callers
// can build the message without checking the outcome first, because it is kept only on failure.
void number(phase_run &ph, const std::string &id, double v, const std::string &unit, double min, double max,
            const std::string &message, bool bound = false)
{
    measurement &m = add(ph, id, unit);
    m.value = v;
    m.min = min;
    m.max = max;
    m.bound = bound;
    m.passed = within(v, min, max);
    if (!m.passed)
        m.message = std::isnan(v) ? (message.empty() ? "not measured" : message) : message;
}

// Call this before the phase is appended to the run: the append copies the phase, so a time set
// afterwards would not reach the record.
void phase_end(session &s, phase_run &ph, double t0)
{
    ph.seconds = now_seconds() - t0;
    std::fprintf(s.progress, "%-12s %-4s %zu measurements, %zu failed %17.2f s\n", ph.name.c_str(),
                 ph.passed() ? "PASS" : "FAIL", ph.measurements.size(), ph.failures(), ph.seconds);
    std::fflush(s.progress);
}

// The capture as the tool streams it: the header and the rows, then its
// FIFO lines; the rows alone go to the analyser.
capture_data stream_capture(const std::string &out, const std::string &name)
{
    std::istringstream in(out);
    std::string rows, line;
    bool header = false;
    while (std::getline(in, line)) {
        // Whatever the tool prints ahead of the header is skipped.
        if (!header && !line.starts_with(CAPTURE_HEAD_START))
            continue;
        // Rows start with a digit or a minus sign, so "-12" goes on and the first line starting
        // with a letter, or an empty one, ends the capture. The header passes because the flag is
        // still false when it is tested.
        if (header && (line.empty() || (line[0] != '-' && (line[0] < '0' || line[0] > '9'))))
            break;
        header = true;
        rows += line + "\n";
    }
    if (!header)
        throw input_error(name, 0, out.empty() ? "no capture" : "no capture: " + first_line(out));
    std::istringstream r(rows);
    return read_capture(r, name);
}

// bring-up: i, every lock and link. False when the card never answered.
bool bring_up(session &s, bool &external, std::string &output, std::string &reason)
{
    double t0 = now_seconds();
    phase_run ph;
    ph.name = "bring-up";
    // The usage text names the FPGA's version.
    command_output u = step(s, ph, {}, "", 1);
    // 127 is the shell's convention for a command not found. With a prefix such as ssh it can also
    // come from the far side, which the search of the local PATH in main cannot see.
    if (u.status == 127 || u.status < 0) {
        reason = "cannot run " + s.cfg.program + (u.err.empty() ? "" : ": " + first_line(u.err));
        return false;
    }
    size_t at = u.err.find(tool_text::USAGE_VERSION);
    if (at != std::string::npos)
        s.run.tool_version = first_line(u.err.substr(at));
    // Without a mode the tool gets a bare "i" and the card's strap decides the clock.
    std::vector<std::string> args = {"i"};
    if (!s.cfg.mode.empty())
        args.push_back(s.cfg.mode);
    command_output r = step(s, ph, args, "bring-up-i.txt");
    output = r.out;
    std::istringstream in(r.out);
    try {
        init_verdict v = read_init_output(in, "bring-up-i.txt");
        // What the card reports replaces the guess made from the mode option, which is what makes
        // a run without that option compare against the right clock.
        external = v.external;
        // Pairs of the check's name, exactly as the tool's output gives it, and the measurement's
        // id. A check with no pair here adds no measurement.
        static constexpr const char *IDS[][2] = {{"LMK04828", "lmk04828/-/locked"},
                                                 {"HMC835", "hmc835/-/locked"},
                                                 {"JESD204 core 0", "jesd0/-/linked"},
                                                 {"JESD204 core 1", "jesd1/-/linked"}};
        for (const init_check &c : v.checks)
            for (const auto &id : IDS)
                if (c.name == id[0])
                    fact(ph, id[1], true, c.ok, c.name + " " + c.result);
    } catch (const input_error &e) {
        // The reason shown is the first line of standard error, else of standard output, and the
        // reader's own error when both are empty.
        std::string said = first_line(r.err.empty() ? r.out : r.err);
        reason = "the card does not answer: " + (said.empty() ? describe(e) : said);
        s.run.phases.push_back(ph);
        return false;
    }
    phase_end(s, ph, t0);
    s.run.phases.push_back(ph);
    return true;
}

// The dumps of every block into snap (and their texts into outputs); false
// when one cannot be read.
bool dumps(session &s, phase_run &ph, const std::string &tag, register_snapshot &snap, std::string &why,
           std::vector<std::pair<std::string, std::string>> *outputs = nullptr)
{
    // One unreadable dump does not stop the rest: snap keeps what could be read, and why gains a
    // line for each failure.
    bool ok = true;
    for (const auto &d : DUMP_STEPS) {
        std::string raw = tag + "-" + d[0] + "-" + d[1] + ".txt";
        command_output r = step(s, ph, {d[0], d[1]}, raw);
        if (outputs)
            outputs->push_back({raw, r.out});
        std::istringstream in(r.out);
        try {
            read_dump(in, raw, snap);
        } catch (const input_error &e) {
            why += describe(e) + "\n";
            ok = false;
        }
    }
    return ok;
}

void state(session &s, bool external, const std::string &bringup_output, register_snapshot &snap)
{
    double t0 = now_seconds();
    phase_run ph;
    ph.name = "state";
    std::string why;
    std::vector<std::pair<std::string, std::string>> outputs = {{"bring-up-i.txt", bringup_output}};
    bool ok = dumps(s, ph, "state", snap, why, &outputs);
    // Worked out even when a dump failed, since the text still goes into the record. The
    // measurements below turn to NaN through ok, so a partial snapshot is not counted as a match.
    dump_explanation e = explain_dump(snap, external, bench_as_read(snap, external));
    card_diagnosis d{false, "", ""};
    bool diagnosed = false;
    try {
        d = diagnose_card(outputs, external);
        diagnosed = true;
    } catch (const input_error &err) {
        // The error takes the place of the summary, so it appears both in the record's diagnosis
        // and as the message of the failed healthy measurement.
        d.summary = describe(err);
    }
    s.run.diagnosis = dump_text(e) + "\n" + (diagnosed ? d.text : d.summary + "\n");
    // No lower limit and an upper one of 0: a single differing register is over the limit.
    number(ph, "card/-/register_differences", ok ? static_cast<double>(e.diffs.size()) : NAN, "count", NAN, 0.0,
           ok ? std::to_string(e.diffs.size()) + " registers differ from bring-up" : why);
    for (int i = 0; i < 2; ++i)
        fact(ph, std::string("jesd") + std::to_string(i) + "/-/in_sync", ok && e.rx[i].dumped, e.rx[i].in_sync,
             ok ? "not in sync (link down)" : why);
    fact(ph, "card/-/healthy", diagnosed, d.healthy, d.summary);
    phase_end(s, ph, t0);
    s.run.phases.push_back(ph);
}

// The test-mode register written whole, its other bits 0.
void set_test_mode(session &s, phase_run &ph, int adc, uint32_t mode)
{
    step(s, ph, {"wd", ADC_KEYS[adc], hex(ad9234::TEST_MODE.addr), hex(ad9234::TEST_MODE.put(0, mode))}, "");
}

std::string bit_list(uint32_t bits)
{
    std::string s;
    // Highest bit first: 0x805 gives "11 2 0".
    for (int b = 11; b >= 0; --b)
        if ((bits >> b & 1) != 0) {
            if (!s.empty())
                s += ' ';
            s += std::to_string(b);
        }
    return s;
}

void data_path(session &s)
{
    double t0 = now_seconds();
    phase_run ph;
    ph.name = "data-path";
    for (int adc = 0; adc < 2; ++adc) {
        for (const test_pattern &p : TEST_PATTERNS) {
            std::string base = std::string(ADC_NAMES[adc]) + "/";
            std::string item = std::string("/") + p.name + "/bit_errors";
            // After an interruption no more patterns are set, but both channels still get their
            // measurement, so the record names the same ones as a full run. The loop goes on,
            // which also lets each ADC reach the write of normal mode below.
            if (interruption() != 0) {
                for (const char *ch : CHANNEL_LETTERS)
                    number(ph, base + ch + item, NAN, "bits", NAN, 0.0, "not measured: interrupted");
                continue;
            }
            set_test_mode(s, ph, adc, p.mode);
            std::string raw = std::string("data-path-") + ADC_NAMES[adc] + "-" + p.name + ".tsv";
            command_output r = step(s, ph, {"c", CAPTURE_TO_STREAM}, raw);
            try {
                capture_data cap = stream_capture(r.out, raw);
                for (int c = 0; c < 2; ++c) {
                    // A capture holds the channels of both ADCs, and just the pair of the ADC
                    // under test is checked: adc 1 with c 1 is index 3, ADC1 B.
                    data_path_check pc = check_data_path(cap.ch[static_cast<size_t>(2 * adc + c)], p);
                    number(ph, base + CHANNEL_LETTERS[c] + item, static_cast<double>(pc.bit_errors), "bits", NAN,
                           0.0,
                           std::to_string(pc.bit_errors) + " bits wrong in " + std::to_string(pc.samples) +
                               " samples; bits in error: " + bit_list(pc.bad_bits));
                }
            } catch (const input_error &e) {
                // Both channels come from the one capture, so an unreadable capture leaves both
                // unmeasured.
                for (const char *ch : CHANNEL_LETTERS)
                    number(ph, base + ch + item, NAN, "bits", NAN, 0.0, describe(e));
            }
        }
        // The signal phase captures next and needs converted samples, not a pattern, so each ADC
        // goes back to normal mode as soon as its patterns are done.
        set_test_mode(s, ph, adc, ad9234::TEST_MODE_OFF);
    }
    phase_end(s, ph, t0);
    s.run.phases.push_back(ph);
}

// The units of the capture analysis' keys.
std::string unit_of(const std::string &key)
{
    if (key.ends_with("_dbfs"))
        return "dBFS";
    // Must stay ahead of the "_hz" test, which would match these keys too and call them "Hz".
    if (key.ends_with("_dbfs_hz"))
        return "dBFS/Hz";
    if (key.ends_with("_dbc"))
        return "dBc";
    if (key.ends_with("_db"))
        return "dB";
    if (key.ends_with("_bits"))
        return "bits";
    if (key.ends_with("_hz"))
        return "Hz";
    return "codes";
}

std::string inline_svg(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    std::string svg = ss.str();
    size_t at = svg.find("<svg");
    // Cuts off what precedes the svg element, such as an XML declaration, which may not stand in
    // the middle of a page. A missing file gives "".
    return at == std::string::npos ? "" : svg.substr(at);
}

void signal_phase(session &s)
{
    double t0 = now_seconds();
    phase_run ph;
    ph.name = "signal";
    std::vector<capture_data> caps;
    std::string why;
    for (int n = 1; n <= s.cfg.limits.captures && interruption() == 0; ++n) {
        std::string raw = "signal-capture-" + std::to_string(n) + ".tsv";
        command_output r = step(s, ph, {"c", CAPTURE_TO_STREAM}, raw);
        try {
            caps.push_back(stream_capture(r.out, raw));
        } catch (const input_error &e) {
            why = describe(e);
        }
    }
    // Overrides an earlier read error, and voids even a full set if the interruption came during
    // the last capture.
    if (interruption() != 0)
        why = "interrupted";
    // All or nothing: with 4 captures wanted and 3 read there is no average, and each limit is
    // recorded as not measured with the reason.
    bool complete = why.empty() && static_cast<int>(caps.size()) == s.cfg.limits.captures;
    capture_analysis analysis{};
    std::vector<averaged_channel> avg(CAPTURE_CHANNELS);
    if (complete) {
        avg = average_captures(caps, SAMPLE_RATE_HZ, analysis);
        std::string svg = s.cfg.out_dir + "/signal.svg";
        std::string title = std::to_string(caps.size()) + " captures averaged";
        // An empty return means the plot was written. A failed plot leaves the report without a
        // picture and changes no measurement.
        if (write_plot(svg, title, caps[0], analysis).empty())
            s.run.plots.push_back({"The first capture; spectrum and figures of the " + title, inline_svg(svg)});
    }
    for (int c = 0; c < CAPTURE_CHANNELS; ++c) {
        std::string ch = std::string(ADC_NAMES[c / 2]) + "/" + CHANNEL_LETTERS[c % 2] + "/";
        // Metrics without a limit are not recorded. The index relies on parse_limits having sized
        // the vector to the channel count. For the names, c = 2 gives "adc1/A/".
        for (const auto &[key, l] : s.cfg.limits.signal[static_cast<size_t>(c)]) {
            auto v = avg[static_cast<size_t>(c)].value.find(key);
            double value = complete && v != avg[static_cast<size_t>(c)].value.end() ? v->second : NAN;
            bool bound = complete && avg[static_cast<size_t>(c)].bound[key];
            char msg[160];
            std::snprintf(msg, sizeof msg, "%.2f %s outside the limits", value, unit_of(key).c_str());
            number(ph, ch + key, value, unit_of(key), l.min, l.max, complete ? msg : why, bound);
        }
    }
    phase_end(s, ph, t0);
    s.run.phases.push_back(ph);
}

void restore(session &s, bool external)
{
    double t0 = now_seconds();
    phase_run ph;
    ph.name = "restore";
    // Normal mode once more, whatever the data path left behind.
    for (int adc = 0; adc < 2; ++adc)
        set_test_mode(s, ph, adc, ad9234::TEST_MODE_OFF);
    // A fresh snapshot, so that values read in the state phase cannot pass for the card's present
    // ones.
    register_snapshot snap;
    std::string why;
    bool ok = dumps(s, ph, "restore", snap, why);
    for (int adc = 0; adc < 2; ++adc) {
        const dumped_regs &d = snap.blk[adc == 0 ? BLK_ADC0 : BLK_ADC1];
        auto v = d.value.find(ad9234::TEST_MODE.addr);
        bool known = d.present && v != d.value.end();
        // The whole register is compared with 0, not just the mode field, which fits set_test_mode
        // writing the other bits as 0. The iterator is used only when known has shown it to be
        // valid.
        number(ph, std::string(ADC_NAMES[adc]) + "/-/test_mode", known ? static_cast<double>(v->second) : NAN, "", 0.0,
               0.0, known ? "test mode " + hex(v->second) + " left on" : "not in the dump");
    }
    dump_explanation e = explain_dump(snap, external, bench_as_read(snap, external));
    number(ph, "card/-/register_differences", ok ? static_cast<double>(e.diffs.size()) : NAN, "count", NAN, 0.0,
           ok ? std::to_string(e.diffs.size()) + " registers differ from bring-up" : why);
    phase_end(s, ph, t0);
    s.run.phases.push_back(ph);
}

// A phase that could not run at all: every measurement it would have made
// is not measured.
void skipped(session &s, const char *name, const std::string &why)
{
    phase_run ph;
    ph.name = name;
    ph.note = why;
    // One measurement stands for the whole phase, for example "signal/card/-/run", so the reason
    // shows up among the results.
    number(ph, "card/-/run", NAN, "", NAN, NAN, why);
    phase_end(s, ph, now_seconds());
    s.run.phases.push_back(ph);
}

}  // namespace

int run_acceptance(const accept_config &cfg, accept_run &run, FILE *progress, std::string &reason)
{
    session s{cfg, run, progress};
    bool external = cfg.mode == "b1";
    std::string bringup_output;
    if (!bring_up(s, external, bringup_output, reason))
        return ACCEPT_ERROR;
    register_snapshot snap;
    if (interruption() == 0)
        state(s, external, bringup_output, snap);
    else
        skipped(s, "state", "interrupted");
    // Called even after an interruption: it records its own measurements as not measured and still
    // writes normal mode to both ADCs.
    data_path(s);
    if (interruption() == 0)
        signal_phase(s);
    else
        skipped(s, "signal", "interrupted");
    restore(s, external);
    // Read after restore, so an interruption that arrives during the last phase is recorded too.
    run.interrupted = interruption() != 0;
    return run.passed() ? ACCEPT_PASS : ACCEPT_FAIL;
}
