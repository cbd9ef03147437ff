// tanager-sim on the simulated card: the usage text carries the FPGA version
// of the card, and a write is read back by the next run.

#include <gtest/gtest.h>

#include "card_fixture.h"
#include "cli.h"

namespace {

TEST(SimSmoke, UsageWriteRead)
{
    for (const cli::target &t : cli::carrier_targets()) {
        SCOPED_TRACE(t.name);
        cli::card c(t);

        cli::expect_output(c.sim({}), "", cli::usage_text(0x12), 1);

        cli::result w = c.sim({"w", "0x5ff4", "0xcafe"});
        EXPECT_EQ(w.out, "Writing 0x0000CAFE @ 0x5FF4\n");
        EXPECT_EQ(w.status, 0);
        cli::expect_output(c.sim({"r", "0x5ff4"}), "Read value = 0x0000CAFE @ register address 0x5FF4\n");
    }
}

}  // namespace
