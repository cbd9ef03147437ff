// Board bring-up as one whole trace: every register access and every sleep
// of cmd_init, in order, and its output, against golden files
// (tests/unit/golden/init_*.trace: GPIO pulses, chip transfers with their
// control word and status polls, the JESD204 set-up values, the SYSREF
// sequence and each polling loop with its re-runs) for five ways the card
// answers. A reordered access, a sleep on the wrong side of a write or one
// SYSREF re-run too few shows as the first differing line.
// TANAGER_UPDATE_GOLDENS=1 rewrites the files from the run (review the
// difference before committing it).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "files.h"
#include "mock_bus.h"
#include "reg_desc.h"
#include "tanager.h"

namespace {

using mock_bus::event;

// How the card behind the mocked bus answers: each loop succeeds at the
// given try (1 = first), 0 = never. lmk_one_bit: only RB_PLL1_LD ever sets.
struct card_answers {
    uint32_t strap;
    int      lmk_at, hmc_at, core0_at, core1_at;
    bool     lmk_one_bit;
};

bool tried_ok(int at, int n) { return at != 0 && n >= at; }

// The run as text: standard output, a line "----", then one line per
// access and sleep ("W <offset> <value>", "R <offset>", "D <us>"). Read
// values are left out: the card's answers are fixed by card_answers, and the
// reads' places are what counts.
std::string run_text(const std::string &out, const std::vector<event> &log)
{
    std::string s = out + "----\n";
    char line[48];
    for (const event &e : log) {
        if (e.kind == event::write)
            std::snprintf(line, sizeof line, "W 0x%04X 0x%08X\n", e.offset, e.value);
        else if (e.kind == event::read)
            std::snprintf(line, sizeof line, "R 0x%04X\n", e.offset);
        else
            std::snprintf(line, sizeof line, "D %ld\n", e.us);
        s += line;
    }
    return s;
}

// The first line where two texts differ, for the failure message.
std::string first_difference(const std::string &got, const std::string &want)
{
    std::istringstream g(got), w(want);
    std::string gl, wl;
    for (int n = 1;; ++n) {
        bool gm = static_cast<bool>(std::getline(g, gl)), wm = static_cast<bool>(std::getline(w, wl));
        if (!gm && !wm)
            return "none";
        if (!gm || !wm || gl != wl)
            return "line " + std::to_string(n) + ": got \"" + (gm ? gl : "<end>") + "\", expected \"" +
                   (wm ? wl : "<end>") + "\"";
    }
}

TEST(BringUpTrace, EveryAccessAndSleepInOrder)
{
    struct scenario {
        const char  *golden;  // tests/unit/golden/<golden>.trace
        const char  *opt;     // null: no option, the strap decides
        card_answers card;
    };
    const scenario scenarios[] = {
        {"init_b0_locked", "b0", {0, 1, 1, 1, 1, false}},
        {"init_B1", "B1", {0, 1, 1, 1, 1, false}},
        {"init_strap_odd", nullptr, {0xFFFFFFFF, 1, 1, 1, 1, false}},
        {"init_strap_even_late_locks", nullptr, {0xFFFFFFFE, 3, 2, 1, 1, false}},
        // one lock bit only, HMC never, core 0 never, core 1 at try 4
        {"init_B0_lock_faults", "B0", {0, 1, 0, 0, 4, true}},
    };
    const bool update = std::getenv("TANAGER_UPDATE_GOLDENS") != nullptr;
    for (const scenario &s : scenarios) {
        SCOPED_TRACE(s.golden);
        mock_bus::reset();
        dev_lmk.init_regs = lmk04828_regs;

        int      tries[4]    = {0, 0, 0, 0};  // LMK (per 0x182 read), HMC, core 0, core 1
        uint32_t last_lmk_tx = 0;
        mock_bus::on_write = [&](uint32_t off, uint32_t v) {
            if (off == 0x1068)
                last_lmk_tx = v;
            return true;
        };
        mock_bus::on_read = [&](uint32_t off, uint32_t *v) {
            const card_answers &a = s.card;
            if ((off & 0xFFF) == 0x064 && off >= 0x1000 && off < 0x5000) {
                *v = 1;
            } else if (off == 0x106C) {
                if (last_lmk_tx == 0x81820000)
                    ++tries[0];
                const bool pll1 = last_lmk_tx == 0x81820000;
                const bool pll2 = last_lmk_tx == 0x81830000;
                *v = ((pll1 || (pll2 && !a.lmk_one_bit)) && tried_ok(a.lmk_at, tries[0])) ? 0x02 : 0;
            } else if (off == 0x5000) {
                *v = a.strap;
            } else if (off == 0x5050) {
                *v = tried_ok(a.hmc_at, ++tries[1]) ? 1 : 0;
            } else if (off == 0x6038) {
                *v = tried_ok(a.core0_at, ++tries[2]) ? 1 : 0;
            } else if (off == 0x7038) {
                *v = tried_ok(a.core1_at, ++tries[3]) ? 1 : 0;
            }
            return true;
        };

        std::string opt = s.opt != nullptr ? s.opt : "";
        char       *argv[] = {opt.data(), nullptr};
        testing::internal::CaptureStdout();
        const int result = cmd_init(s.opt != nullptr ? 1 : 0, argv);
        const std::string out = testing::internal::GetCapturedStdout();

        EXPECT_EQ(result, 0);
        const std::string got  = run_text(out, mock_bus::log);
        const std::string path = std::string(TANAGER_SOURCE_DIR) + "/tests/unit/golden/" + s.golden + ".trace";
        if (update)
            cli::write_file(path, got);
        const std::string want = cli::read_file(path);
        EXPECT_TRUE(got == want) << path << ": first difference at " << first_difference(got, want);
        mock_bus::reset();
        dev_lmk.init_regs = lmk04828_regs;
    }
}

}  // namespace
