// The card's virtual clock through the real programs: a bring-up is the same
// in every run, access for access and request for request.

#include <gtest/gtest.h>

#include <string>

#include "card_fixture.h"
#include "cli.h"

namespace {

const char *const programs[] = {"tanager-sim", "tanager-drv", "tanager-lb", "tanager-pci"};

struct run_record {
    std::string out, show, counters, trace;
};

run_record bring_up(const cli::target &t, const std::string &program)
{
    cli::card c(t);
    c.simctl({"bench", "clock", "virtual"});
    cli::result r;
    if (program == "tanager-pci") {
        // its BAR0 accesses and, through the BAR0 trap, its sleeps
        c.pci_trace = c.dir.file("trace");
        r = c.run(program, {"i", "b0"});
    } else {
        cli::options o = c.opt(program);
        o.env.push_back({"TANAGER_SIMDRV_TRACE", c.dir.file("trace")});
        r = cli::run(t, program, {"i", "b0"}, o);
    }
    EXPECT_EQ(r.status, 0) << r.err;
    return run_record{r.out, c.simctl({"show"}), c.simctl({"show", "counters"}),
                      cli::file_exists(c.dir.file("trace")) ? cli::read_file(c.dir.file("trace")) : ""};
}

TEST(VirtualClock, BringUpIsTheSameInEveryRun)
{
    cli::for_each_program(programs, [](const cli::target &t, const char *program) {
        run_record a = bring_up(t, program);
        run_record b = bring_up(t, program);
        EXPECT_NE(a.out.find("core 1 links ... linked."), std::string::npos) << a.out;
        EXPECT_EQ(a.out, b.out);
        EXPECT_EQ(a.show, b.show);          // every register and the access counts
        EXPECT_EQ(a.counters, b.counters);  // lock and link polls
        EXPECT_EQ(a.trace, b.trace);        // every driver request and its record
    });
}

}  // namespace
