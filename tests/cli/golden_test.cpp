// Goldens: each golden/<name>.cmd lists program runs on a fresh card (one
// "program args..." per line, "# status N" for the last run's exit status,
// other "#" lines are comments); the last run's standard output and error
// must equal golden/<name>.out and golden/<name>.err (absent: empty), on
// every carrier target. TANAGER_UPDATE_GOLDENS=1 rewrites them from the
// native programs.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "card_fixture.h"
#include "cli.h"

namespace {

const std::string GOLDEN_DIR = std::string(TANAGER_SOURCE_DIR) + "/tests/cli/golden/";

struct golden_case {
    std::vector<std::vector<std::string>> runs;
    int status = 0;
};

golden_case load(const std::string &name)
{
    golden_case g;
    std::istringstream in(cli::read_file(GOLDEN_DIR + name + ".cmd"));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("# status ", 0) == 0) {
            g.status = std::atoi(line.c_str() + 9);
            continue;
        }
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::vector<std::string> run;
        for (std::string w; words >> w;)
            run.push_back(w);
        g.runs.push_back(run);
    }
    return g;
}

void check(const std::string &name)
{
    golden_case g = load(name);
    ASSERT_FALSE(g.runs.empty()) << name;
    bool update = std::getenv("TANAGER_UPDATE_GOLDENS") != nullptr;
    for (const cli::target &t : cli::carrier_targets()) {
        SCOPED_TRACE(t.name + " " + name);
        if (update && t.emulated)
            continue;
        cli::card c(t);
        cli::result last;
        for (const auto &run : g.runs) {
            std::vector<std::string> args(run.begin() + 1, run.end());
            last = c.run(run[0], args);
        }
        if (update) {
            cli::write_file(GOLDEN_DIR + name + ".out", last.out);
            if (!last.err.empty())
                cli::write_file(GOLDEN_DIR + name + ".err", last.err);
        }
        std::string err = cli::file_exists(GOLDEN_DIR + name + ".err") ? cli::read_file(GOLDEN_DIR + name + ".err") : "";
        cli::expect_output(last, cli::read_file(GOLDEN_DIR + name + ".out"), err, g.status);
    }
}

TEST(Golden, DumpAll) { check("d_all"); }
TEST(Golden, Usage) { check("usage"); }
TEST(Golden, SimctlStatus) { check("simctl_status"); }
TEST(Golden, SimctlStatusExternalClock) { check("simctl_status_b1"); }
TEST(Golden, SimctlStatusLmkInReset) { check("simctl_status_lmk_reset"); }
TEST(Golden, SimctlHelp) { check("simctl_help"); }

}  // namespace
