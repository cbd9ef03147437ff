// Faults of the SPI/SDIO controllers and of the chips, set with
// tanager-simctl and met by the real tool on the simulated card, native and
// PowerPC; and the chips' register files as the control program shows them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "card_fixture.h"
#include "cli.h"

namespace {

TEST(ChipFaults, DeadChipReadsItsLineLevelUntilCleared)
{
    for (const cli::target &t : cli::carrier_targets()) {
        SCOPED_TRACE(t.name);
        // has_simctl has already recorded a test failure when it returns false, so skipping the
        // target does not hide the absent program.
        if (!cli::has_simctl(t))
            continue;
        cli::card c(t);
        const struct {
            const char *fault;
            const char *value;
        } rows[] = {
            {"ones",  "0xFF"},
            {"zeros", "0x0"},
            {"clear", "0x6"},
        };
        // The rows share one card and run in order. Each fault replaces the one before it, and the
        // last row must bring back the real value 0x6.
        for (const auto &row : rows) {
            EXPECT_EQ(c.simctl({"fault", "chip", "lmk", row.fault}), "");
            cli::expect_output(c.sim({"rd", "l", "0x3"}),
                               std::string("Read value = ") + row.value + " @ register address 0x3 from device l\n");
        }
        // A dead HMC835 pair takes no write and answers nothing.
        EXPECT_EQ(c.simctl({"fault", "chip", "hmc", "zeros"}), "");
        // The tool prints its usual line although the pair drops the write, so only the read after
        // the clear can show what became of 0x190.
        cli::expect_output(c.sim({"wd", "h", "3", "0x190"}), "Wrote 0x190 @ 0x3 to device h\n");
        cli::expect_output(c.sim({"rd", "h", "3"}), "Read value = 0x0 @ register address 0x3 from device h\n");
        EXPECT_EQ(c.simctl({"fault", "chip", "hmc", "clear"}), "");
        // 0x19, not 0x190: the write made during the fault was not kept for later.
        cli::expect_output(c.sim({"rd", "h", "3"}), "Read value = 0x19 @ register address 0x3 from device h\n");
    }
}

TEST(ChipFaults, ControllerFaultsGiveTheToolsMessages)
{
    for (const cli::target &t : cli::carrier_targets()) {
        SCOPED_TRACE(t.name);
        if (!cli::has_simctl(t))
            continue;
        cli::card c(t);
        // The control word reads back wrong: reported before each transfer,
        // which still goes through (the HMC835 read writes register 0 first).
        EXPECT_EQ(c.simctl({"fault", "spi", "hmc", "ctrl-mismatch"}), "");
        // Expected twice below, because one HMC835 read makes two transfers: the register number
        // written to register 0, then the read itself. The value still arrives and the exit status
        // stays 0.
        const std::string init_fail = "Failed to initialize HMC835 for ADC SDIO control register.\n";
        cli::expect_output(c.sim({"rd", "h", "0"}), "Read value = 0xC7701A @ register address 0x0 from device h\n",
                           init_fail + init_fail);
        // A controller that never finishes: the write times out.
        EXPECT_EQ(c.simctl({"fault", "spi", "adc0", "never-done"}), "");
        // The HMC835 fault is still set here, yet only the ADC's message is expected: a fault
        // belongs to one controller.
        cli::expect_output(c.sim({"wd", "a0", "0xa", "5"}), "Wrote 0x5 @ 0xA to device a0\n",
                           "Time out in waiting AD9234_0 SDIO write to finish.\n");
        EXPECT_EQ(c.simctl({"fault", "spi", "adc0", "clear"}), "");
        // 0x0 rather than 0x5 shows that the timed-out write left nothing in the register. The
        // default empty error text also checks that the message is gone.
        cli::expect_output(c.sim({"rd", "a0", "0xa"}), "Read value = 0x0 @ register address 0xA from device a0\n");
    }
}

TEST(ChipFaults, ControlProgramArgumentsAndRegisterFiles)
{
    const cli::target &t = cli::native();
    if (!cli::has_simctl(t))
        return;
    cli::card c(t);
    const struct {
        std::vector<std::string> args;
        const char              *usage;
    } bad[] = {
        {{"fault", "spi", "lmk"},               "fault spi <lmk|hmc|adc0|adc1> never-done|ctrl-mismatch|clear"},
        {{"fault", "spi", "dac", "clear"},      "fault spi <lmk|hmc|adc0|adc1> never-done|ctrl-mismatch|clear"},
        {{"fault", "chip", "adc1", "twos"},     "fault chip <lmk|hmc|adc0|adc1> ones|zeros|clear"},
    };
    // One row lacks the fault word, one names an unknown chip and one an unknown fault. They go
    // through run, because simctl would report their exit status 2 as a test failure.
    for (const auto &b : bad) {
        cli::result r = c.run("tanager-simctl", b.args);
        EXPECT_EQ(r.status, 2) << b.usage;
        EXPECT_EQ(r.err, std::string("usage: tanager-simctl ") + b.usage + "\n");
    }
    cli::result extra = c.run("tanager-simctl", {"show", "lmk", "x"});
    EXPECT_EQ(extra.status, 2);
    // Only the start of the usage text is compared, so what follows "show lmk" may change without
    // breaking this test.
    EXPECT_EQ(extra.err.rfind("usage: tanager-simctl show lmk", 0), 0u) << extra.err;
    // The register files show what a chip holds, written through the tool.
    cli::expect_output(c.sim({"wd", "l", "0x147", "0x1a"}), "Wrote 0x1A @ 0x147 to device l\n");
    cli::expect_output(c.sim({"wd", "h", "7", "0x300844"}), "Wrote 0x300844 @ 0x7 to device h\n");
    cli::result lmk = c.run("tanager-simctl", {"show", "lmk"});
    EXPECT_EQ(lmk.status, 0);
    EXPECT_NE(lmk.out.find("0x003  0x06  ID_DEVICE_TYPE\n"), std::string::npos) << lmk.out;
    // This row holds the 0x1A written above through tanager-sim, so both programs must work on the
    // same card state.
    EXPECT_NE(lmk.out.find("0x147  0x1A  CLKin_SEL_POL, CLKin_SEL_MODE, CLKinX_OUT_MUX\n"),
              std::string::npos);
    cli::result hmc = c.run("tanager-simctl", {"show", "hmc"});
    // The single write to device h has to appear in both value columns, one for each chip of the
    // pair.
    EXPECT_NE(hmc.out.find("0x07  0x300844  0x300844  Lock detect\n"), std::string::npos) << hmc.out;
    cli::expect_output(c.sim({"wd", "a1", "0x8", "2"}), "Wrote 0x2 @ 0x8 to device a1\n");
    // Must follow the write of 2 to register 0x8, which steers this one to column B. The dump then
    // shows B 0x04 while A keeps 0x00.
    cli::expect_output(c.sim({"wd", "a1", "0x550", "4"}), "Wrote 0x4 @ 0x550 to device a1\n");
    cli::result adc = c.run("tanager-simctl", {"show", "adc1"});
    EXPECT_NE(adc.out.find("0x550  A 0x00  B 0x04  ADC test modes\n"), std::string::npos) << adc.out;
    // This register has a single value, without the A and B columns of 0x550.
    EXPECT_NE(adc.out.find("0x004  0xCE            Chip ID low\n"), std::string::npos);
}

}  // namespace
