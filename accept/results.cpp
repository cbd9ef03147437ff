/*
 * Turns a finished accept_run into its verdict and into a JSON record, JUnit XML and an HTML page.
 * The verdict is built from below: a measurement carries its own passed flag, a phase counts the
 * flags, and the run combines its phases. The renderings take verdicts and counts from these
 * methods and never compare a value with its limits again, so passed and message must be set
 * beforehand. value_text and limits_text word the figures for the XML failures and the HTML rows,
 * while the JSON keeps them as numbers. write_results renders and writes the three in turn and
 * stops at the first failure.
 */
#include "results.h"

#include <mstch/mstch.hpp>
#include <pugixml.hpp>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "capture_report.h"

namespace {

// The included text is the initialiser itself, so the page template is built into the program and
// no template file is looked for at run time.
constexpr const char *REPORT_TEMPLATE =
#include "report_html_mustache.inc"
    ;

// fmt must take exactly one double. Text beyond 63 characters is cut by snprintf, not overrun.
std::string fixed(double v, const char *fmt = "%.3f")
{
    char b[64];
    std::snprintf(b, sizeof b, fmt, v);
    return b;
}

std::string value_text(const measurement &m)
{
    // Tested before the boolean case because NaN != 0 is true: a fact that was never measured
    // would otherwise read "yes".
    if (std::isnan(m.value))
        return "not measured";
    if (m.boolean)
        return m.value != 0 ? "yes" : "no";
    // a bound is on the good side of the value: at most for a figure with an
    // upper limit (THD), at least otherwise (SFDR)
    const char *bound = !m.bound ? "" : !std::isnan(m.max) && std::isnan(m.min) ? "≤ " : "≥ ";
    // A bound of 80 dB with only a minimum reads "≥ 80 dB"; a bound of -90 dB with only a maximum
    // reads "≤ -90 dB". With both limits or neither, a bound gets "≥".
    std::string s = bound + fixed(m.value, "%.6g");
    return m.unit.empty() ? s : s + " " + m.unit;
}

std::string limits_text(const measurement &m)
{
    // A fact has no numeric limits; the expected answer is shown in their place, matching the
    // wording of value_text.
    if (m.boolean)
        return "yes";
    // Equal limits demand one exact value: 0 and 0 give "= 0", while 1 and 3 give "1 to 3".
    if (!std::isnan(m.min) && !std::isnan(m.max))
        return m.min == m.max ? "= " + fixed(m.min, "%g") : fixed(m.min, "%g") + " to " + fixed(m.max, "%g");
    if (!std::isnan(m.min))
        return "≥ " + fixed(m.min, "%g");
    if (!std::isnan(m.max))
        return "≤ " + fixed(m.max, "%g");
    return "";
}

bool write_text(const std::string &path, const std::string &text)
{
    std::ofstream f(path, std::ios::binary);
    f << text;
    // Closed before the state is read, because buffered text may reach the disk only now; a full
    // disk would otherwise go unnoticed. A failed open also leaves the stream in a failed state
    // and returns false here.
    f.close();
    return static_cast<bool>(f);
}

}  // namespace

// Both limits are inclusive: 60 passes a minimum of 60. The comparisons are written negated so
// that a NaN limit lets the value through, which is why a NaN value has to be turned away first.
bool within(double v, double min, double max)
{
    if (std::isnan(v))
        return false;
    return !(v < min) && !(v > max);  // NaN limits compare false: no limit
}

size_t phase_run::failures() const
{
    size_t n = 0;
    for (const measurement &m : measurements)
        n += m.passed ? 0 : 1;
    return n;
}

// A phase that measured nothing has not passed, although its failures() is 0.
bool phase_run::passed() const { return failures() == 0 && !measurements.empty(); }

size_t accept_run::measurements() const
{
    size_t n = 0;
    for (const phase_run &p : phases)
        n += p.measurements.size();
    return n;
}

size_t accept_run::failures() const
{
    size_t n = 0;
    for (const phase_run &p : phases)
        n += p.failures();
    return n;
}

// Stricter than failures() == 0: a run without phases, an interrupted run, or one holding a phase
// without measurements does not pass even when no measurement failed.
bool accept_run::passed() const
{
    for (const phase_run &p : phases)
        if (!p.passed())
            return false;
    return !phases.empty() && !interrupted;
}

nlohmann::json record_json(const accept_run &run)
{
    nlohmann::json j;
    j["serial"] = run.serial;
    j["program"] = run.program;
    j["via"] = run.via;
    // An empty mode or limits file is written as null, so a reader can tell "not chosen" from a
    // name.
    j["mode"] = run.mode.empty() ? nlohmann::json(nullptr) : nlohmann::json(run.mode);
    j["limits"] = run.limits_file.empty() ? nlohmann::json(nullptr) : nlohmann::json(run.limits_file);
    j["versions"] = {{"tanager-accept", TANAGER_VERSION}, {"tool", run.tool_version}};
    j["start"] = run.start_utc;
    j["end"] = run.end_utc;
    j["seconds"] = run.seconds;
    j["interrupted"] = run.interrupted;
    j["passed"] = run.passed();
    j["phases"] = nlohmann::json::array();
    for (const phase_run &p : run.phases) {
        nlohmann::json pj;
        pj["name"] = p.name;
        pj["passed"] = p.passed();
        pj["seconds"] = p.seconds;
        if (!p.note.empty())
            pj["note"] = p.note;
        pj["steps"] = nlohmann::json::array();
        // Each inner pair starts with a string, so the JSON library builds an object from the
        // braces. argv becomes an array, which keeps the word boundaries that a joined command
        // line would lose.
        for (const step_run &s : p.steps)
            pj["steps"].push_back({{"command", s.argv},
                                   {"status", s.status},
                                   {"seconds", s.seconds},
                                   {"output", s.file.empty() ? nlohmann::json(nullptr) : nlohmann::json(s.file)},
                                   {"stderr", s.err}});
        pj["measurements"] = nlohmann::json::array();
        for (const measurement &m : p.measurements) {
            nlohmann::json mj;
            mj["id"] = m.id;
            // Three kinds of value share this key: null when not measured, true or false for a
            // fact, a number otherwise. NaN has to be tested first, since it would compare unequal
            // to 0 and be recorded as true.
            if (std::isnan(m.value))
                mj["value"] = nullptr;
            else if (m.boolean)
                mj["value"] = m.value != 0;
            else
                mj["value"] = m.value;
            mj["unit"] = m.unit;
            // The limits of a fact are null whatever min and max hold; "expected" below states its
            // condition instead. For numbers, json_number turns a missing limit (NaN) into null.
            mj["min"] = m.boolean ? nlohmann::json(nullptr) : json_number(m.min);
            mj["max"] = m.boolean ? nlohmann::json(nullptr) : json_number(m.max);
            if (m.boolean)
                mj["expected"] = true;
            mj["bound"] = m.bound;
            mj["passed"] = m.passed;
            if (!m.message.empty())
                mj["message"] = m.message;
            pj["measurements"].push_back(mj);
        }
        j["phases"].push_back(pj);
    }
    return j;
}

// One testsuite for each phase and one testcase for each measurement. Strings are passed as
// c_str() of temporaries, which works because pugixml copies names and values into the document.
std::string junit_xml(const accept_run &run)
{
    pugi::xml_document doc;
    // With a declaration node of its own in the document, save() adds no second one.
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node all = doc.append_child("testsuites");
    all.append_attribute("name") = ("tanager-accept " + run.serial).c_str();
    all.append_attribute("tests") = static_cast<unsigned>(run.measurements());
    all.append_attribute("failures") = static_cast<unsigned>(run.failures());
    all.append_attribute("errors") = 0;
    all.append_attribute("time") = fixed(run.seconds).c_str();
    for (const phase_run &p : run.phases) {
        pugi::xml_node suite = all.append_child("testsuite");
        suite.append_attribute("name") = p.name.c_str();
        suite.append_attribute("tests") = static_cast<unsigned>(p.measurements.size());
        suite.append_attribute("failures") = static_cast<unsigned>(p.failures());
        suite.append_attribute("errors") = 0;
        suite.append_attribute("time") = fixed(p.seconds).c_str();
        // A phase's time is its steps'; each measurement gets its share.
        double each = p.measurements.empty() ? 0 : p.seconds / static_cast<double>(p.measurements.size());
        // The share is an even split, not a timing: 6 s over 4 measurements reports 1.500 for each
        // testcase.
        for (const measurement &m : p.measurements) {
            pugi::xml_node tc = suite.append_child("testcase");
            tc.append_attribute("name") = m.id.c_str();
            tc.append_attribute("classname") = ("tanager-accept." + p.name).c_str();
            tc.append_attribute("time") = fixed(each).c_str();
            // A testcase without a failure child counts as passed, so nothing is added for one
            // that passed.
            if (!m.passed) {
                pugi::xml_node f = tc.append_child("failure");
                std::string msg = m.message.empty() ? "outside the limits" : m.message;
                f.append_attribute("message") = msg.c_str();
                f.append_child(pugi::node_pcdata)
                    .set_value(("value " + value_text(m) + ", limits " + limits_text(m)).c_str());
            }
        }
    }
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

// Builds the nested context the template is rendered with. The key names are the contract with the
// template: a key renamed on one side alone renders as empty text instead of raising an error.
std::string report_html(const accept_run &run)
{
    mstch::array phases;
    for (const phase_run &p : run.phases) {
        mstch::array rows;
        for (const measurement &m : p.measurements)
            rows.push_back(mstch::map{{"id", m.id},
                                      {"value", value_text(m)},
                                      {"limits", limits_text(m)},
                                      {"passed", m.passed},
                                      {"message", m.message}});
        phases.push_back(mstch::map{{"name", p.name},
                                    {"passed", p.passed()},
                                    {"seconds", fixed(p.seconds, "%.2f")},
                                    {"count", std::to_string(p.measurements.size())},
                                    {"failures", std::to_string(p.failures())},
                                    {"note", p.note},
                                    {"rows", rows}});
    }
    mstch::array plots;
    for (const plot_figure &f : run.plots)
        plots.push_back(mstch::map{{"title", f.title}, {"svg", f.svg}});
    // Empty strings that mean a default are replaced by words here, where record_json writes null
    // for mode and limits.
    mstch::map ctx{{"serial", run.serial},
                   {"passed", run.passed()},
                   {"interrupted", run.interrupted},
                   {"program", run.program},
                   {"via", run.via.empty() ? std::string("(no prefix)") : run.via},
                   {"mode", run.mode.empty() ? std::string("as the strap selects") : run.mode},
                   {"limits", run.limits_file.empty() ? std::string("the shipped defaults") : run.limits_file},
                   {"version", std::string(TANAGER_VERSION)},
                   {"tool_version", run.tool_version},
                   {"start", run.start_utc},
                   {"end", run.end_utc},
                   {"measurements", std::to_string(run.measurements())},
                   {"failures", std::to_string(run.failures())},
                   {"phases", phases},
                   {"plots", plots},
                   {"diagnosis", run.diagnosis}};
    return mstch::render(REPORT_TEMPLATE, ctx);
}

// The files are written in the order given, and || skips the rest after a failure, so files
// written before it stay in the folder. The message names the folder, not the file that failed.
std::string write_results(const accept_run &run)
{
    const std::string &d = run.out_dir;
    if (!write_text(d + "/record.json", record_json(run).dump(2) + "\n") ||
        !write_text(d + "/junit.xml", junit_xml(run)) || !write_text(d + "/report.html", report_html(run)))
        return d + ": the results cannot be written";
    return "";
}
