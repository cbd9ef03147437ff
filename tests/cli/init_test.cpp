// Board bring-up through the real command line on the simulated card: the
// options, both clock modes byte for byte and the strap read on every
// carrier program (tanager-sim attached, tanager-lb and tanager-drv through
// the driver stand-in), every polling path under the card's scenarios, the
// card's state after a run, and capture afterwards.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "card_fixture.h"
#include "cli.h"
#include "init_texts.h"

namespace {

using init_text::EXTERNAL_OK;
using init_text::ON_BOARD_OK;

constexpr const char *PROGRAMS[] = {"tanager-sim", "tanager-lb", "tanager-drv"};

// One simulated card for one test, on one target, and what the tests read of it.
struct card : cli::card {
    using cli::card::card;

    uint32_t fpga(const char *addr) const
    {
        cli::result r = sim({"r", addr});
        unsigned v = 0, a = 0;
        EXPECT_EQ(std::sscanf(r.out.c_str(), "Read value = 0x%X @ register address 0x%X", &v, &a), 2) << r.out;
        return v;
    }
    // One line "name = value" of tanager-simctl show counters.
    unsigned counter(const std::string &name) const
    {
        std::istringstream in(run("tanager-simctl", {"show", "counters"}).out);
        std::string line;
        while (std::getline(in, line))
            if (line.rfind(name + " = ", 0) == 0)
                return static_cast<unsigned>(std::stoul(line.substr(name.size() + 3)));
        ADD_FAILURE() << "no counter " << name << " in:\n" << in.str();
        return 0;
    }
};

TEST(Init, BothModesByteForByte)
{
    const std::vector<std::pair<std::vector<std::string>, const std::string *>> runs = {
        {{"i", "b0"}, &ON_BOARD_OK}, {{"i", "B1"}, &EXTERNAL_OK},
        {{"i", "B0"}, &ON_BOARD_OK}, {{"i", "b1"}, &EXTERNAL_OK},
    };
    cli::for_each_program(PROGRAMS, [&](const cli::target &t, const char *program) {
        card c(t);
        for (const auto &[args, out] : runs) {
            SCOPED_TRACE(args[1]);
            cli::expect_output(c.run(program, args), *out);
        }
    });
}

TEST(Init, StrapSelectsTheModeWithoutOption)
{
    cli::for_each_program(PROGRAMS, [&](const cli::target &t, const char *program) {
        card c(t);
        cli::expect_output(c.run(program, {"i"}), ON_BOARD_OK);  // strap 0
        c.simctl({"bench", "strap", "1"});
        cli::expect_output(c.run(program, {"i"}), EXTERNAL_OK);
        c.simctl({"bench", "strap", "0"});
        cli::expect_output(c.run(program, {"i"}), ON_BOARD_OK);
    });
}

TEST(Init, WrongOptionsPrintUsageAndWriteNothing)
{
    const std::vector<std::vector<std::string>> wrong = {{"i", "b2"}, {"i", "B"}, {"i", "b0", "b1"}};
    cli::for_each_program(PROGRAMS, [&](const cli::target &t, const char *program) {
        card c(t);
        for (const std::vector<std::string> &args : wrong)
            cli::expect_output(c.run(program, args), "", cli::usage_text(0x12), 1);
        // the card is as powered on: nothing of the sequence was written
        EXPECT_EQ(c.fpga("0x5004"), 0u);  // VCXO_EN
        EXPECT_EQ(c.fpga("0x5070"), 7u);  // JESD204_RESET
        EXPECT_EQ(c.fpga("0x5054"), 1u);  // HMC835_CE
    });
}

TEST(Init, CardStateAfterACompleteRun)
{
    struct reg {
        const char *addr;
        uint32_t    on_board, external;
    };
    const reg gpio[] = {
        {"0x5004", 1, 0},  // VCXO_EN
        {"0x5014", 0, 0},  // USER_LED
        {"0x5020", 0, 0},  // ADC power-down lines
        {"0x5040", 0, 0},  // LMK04828_RST
        {"0x504C", 0, 0},  // LMK04828_SYNC_CTRL
        {"0x5054", 1, 0},  // HMC835_CE
        {"0x5070", 0, 0},  // JESD204_RESET
    };
    for (const cli::target &t : cli::carrier_targets()) {
        SCOPED_TRACE(t.name);
        for (const char *mode : {"b0", "b1"}) {
            SCOPED_TRACE(mode);
            card c(t);
            ASSERT_EQ(c.sim({"i", mode}).status, 0);
            bool ext = mode[1] == '1';
            for (const reg &g : gpio)
                EXPECT_EQ(c.fpga(g.addr), ext ? g.external : g.on_board) << g.addr;
            const std::pair<const char *, const char *> lmk[] = {
                {"0x139", "Read value = 0x3 @ register address 0x139 from device l\n"},
                {"0x143", "Read value = 0x10 @ register address 0x143 from device l\n"},
                {"0x144", "Read value = 0x9F @ register address 0x144 from device l\n"},
            };
            for (const auto &[addr, line] : lmk)
                EXPECT_EQ(c.sim({"rd", "l", addr}).out, line);
        }
    }
}

TEST(Init, PollingPaths)
{
    struct poll_case {
        const char *what;
        std::vector<std::vector<std::string>> scenario;  // tanager-simctl commands
        std::string out;
        unsigned reads_182, sync_pulses, reads_core0, reads_core1;
    };
    const poll_case cases[] = {
        // PLL2 locks after its VCO calibration and 8192 cycles of 50 MHz: the
        // second try finds both PLLs locked
        {"everything locks and links", {}, ON_BOARD_OK, 2, 1, 1, 1},
        {"only one lock bit", {{"scenario", "lmk-one-ld", "pll2"}},
         init_text::on_board("not locked after 50 ms!!!", "locked.", "linked.", "linked."), 50, 1, 1, 1},
        {"no 10 MHz reference", {{"scenario", "no-ref"}},
         init_text::on_board("not locked after 50 ms!!!", "locked.", "linked.", "linked."), 50, 1, 1, 1},
        {"HMC835 never locks", {{"scenario", "pll-never-lock", "hmc"}},
         init_text::on_board("locked.", "not locked after 50 ms!!!", "link not established after 50ms!!!",
                            "link not established after 50ms!!!"),
         2, 101, 50, 50},
        {"core 0 never links", {{"scenario", "link-never", "0"}},
         init_text::on_board("locked.", "locked.", "link not established after 50ms!!!", "linked."), 2, 51, 50, 1},
        {"core 1 needs 3 SYSREF re-runs", {{"scenario", "link-reruns", "1", "3"}}, ON_BOARD_OK, 2, 4, 1, 4},
    };
    for (const cli::target &t : cli::carrier_targets()) {
        SCOPED_TRACE(t.name);
        for (const poll_case &pc : cases) {
            SCOPED_TRACE(pc.what);
            card c(t);
            c.simctl({"bench", "clock", "virtual"});  // lock timing as the card's time sees it, run by run
            for (const auto &cmd : pc.scenario)
                c.simctl(cmd);
            cli::expect_output(c.sim({"i", "b0"}), pc.out);
            EXPECT_EQ(c.counter("reads_0x182"), pc.reads_182);
            EXPECT_EQ(c.counter("reads_0x183"), pc.reads_182);
            EXPECT_EQ(c.counter("sync_pulses"), pc.sync_pulses);
            EXPECT_EQ(c.counter("reads_core0_0x038"), pc.reads_core0);
            EXPECT_EQ(c.counter("reads_core1_0x038"), pc.reads_core1);
        }
    }
}

TEST(Init, ExternalModeWithoutItsClock)
{
    for (const cli::target &t : cli::carrier_targets()) {
        SCOPED_TRACE(t.name);
        card c(t);
        c.simctl({"scenario", "no-ext-clk"});
        cli::expect_output(c.sim({"i", "b1"}), init_text::external(init_text::NOT_LINKED, init_text::NOT_LINKED));
        EXPECT_EQ(c.counter("reads_0x182"), 0u);  // no lock test in this mode
        // the status view says why
        cli::result s = c.run("tanager-simctl", {"status"});
        EXPECT_NE(s.out.find("link 0        down: "), std::string::npos) << s.out;
    }
}

// Amplitude of the tone at freq_hz in a column sampled at fs_hz.
double tone_amplitude(const std::vector<double> &x, double freq_hz, double fs_hz)
{
    double re = 0, im = 0;
    for (size_t n = 0; n < x.size(); ++n) {
        double ph = 2 * M_PI * freq_hz * static_cast<double>(n) / fs_hz;
        re += x[n] * std::cos(ph);
        im -= x[n] * std::sin(ph);
    }
    return 2 * std::hypot(re, im) / static_cast<double>(x.size());
}

TEST(Init, CaptureNeedsTheLinks)
{
    const cli::target &t = cli::native();
    card c(t);
    // before bring-up no link runs: the FIFOs stay empty
    cli::result before = c.sim({"c", c.dir.file("none.txt")});
    EXPECT_EQ(before.out.rfind("ADC1 and ADC0 FIFOs are not full. FIFO status = 0x", 0), 0u) << before.out;
    EXPECT_FALSE(cli::file_exists(c.dir.file("none.txt")));

    // coherent tones: whole cycles in the 4096 rows at 1 GSPS
    const int    bins[4] = {41, 53, 67, 83};
    const double amp[4]  = {1500, 1200, 900, 600};
    double       freq[4];
    for (int ch = 0; ch < 4; ++ch) {
        freq[ch] = bins[ch] * 1.0e9 / 4096;
        char hz[32], codes[32];
        std::snprintf(hz, sizeof hz, "%.6f", freq[ch]);
        std::snprintf(codes, sizeof codes, "%g", amp[ch]);
        c.simctl({"input", std::to_string(ch), "freq", hz});
        c.simctl({"input", std::to_string(ch), "amp", codes});
    }
    for (const char *mode : {"b0", "b1"}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(c.sim({"i", mode}).status, 0);
        std::string path = c.dir.file(std::string("tone_") + mode + ".txt");
        cli::result r = c.sim({"c", path});
        ASSERT_EQ(r.status, 0);
        ASSERT_EQ(r.out, "start reading adc fifo \n>>> Recording to file '" + path + "'\n");
        std::istringstream in(cli::read_file(path));
        std::string line;
        std::getline(in, line);  // header
        std::vector<double> col[4];
        while (std::getline(in, line)) {
            std::istringstream row(line);
            for (auto &v : col) {
                double x = 0;
                row >> x;
                v.push_back(x);
            }
        }
        ASSERT_EQ(col[0].size(), 4096u);
        // each channel carries its own tone at the 1 GSPS sample rate, and no other
        for (int ch = 0; ch < 4; ++ch) {
            EXPECT_NEAR(tone_amplitude(col[ch], freq[ch], 1.0e9), amp[ch], amp[ch] * 0.02) << "channel " << ch;
            for (int other = 0; other < 4; ++other) {
                if (other != ch) {
                    EXPECT_LT(tone_amplitude(col[ch], freq[other], 1.0e9), 20.0) << "channel " << ch;
                }
            }
        }
    }

    // a link that is down delivers nothing
    card down(t);
    down.simctl({"scenario", "link-never", "1"});
    ASSERT_EQ(down.sim({"i", "b0"}).status, 0);
    cli::result r = down.sim({"c"});
    EXPECT_EQ(r.out.rfind("ADC1 and ADC0 FIFOs are not full. FIFO status = 0x", 0), 0u) << r.out;
}

}  // namespace
