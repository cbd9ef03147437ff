// Board bring-up on a mocked bus: option rules, the strap read, the SYSREF
// sequence, the JESD204 set-up and every polling path.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mock_bus.h"
#include "tanager.h"

namespace {

using mock_bus::D;
using mock_bus::W;
using mock_bus::event;

// A card behind the mocked bus: SPI transfers finish at once, the LMK04828
// answers its lock readbacks, the HMC835 lock and the link status come from
// the test.
struct fake_card {
    // Returned for reads of 0x5000. The handlers look at these fields at the time of the access,
    // so a test sets them after building the card and before running a command.
    uint32_t strap       = 0;
    bool     pll1_ld     = true;
    bool     pll2_ld     = true;
    bool     hmc_ld      = true;
    int      link_after[2] = {1, 1};  // the try at which a core links; 0 = never
    // Counts the link status reads per core, which lets a test check the number of tries.
    int      status_reads[2] = {0, 0};
    // The last word sent through 0x1068. It tells the read handler which readback a following read
    // of 0x106C belongs to.
    uint32_t last_lmk_tx = 0;

    // Resets the bus before installing the handlers, so that they start from an empty log. The
    // handlers capture this, so a card must not be copied or moved while they are in place. A
    // second card takes over the bus from the first.
    fake_card()
    {
        mock_bus::reset();
        // External mode writes another table, so the shared device goes back to the on-board one
        // here and in the destructor.
        dev_lmk.init_regs = lmk04828_regs;
        mock_bus::on_write = [this](uint32_t off, uint32_t v) {
            if (off == 0x1068)
                last_lmk_tx = v;
            return true;
        };
        mock_bus::on_read = [this](uint32_t off, uint32_t *v) {
            // Matches offset 0x064 in any 4 KB block, such as 0x1064 or 0x2064, so one branch
            // finishes the transfers of several SPI cores at the first poll.
            if ((off & 0xFFF) == 0x064)
                *v = 1;
            else if (off == 0x106C)
                *v = (last_lmk_tx == 0x81820000 && pll1_ld) || (last_lmk_tx == 0x81830000 && pll2_ld) ? 0x02 : 0;
            else if (off == 0x5000)
                *v = strap;
            else if (off == 0x5050)
                *v = hmc_ld ? 1 : 0;
            else if (off == 0x6038 || off == 0x7038) {
                int c = off == 0x6038 ? 0 : 1;
                // Counted before the comparison: with link_after = 4 the reads 1 to 3 return 0,
                // and the fourth and later ones return 1.
                ++status_reads[c];
                *v = link_after[c] != 0 && status_reads[c] >= link_after[c] ? 1 : 0;
            }
            return true;
        };
    }
    // The handlers point into this object, so they must be gone before it is.
    ~fake_card()
    {
        mock_bus::reset();
        dev_lmk.init_regs = lmk04828_regs;
    }
};

// Runs cmd_init and returns its standard output; the result is stored when a pointer is given. No
// null follows the arguments, so the command has to go by the count.
std::string run_init(std::vector<std::string> opts, int *result = nullptr)
{
    std::vector<char *> argv;
    for (std::string &o : opts)
        argv.push_back(o.data());
    testing::internal::CaptureStdout();
    int r = cmd_init(static_cast<int>(argv.size()), argv.data());
    if (result != nullptr)
        *result = r;
    return testing::internal::GetCapturedStdout();
}

// Compares whole events. A read therefore counts just when its value matches too, which tells a
// locked read of 0x5050 from an unlocked one.
int count(const std::vector<event> &log, const event &e)
{
    int n = 0;
    for (const event &x : log)
        n += x == e;
    return n;
}

// Index of the first event equal to e at or after from, or -1.
int find(const std::vector<event> &log, const event &e, size_t from = 0)
{
    for (size_t i = from; i < log.size(); ++i)
        if (log[i] == e)
            return static_cast<int>(i);
    return -1;
}

// One of these marks one run of the SYSREF sequence, so counting them counts the runs.
const event SYNC_PULSE = W(0x504C, 1);
// LMK04828 words hold the register address in the upper half, with the top bit set for a read:
// 0x8182 reads 0x182. A write has the data in the next byte, as in 0x0140F100, which puts 0xF1 in
// 0x140.
const event LMK_RD_182 = W(0x1068, 0x81820000);
const event LMK_RD_183 = W(0x1068, 0x81830000);

TEST(InitSequence, WrongOptionsTouchNothing)
{
    // The option must match as a whole, and two are refused even if each would be valid alone. The
    // empty log shows that this is decided before the strap is read.
    for (std::vector<std::string> opts : std::vector<std::vector<std::string>>{
             {"b2"}, {"B"}, {"b0", "b1"}, {"b01"}, {"B2"}, {""}, {"b"}}) {
        fake_card card;
        int r = 0;
        EXPECT_EQ(run_init(opts, &r), "");
        EXPECT_EQ(r, 1);
        EXPECT_TRUE(mock_bus::log.empty());
    }
}

TEST(InitSequence, ModeFromOptionOrStrap)
{
    struct mode_case {
        std::vector<std::string> opts;
        uint32_t strap;
        bool     external;
        bool     reads_strap;
    };
    // Options are paired with the opposite strap value, so following the strap would fail. Without
    // an option bit 0 decides: 0x3 and 0x1 select external, 0x2 and 0x0 on-board.
    const mode_case cases[] = {
        {{"b0"}, 1, false, false}, {{"B0"}, 1, false, false}, {{"b1"}, 0, true, false},
        {{"B1"}, 0, true, false},  {{}, 0x3, true, true},     {{}, 0x1, true, true},
        {{}, 0x2, false, true},    {{}, 0x0, false, true},
    };
    for (const mode_case &c : cases) {
        SCOPED_TRACE(testing::Message() << "strap " << c.strap << " opts " << c.opts.size());
        fake_card card;
        card.strap = c.strap;
        int r = 1;
        std::string out = run_init(c.opts, &r);
        EXPECT_EQ(r, 0);
        const auto &log = mock_bus::log;
        // the strap is read first, before anything is written
        EXPECT_EQ(!log.empty() && log[0] == mock_bus::R(0x5000, c.strap), c.reads_strap);
        // The GPIO register at 0x004 is VCXO_EN, so the on-board oscillator is enabled exactly
        // when the external clock is not used.
        EXPECT_EQ(count(log, W(0x5004, c.external ? 0 : 1)), 1);
        // rfind with position 0 can match at the start alone, so this tests how the output begins.
        EXPECT_EQ(out.rfind(c.external ? "Initializing the board with external direct ADC sampling clock\n"
                                       : "Initializing the board with on-board ADC sampling clock\n", 0), 0u);
    }
}

TEST(InitSequence, ExternalModeLeavesTheHmc835Alone)
{
    fake_card card;
    std::string out = run_init({"b1"});
    const auto &log = mock_bus::log;
    // The block at 0x2000 must see no write at all; the chip enable at 0x5054 belongs to the GPIO
    // block and is checked separately below.
    for (const event &e : log)
        EXPECT_FALSE(e.kind == event::write && (e.offset & 0xF000) == 0x2000) << std::hex << e.offset;
    EXPECT_EQ(count(log, W(0x5054, 0)), 1);
    EXPECT_EQ(count(log, W(0x5054, 1)), 0);
    EXPECT_EQ(count(log, LMK_RD_182), 0);  // no lock test
    EXPECT_EQ(count(log, W(0x1068, 0x0140F100)), 1);  // the distribution-only table: PLLs off
    EXPECT_EQ(count(log, W(0x1068, 0x01400100)), 0);
    EXPECT_EQ(out.find("LMK04828 is locked"), std::string::npos);
    EXPECT_EQ(out.find("HMC"), std::string::npos);
    // Initialisation uses init_regs and dumps use regs, so switching the table for external mode
    // must leave regs alone.
    EXPECT_EQ(dev_lmk.regs, lmk04828_regs);  // dumps keep the on-board table
}

TEST(InitSequence, SysrefSequenceAndJesdSetup)
{
    fake_card card;
    mock_bus::log.clear();
    sync_clk_gen(0, nullptr);
    std::vector<event> seq;
    // Keeps the LMK04828 writes, the SYNC line and the delays. The reads that poll the SPI core
    // are dropped.
    for (const event &e : mock_bus::log)
        if ((e.kind == event::write && (e.offset == 0x1068 || e.offset == 0x504C)) || e.kind == event::delay)
            seq.push_back(e);
    // each LMK04828 write polls once with its 10 us sleep
    const std::vector<event> expected = {
        W(0x1068, 0x01390000), D(10), W(0x1068, 0x01431100), D(10), W(0x1068, 0x01440000), D(10),
        W(0x504C, 1),          D(10), W(0x504C, 0),          D(10),
        W(0x1068, 0x01449F00), D(10), W(0x1068, 0x01431000), D(10), W(0x1068, 0x01390300), D(10),
    };
    EXPECT_EQ(seq, expected);

    // Building the second card clears the log, so the writes collected below come from the full
    // bring-up alone.
    fake_card card2;
    run_init({"b0"});
    std::vector<event> jesd;
    for (const event &e : mock_bus::writes())
        if (e.offset >= 0x6000 && e.offset < 0x8000)
            jesd.push_back(e);
    const uint32_t regs[11][2] = {{0x004, 0x1},  {0x008, 0x1},  {0x00C, 0x1}, {0x010, 0x10000},
                                  {0x018, 0x0},  {0x020, 0x0},  {0x024, 0x1F}, {0x028, 0xF},
                                  {0x02C, 0x1},  {0x030, 0x0},  {0x034, 0x101}};
    std::vector<event> want;
    // Each register goes to core 0 and then core 1 before the next one, so both cores are
    // configured in step and not one after the other.
    for (const auto &r : regs) {
        want.push_back(W(0x6000 + r[0], r[1]));
        want.push_back(W(0x7000 + r[0], r[1]));
    }
    EXPECT_EQ(jesd, want);
}

TEST(InitSequence, LockedAtTheFirstTry)
{
    fake_card card;
    run_init({"b0"});
    const auto &log = mock_bus::log;
    int last_init = find(log, W(0x1068, 0x01830000));  // the LMK04828 table's last write
    int hmc_ce    = find(log, W(0x5054, 0));
    // find returns -1 for a missing event, which must stop the test before the value is used as an
    // iterator offset.
    ASSERT_GE(last_init, 0);
    ASSERT_GT(hmc_ce, last_init);
    // Everything strictly between the last table write and the first HMC835 step, which is where
    // the lock test runs.
    std::vector<event> between(log.begin() + last_init + 1, log.begin() + hmc_ce);
    std::vector<event> sleeps;
    for (const event &e : between)
        if (e.kind == event::delay)
            sleeps.push_back(e);
    EXPECT_EQ(sleeps.front(), D(10));  // the last table write's poll
    EXPECT_EQ(sleeps[1], D(500));      // one try
    EXPECT_EQ(count(between, D(500)), 1);
    EXPECT_EQ(count(between, LMK_RD_182), 1);
    EXPECT_EQ(count(between, LMK_RD_183), 1);
    EXPECT_EQ(count(log, SYNC_PULSE), 1);  // both cores linked at once: no extra sequence
    EXPECT_EQ(card.status_reads[0], 1);
    EXPECT_EQ(card.status_reads[1], 1);
}

TEST(InitSequence, PollingFailuresGoOn)
{
    struct poll_case {
        const char *what;
        bool pll1, pll2, hmc;
        int  link0, link1;
        const char *lmk_line, *hmc_line, *core0_line, *core1_line;
        int  tries182, sync_pulses, reads0, reads1;
    };
    // A failed link try repeats the SYSREF sequence, on top of the one run that is always there.
    // Core 0 never linking gives 1 + 50 = 51 pulses, core 1 linking at its fourth try gives 1 + 3
    // = 4, and neither linking gives 1 + 50 + 50 = 101.
    const poll_case cases[] = {
        {"only PLL1 reports lock", true, false, true, 1, 1, "not locked after 50 ms!!!", "locked.",
         "linked.", "linked.", 50, 1, 1, 1},
        {"only PLL2 reports lock", false, true, true, 1, 1, "not locked after 50 ms!!!", "locked.",
         "linked.", "linked.", 50, 1, 1, 1},
        {"HMC835 never locks", true, true, false, 1, 1, "locked.", "not locked after 50 ms!!!",
         "linked.", "linked.", 1, 1, 1, 1},
        {"core 0 never links", true, true, true, 0, 1, "locked.", "locked.",
         "link not established after 50ms!!!", "linked.", 1, 51, 50, 1},
        {"core 1 links at its 4th try", true, true, true, 1, 4, "locked.", "locked.", "linked.",
         "linked.", 1, 4, 1, 4},
        {"neither core links", true, true, true, 0, 0, "locked.", "locked.",
         "link not established after 50ms!!!", "link not established after 50ms!!!", 1, 101, 50, 50},
    };
    for (const poll_case &c : cases) {
        SCOPED_TRACE(c.what);
        fake_card card;
        card.pll1_ld = c.pll1;
        card.pll2_ld = c.pll2;
        card.hmc_ld  = c.hmc;
        card.link_after[0] = c.link0;
        card.link_after[1] = c.link1;
        int r = 1;
        std::string out = run_init({"b0"}, &r);
        // A failed poll is printed but neither stops the bring-up nor changes the result.
        EXPECT_EQ(r, 0);
        std::string want = std::string("Initializing the board with on-board ADC sampling clock\n"
                                       "Initializing LMK04828\n"
                                       "Checking if the LMK04828 is locked ... ") + c.lmk_line + "\n" +
                           "Initializing two HMC835LP6GE chips\n"
                           "Checking if HMC is locked ... " + c.hmc_line + "\n" +
                           "Initializing AD9234 ADCs\n"
                           "Delay 300ms\n"
                           "Initializing JESD204 Core\n"
                           "Enabling JESD204 clocks\n"
                           "Checking JESD204 core 0 links ... " + c.core0_line + "\n" +
                           "Checking JESD204 core 1 links ... " + c.core1_line + "\n";
        // Comparing the whole output also fixes the order of the steps and shows that later ones
        // still run after a failure.
        EXPECT_EQ(out, want);
        EXPECT_EQ(count(mock_bus::log, LMK_RD_182), c.tries182);
        EXPECT_EQ(count(mock_bus::log, SYNC_PULSE), c.sync_pulses);
        EXPECT_EQ(card.status_reads[0], c.reads0);
        EXPECT_EQ(card.status_reads[1], c.reads1);
        // A lock ends the polling at the first read, with value 1; otherwise 50 reads return 0.
        EXPECT_EQ(count(mock_bus::log, mock_bus::R(0x5050, c.hmc ? 1u : 0u)), c.hmc ? 1 : 50);
    }
}

TEST(InitSequence, FailedReadsCountAsFailedTries)
{
    fake_card card;
    // Copied first because the next line replaces the handler. The new one keeps the copy by value
    // and passes on what it does not fail itself, core 1's status included.
    auto answer = mock_bus::on_read;
    mock_bus::on_read = [answer](uint32_t off, uint32_t *v) {
        // Failing reads also deliver all ones, which would look like a set strap, a lock and a
        // link. On-board mode and the two failure lines below show that the value is ignored once
        // the read fails.
        if (off == 0x5000 || off == 0x5050 || off == 0x6038) {
            *v = 0xFFFFFFFF;
            return false;  // the driver request fails
        }
        return answer(off, v);
    };
    std::string out = run_init({});
    EXPECT_EQ(out.rfind("Initializing the board with on-board ADC sampling clock\n", 0), 0u);
    EXPECT_NE(out.find("Checking if HMC is locked ... not locked after 50 ms!!!\n"), std::string::npos);
    EXPECT_NE(out.find("core 0 links ... link not established after 50ms!!!\n"), std::string::npos);
}

}  // namespace
