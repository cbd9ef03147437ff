// Board bring-up as one whole trace: every register access and every sleep
// of cmd_init, in order, against the sequence the card needs, written out
// step by step here (GPIO pulses, chip transfers with their control word and
// status polls, the JESD204 set-up values, the SYSREF sequence and each
// polling loop with its re-runs). A reordered access, a sleep on the wrong
// side of a write or one SYSREF re-run too few shows as the first mismatch.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mock_bus.h"
#include "reg_desc.h"
#include "tanager.h"

namespace {

using mock_bus::D;
using mock_bus::R;
using mock_bus::W;
using mock_bus::event;

// How the card behind the mocked bus answers: each loop succeeds at the
// given try (1 = first), 0 = never. lmk_one_bit: only RB_PLL1_LD ever sets.
struct card_answers {
    uint32_t strap;
    int      lmk_at, hmc_at, core0_at, core1_at;
    bool     lmk_one_bit;
};

// The expected trace. Read values are not compared (set to 0 on both sides):
// the card's answers are fixed by card_answers, and the reads' places are.
struct expected {
    std::vector<event> ev;

    void w(uint32_t off, uint32_t v) { ev.push_back(W(off, v)); }
    void r(uint32_t off) { ev.push_back(R(off, 0)); }
    void d(long us) { ev.push_back(D(us)); }

    // Control word written and read back before every transfer.
    void ctrl(uint32_t blk)
    {
        const uint32_t word = blk == 0x2000 ? 0x07002020 : 0x01180818;
        w(blk + 0x60, word);
        r(blk + 0x60);
    }
    // One write frame, finished at the first status read, then 10 us.
    void frame_out(uint32_t blk, uint32_t tx)
    {
        w(blk + 0x68, tx);
        r(blk + 0x64);
        d(10);
    }
    void lmk_write(uint32_t reg, uint32_t v)
    {
        ctrl(0x1000);
        frame_out(0x1000, (reg << 16) | (v << 8));
    }
    void adc_write(uint32_t blk, uint32_t reg, uint32_t v)
    {
        ctrl(blk);
        frame_out(blk, (reg << 16) | (v << 8));
    }
    void hmc_write(uint32_t reg, uint32_t v)
    {
        ctrl(0x2000);
        frame_out(0x2000, (v << 8) | (reg << 3));
    }
    // A read frame: R/W bit 23 set, polled without sleep, then the answer.
    void lmk_read(uint32_t reg)
    {
        ctrl(0x1000);
        w(0x1068, 0x80000000 | (reg << 16));
        r(0x1064);
        r(0x106C);
    }
    void sync()
    {
        lmk_write(0x139, 0x00);
        lmk_write(0x143, 0x11);
        lmk_write(0x144, 0x00);
        w(0x504C, 1);
        d(10);
        w(0x504C, 0);
        d(10);
        lmk_write(0x144, 0x9F);
        lmk_write(0x143, 0x10);
        lmk_write(0x139, 0x03);
    }
    // Init tables: delays sleep, REG_WR rows are written, others skipped.
    template <typename Write>
    void walk(const reg_desc *t, Write write)
    {
        for (; t->desc != nullptr; ++t) {
            if (t->flags & REG_DELAY)
                d(static_cast<long>(t->init_val));
            else if (t->flags & REG_WR)
                write(t->addr, t->init_val);
        }
    }
};

bool tried_ok(int at, int n) { return at != 0 && n >= at; }

std::vector<event> expected_trace(const card_answers &a, bool external, bool from_strap)
{
    expected x;
    if (from_strap)
        x.r(0x5000);
    x.w(0x5004, external ? 0 : 1);
    x.w(0x5014, 0);
    x.w(0x5070, 7);
    x.w(0x5040, 1);
    x.d(10);
    x.w(0x5040, 0);
    x.d(10);
    x.walk(external ? lmk04828_regs_dist_only : lmk04828_regs,
           [&](uint32_t reg, uint32_t v) { x.lmk_write(reg, v); });
    if (!external) {
        for (int n = 1; n <= 50; ++n) {
            x.d(500);
            x.lmk_read(0x182);
            x.lmk_read(0x183);
            if (!a.lmk_one_bit && tried_ok(a.lmk_at, n))
                break;
        }
        x.w(0x5054, 0);
        x.d(10);
        x.w(0x5054, 1);
        x.walk(hmc835_regs, [&](uint32_t reg, uint32_t v) { x.hmc_write(reg, v); });
        x.d(10000);
        for (int n = 1; n <= 50; ++n) {
            x.d(500);
            x.r(0x5050);
            if (tried_ok(a.hmc_at, n))
                break;
        }
    } else {
        x.w(0x5054, 0);
    }
    x.w(0x5020, 3);
    x.d(10);
    x.w(0x5020, 0);
    x.d(10000);
    for (uint32_t blk : {0x3000u, 0x4000u}) {
        x.ctrl(blk);  // the ADCs' init programs the control word before its walk
        x.walk(ad9234_regs, [&](uint32_t reg, uint32_t v) { x.adc_write(blk, reg, v); });
    }
    x.d(300000);
    const uint32_t jesd[][2] = {{0x004, 0x1}, {0x008, 0x1},  {0x00C, 0x1}, {0x010, 0x10000},
                                {0x018, 0x0}, {0x020, 0x0},  {0x024, 0x1F}, {0x028, 0xF},
                                {0x02C, 0x1}, {0x030, 0x0},  {0x034, 0x101}};
    for (const auto &row : jesd) {
        x.w(0x6000 + row[0], row[1]);
        x.w(0x7000 + row[0], row[1]);
    }
    x.sync();
    x.d(1000);
    x.w(0x5070, 0);
    x.d(1000);
    for (uint32_t core : {0x6000u, 0x7000u}) {
        const int at = core == 0x6000 ? a.core0_at : a.core1_at;
        for (int n = 1; n <= 50; ++n) {
            x.d(500);
            x.r(core + 0x38);
            if (tried_ok(at, n))
                break;
            x.sync();
        }
    }
    return x.ev;
}

std::string expected_text(const card_answers &a, bool external)
{
    std::string s = "Initializing the board with ";
    if (external)
        s += "external direct ADC sampling clock\n"
             "\tMake sure a 1GHz 9dBm clock source is connected to the front panel CLK IN port\n";
    else
        s += "on-board ADC sampling clock\n";
    s += "Initializing LMK04828\n";
    if (!external) {
        s += "Checking if the LMK04828 is locked ... ";
        s += (!a.lmk_one_bit && a.lmk_at != 0) ? "locked.\n" : "not locked after 50 ms!!!\n";
        s += "Initializing two HMC835LP6GE chips\n";
        s += "Checking if HMC is locked ... ";
        s += a.hmc_at != 0 ? "locked.\n" : "not locked after 50 ms!!!\n";
    }
    s += "Initializing AD9234 ADCs\nDelay 300ms\nInitializing JESD204 Core\nEnabling JESD204 clocks\n";
    s += "Checking JESD204 core 0 links ... ";
    s += a.core0_at != 0 ? "linked.\n" : "link not established after 50ms!!!\n";
    s += "Checking JESD204 core 1 links ... ";
    s += a.core1_at != 0 ? "linked.\n" : "link not established after 50ms!!!\n";
    return s;
}

TEST(BringUpTrace, EveryAccessAndSleepInOrder)
{
    struct scenario {
        const char  *what;
        const char  *opt;  // null: no option, the strap decides
        bool         external;
        card_answers card;
    };
    const scenario scenarios[] = {
        {"on-board, all at the first try", "b0", false, {0, 1, 1, 1, 1, false}},
        {"external by option", "B1", true, {0, 1, 1, 1, 1, false}},
        {"external by the strap (odd value)", nullptr, true, {0xFFFFFFFF, 1, 1, 1, 1, false}},
        {"on-board by the strap (even value)", nullptr, false, {0xFFFFFFFE, 3, 2, 1, 1, false}},
        {"one lock bit only, HMC never, core 0 never, core 1 at try 4", "B0", false,
         {0, 1, 0, 0, 4, true}},
    };
    for (const scenario &s : scenarios) {
        SCOPED_TRACE(s.what);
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

        std::vector<event> got = mock_bus::log;
        for (event &e : got)
            if (e.kind == event::read)
                e.value = 0;
        const std::vector<event> want = expected_trace(s.card, s.external, s.opt == nullptr);

        EXPECT_EQ(result, 0);
        EXPECT_EQ(out, expected_text(s.card, s.external));
        EXPECT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size() && i < want.size(); ++i) {
            if (!(got[i] == want[i])) {
                ADD_FAILURE() << "first difference at access " << i << ": kind " << got[i].kind
                              << " offset 0x" << std::hex << got[i].offset << " value 0x"
                              << got[i].value << " us " << std::dec << got[i].us
                              << ", expected kind " << want[i].kind << " offset 0x" << std::hex
                              << want[i].offset << " value 0x" << want[i].value << " us "
                              << std::dec << want[i].us;
                break;
            }
        }
        mock_bus::reset();
        dev_lmk.init_regs = lmk04828_regs;
    }
}

}  // namespace
