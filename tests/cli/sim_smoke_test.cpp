// tanager-sim on the simulated card: the usage text carries the FPGA version
// of the card, and a write is read back by the next run.

#include <gtest/gtest.h>

#include "cli.h"

namespace {

TEST(SimSmoke, UsageWriteRead)
{
    for (const cli::target &t : cli::carrier_targets()) {
        SCOPED_TRACE(t.name);
        cli::temp_dir dir;
        cli::options opt;
        opt.env = {{"TANAGER_SIM_STATE", dir.file("card")}};

        cli::result usage = cli::run(t, "tanager-sim", {}, opt);
        EXPECT_EQ(usage.out, "");
        EXPECT_EQ(usage.err, cli::usage_text(0x12));
        EXPECT_EQ(usage.status, 1);

        cli::result w = cli::run(t, "tanager-sim", {"w", "0x5ff4", "0xcafe"}, opt);
        EXPECT_EQ(w.out, "Writing 0x0000CAFE @ 0x5FF4\n");
        EXPECT_EQ(w.status, 0);
        cli::result r = cli::run(t, "tanager-sim", {"r", "0x5ff4"}, opt);
        EXPECT_EQ(r.out, "Read value = 0x0000CAFE @ register address 0x5FF4\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

}  // namespace
