/*
 * Turns a program name and its arguments into a run on the card's own state file, choosing by name
 * how the program reaches it. Each run goes through card::run, which takes the environment and
 * preload setting from card::opt and adds the bus variables for tanager-pci. ok and counter build
 * on it and report trouble as non-fatal test failures, so the calling test goes on. The target
 * checks look for built files in bin_dir, and runnable picks the check that fits a program.
 */
#include "card_fixture.h"

#include <gtest/gtest.h>

#include <sstream>

namespace cli {

namespace {

bool uses_standin(const std::string &program)
{
    return program == "tanager-lb" || program == "tanager-drv";
}

std::string joined(const std::vector<std::string> &args)
{
    std::string s;
    for (const std::string &a : args)
        s += (s.empty() ? "" : " ") + a;
    return s;
}

bool has_file(const target &t, const std::string &file, const char *what)
{
    if (file_exists(t.bin_dir + "/" + file))
        return true;
    ADD_FAILURE() << what << " is not built for " << t.name;
    return false;
}

}  // namespace

options card::opt(const std::string &program) const
{
    options o;
    o.env = {{"TANAGER_SIM_STATE", state_file()}};
    if (uses_standin(program)) {
        o.preload_driver = true;
        if (!fail.empty())
            o.env.push_back({"TANAGER_SIMDRV_FAIL", fail});
    }
    return o;
}

result card::run(const std::string &program, const std::vector<std::string> &args) const
{
    if (program == "tanager-pci") {
        // inside the mocked PCI bus that tanager-simrun sets up
        std::vector<std::string> argv = {t.bin_dir + "/tanager-simrun", program};
        argv.insert(argv.end(), args.begin(), args.end());
        options o = opt(program);
        if (!pci_fail.empty())
            o.env.push_back({"TANAGER_SIMPCI_FAIL", pci_fail});
        if (!pci_trace.empty())
            o.env.push_back({"TANAGER_SIMPCI_TRACE", pci_trace});
        return run_host(argv, o);
    }
    // The cli:: prefix is needed: plain run would name this member and hide the free function.
    return cli::run(t, program, args, opt(program));
}

std::string card::ok(const std::vector<std::string> &args, const std::string &program) const
{
    result r = run(program, args);
    EXPECT_EQ(r.status, 0) << program << " " << joined(args) << ": " << r.err;
    return r.out;
}

unsigned card::counter(const std::string &name) const
{
    std::istringstream in(run("tanager-simctl", {"show", "counters"}).out);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(name + " = ", 0) == 0)
            return static_cast<unsigned>(std::stoul(line.substr(name.size() + 3)));
    ADD_FAILURE() << "no counter " << name << " in:\n" << in.str();
    return 0;
}

void expect_output(const result &r, const std::string &out, const std::string &err, int status,
                   std::source_location at)
{
    testing::ScopedTrace trace(at.file_name(), static_cast<int>(at.line()), "");
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(r.status, status);
}

bool has_standin(const target &t) { return has_file(t, "libtanager-simdrv.so", "the driver stand-in"); }
bool has_simctl(const target &t) { return has_file(t, "tanager-simctl", "tanager-simctl"); }

bool has_bar0_trap(const target &t)
{
    // Emulated targets return before has_file, so they are skipped without a test failure.
    return !t.emulated && has_file(t, "libtanager-simpci.so", "the BAR0 trap library");
}

bool runnable(const target &t, const std::string &program)
{
    if (program == "tanager-pci")
        return has_bar0_trap(t);
    return program == "tanager-sim" || has_standin(t);
}

}  // namespace cli
