// The card brought up the way the tool brings it up (every chip programmed
// through its SPI controller, the receivers set up, SYSREF synchronised, the
// JESD204 reset released), in simulated time, so that the clocks lock, the
// links run and the FIFOs fill. The configuration values are the tool's,
// written here independently of its tables from the chips' register tables,
// in the tool's order and with its waits.
//
// One field of the configuration can be changed on its way to the card, to
// show what that field does to lock, link and samples.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "card/card.h"
#include "clocks/clock_report.h"

namespace bringup_config {

struct wr {
    uint32_t addr, val;
};

// LMK04828, on-board sampling clock, in write order.
constexpr uint8_t lmk_group_vals[7][7] = {
    // d = 0     1     3     4     5     6     7
    {0x2A, 0x55, 0x00, 0x20, 0x00, 0xF7, 0x05},  // DCLKout0:  250 MHz, core clock
    {0x2A, 0x55, 0x00, 0x20, 0x00, 0xF7, 0x05},  // DCLKout2:  250 MHz
    {0x38, 0x55, 0x00, 0x20, 0x00, 0xF2, 0x10},  // DCLKout4 off, SDCLKout5 SYSREF
    {0x38, 0x55, 0x00, 0x20, 0x00, 0xF2, 0x10},  // DCLKout6 off, SDCLKout7 SYSREF
    {0x08, 0x55, 0x00, 0x00, 0x00, 0xFB, 0x00},  // group off
    {0x2A, 0x55, 0x00, 0x20, 0x00, 0xF2, 0x10},  // SDCLKout11 SYSREF
    {0x2A, 0x55, 0x00, 0x20, 0x00, 0xF2, 0x10},  // SDCLKout13 SYSREF
};
constexpr wr lmk_tail[] = {
    {0x138, 0x06}, {0x139, 0x00}, {0x13A, 0x00}, {0x13B, 0x50}, {0x13C, 0x00}, {0x13D, 0x08},
    {0x13E, 0x03}, {0x13F, 0x00}, {0x140, 0x01}, {0x141, 0x00}, {0x142, 0x00}, {0x143, 0x11},
    {0x144, 0x00}, {0x145, 0x7F}, {0x146, 0x18}, {0x147, 0x0A}, {0x148, 0x0B}, {0x149, 0x0B},
    {0x14A, 0x02}, {0x14B, 0x32}, {0x14C, 0x00}, {0x14D, 0x00}, {0x14E, 0x00}, {0x14F, 0x7F},
    {0x150, 0x03}, {0x151, 0x02}, {0x152, 0x00}, {0x153, 0x00}, {0x154, 0x01}, {0x155, 0x00},
    {0x156, 0x01}, {0x157, 0x00}, {0x158, 0x01}, {0x159, 0x00}, {0x15A, 0x0A}, {0x15B, 0xD4},
    {0x15C, 0x20}, {0x15D, 0x00}, {0x15E, 0x00}, {0x15F, 0x0B}, {0x160, 0x00}, {0x161, 0x02},
    {0x162, 0x44}, {0x163, 0x00}, {0x164, 0x00}, {0x165, 0x19}, {0x171, 0xAA}, {0x172, 0x02},
    {0x17C, 0x15}, {0x17D, 0x33}, {0x166, 0x00}, {0x167, 0x00}, {0x168, 0x19}, {0x169, 0x59},
    {0x16A, 0x20}, {0x16B, 0x00}, {0x16C, 0x00}, {0x16D, 0x00}, {0x16E, 0x13}, {0x173, 0x00},
    {0x182, 0x00}, {0x183, 0x00},
};
// External sampling clock: the distribution-only configuration differs in these.
constexpr wr lmk_dist_only[] = {
    {0x100, 0x24}, {0x108, 0x24}, {0x10E, 0xFB}, {0x110, 0x21}, {0x113, 0x02}, {0x117, 0x15},
    {0x118, 0x21}, {0x11B, 0x12}, {0x11F, 0x15}, {0x138, 0x40}, {0x13B, 0x20}, {0x140, 0xF1},
    {0x146, 0x10}, {0x147, 0x13}, {0x148, 0x03}, {0x14B, 0x02}, {0x150, 0x00}, {0x15F, 0x03},
    {0x16E, 0x03}, {0x173, 0x60},
};

constexpr uint32_t DELAY = 0xFFFFFFFF;  // addr of a wait: val in microseconds

constexpr wr hmc_cfg[] = {
    {0x00, 0x20},     {DELAY, 10},      {0x00, 0x0},      {0x01, 0x3},      {0x02, 0xA},
    {0x03, 0x190},    {0x04, 0x0},      {0x06, 0x3078A},  {0x07, 0x200844}, {0x08, 0x41BFFF},
    {0x09, 0x146850}, {0x0A, 0x2046},   {0x0B, 0x7C061},  {0x0C, 0x0},      {0x0F, 0x1},
    {0x14, 0x630},    {0x15, 0xF48A0},  {0x16, 0x684},    {0x17, 0xBB},     {0x18, 0x54C1},
    {0x19, 0xAB2},    {0x1A, 0xB29D0B}, {0x07, 0x300844}, {0x07, 0x200844},
};

constexpr wr adc_cfg[] = {
    {0x000, 0x81}, {DELAY, 6000},  {0x001, 0x00}, {0x002, 0x00}, {0x008, 0x03}, {0x002, 0x00},
    {0x00A, 0x00}, {0x00B, 0x01}, {0x015, 0x00}, {0x016, 0x23}, {0x018, 0x40}, {0x024, 0x00},
    {0x028, 0x00}, {0x03F, 0x00}, {0x040, 0x3F}, {0x10B, 0x00}, {0x10C, 0x00}, {0x10D, 0x00},
    {0x117, 0x00}, {0x118, 0x00}, {0x120, 0x02}, {0x121, 0x00}, {0x123, 0x00}, {0x1FF, 0x00},
    {0x200, 0x00}, {0x201, 0x00}, {0x228, 0x00}, {0x245, 0x00}, {0x247, 0x00}, {0x248, 0x00},
    {0x249, 0x00}, {0x24A, 0x00}, {0x24B, 0x00}, {0x24C, 0x00}, {0x26F, 0x00}, {0x270, 0x00},
    {0x271, 0x00}, {0x272, 0x00}, {0x273, 0x00}, {0x274, 0x00}, {0x279, 0x00}, {0x27A, 0x00},
    {0x300, 0x00}, {0x310, 0x00}, {0x311, 0x00}, {0x314, 0x00}, {0x315, 0x00}, {0x320, 0x00},
    {0x321, 0x00}, {0x327, 0x00}, {0x330, 0x00}, {0x331, 0x00}, {0x334, 0x00}, {0x335, 0x00},
    {0x340, 0x00}, {0x341, 0x00}, {0x347, 0x00}, {0x550, 0x00}, {0x551, 0x00}, {0x552, 0x00},
    {0x553, 0x00}, {0x554, 0x00}, {0x555, 0x00}, {0x556, 0x00}, {0x557, 0x00}, {0x558, 0x00},
    {0x559, 0x00}, {0x55A, 0x01}, {0x561, 0x01}, {0x562, 0x00}, {0x563, 0x00}, {0x564, 0x00},
    {0x56E, 0x00}, {0x570, 0x88}, {0x571, 0x54}, {0x572, 0x00}, {0x573, 0x00}, {0x574, 0x00},
    {0x578, 0x00}, {0x580, 0x00}, {0x581, 0x00}, {0x583, 0x00}, {0x584, 0x01}, {0x585, 0x02},
    {0x586, 0x03}, {0x58B, 0x80}, {0x58D, 0x1F}, {0x58F, 0x0B}, {0x590, 0x2F}, {0x5B0, 0xAA},
    {0x5B2, 0x00}, {0x5B3, 0x11}, {0x5B5, 0x22}, {0x5B6, 0x33}, {0x5BF, 0x05}, {0x5C1, 0x00},
    {0x5C2, 0x05}, {0x5C3, 0x05}, {0x5C4, 0x05}, {0x5C5, 0x05},
};

constexpr wr rx_cfg[] = {
    {0x004, 0x1}, {0x008, 0x1}, {0x00C, 0x1}, {0x010, 0x10000}, {0x018, 0x0}, {0x020, 0x0},
    {0x024, 0x1F}, {0x028, 0xF}, {0x02C, 0x1}, {0x030, 0x0}, {0x034, 0x101},
};

constexpr wr sync_seq[] = {{0x139, 0x00}, {0x143, 0x11}, {0x144, 0x00},
                           {0x144, 0x9F}, {0x143, 0x10}, {0x139, 0x03}};

// The LMK04828 clock-group registers written, as offsets from the group's base
// 0x100 + 8 * group (offset 2 is not written).
constexpr uint32_t lmk_group_regs[7] = {0, 1, 3, 4, 5, 6, 7};

enum target { NONE, LMK, HMC, ADC, RX, GPIO, BENCH_NO_REF, BENCH_NO_EXT, RELEASE_EARLY };

// One changed field: every write of reg on target gets (v & ~mask) | val;
// with restore, that value is followed by the tool's own (a brief change).
struct change {
    target   t;
    uint32_t reg, mask, val;
    bool     restore = false;
};

struct outcome {
    bool lmk_locked, hmc_locked, link[2];
    int  lmk_tries, hmc_tries;  // polling tries the tool would make (50 at most)
};

// A freshly powered card, each window access one microsecond after the last.
struct sim_card {
    std::unique_ptr<card_state> card = std::make_unique<card_state>();
    uint64_t now = 1000000000;  // ns

    // Captures start at the inputs' set phases, so that tests can compare them.
    sim_card()
    {
        card_power_on(*card, now, false);
        card->bench.phase_fixed = 1;
    }

    void wait(uint64_t us) { now += us * 1000; }
    void w(uint32_t off, uint32_t v) { card_write32(*card, off, v, now += 1000); }
    uint32_t r(uint32_t off) { return card_read32(*card, off, now += 1000); }

    // The clock tree as the models see it now.
    const clock_view &view()
    {
        card_settle(*card, now);
        return card->view;
    }
    // The frequency plan of the card's fields now.
    clock_plan plan() const
    {
        clock_plan p;
        clock_plan_compute(card_clock_inputs(*card), p, false);
        return p;
    }
    // What tanager-simctl status shows now.
    std::string status()
    {
        card_settle(*card, now);
        char  *text = nullptr;
        size_t len  = 0;
        FILE  *out  = open_memstream(&text, &len);
        clock_report(card->clocks, card_clock_inputs(*card), card->bench.clocks, out);
        std::fclose(out);
        std::string s(text, len);
        std::free(text);
        return s;
    }
};

struct bringup : sim_card {
    change chg{};
    change more[7]{};  // further fields changed along with chg

    uint32_t patch(target t, uint32_t reg, uint32_t v) const
    {
        if (chg.t == t && chg.reg == reg)
            v = (v & ~chg.mask) | chg.val;
        for (const change &c : more)
            if (c.t == t && c.reg == reg)
                v = (v & ~c.mask) | c.val;
        return v;
    }
    bool restored(target t, uint32_t reg) const
    {
        if (chg.t == t && chg.reg == reg && chg.restore)
            return true;
        for (const change &c : more)
            if (c.t == t && c.reg == reg && c.restore)
                return true;
        return false;
    }
    // Writes the value of reg on t as changed, then the tool's own after a restore change.
    template <class F>
    void put(target t, uint32_t reg, uint32_t v, F write)
    {
        write(patch(t, reg, v));
        if (restored(t, reg))
            write(v);
    }
    void gpio(uint32_t off, uint32_t v)
    {
        put(GPIO, off, v, [&](uint32_t x) { w(0x5000 + off, x); });
    }

    // One SPI transfer through controller block blk, as the tool drives it.
    uint32_t spi(uint32_t blk, uint32_t ctrl, uint32_t tx)
    {
        w(blk + 0x60, ctrl);
        w(blk + 0x68, tx);
        wait(10);
        EXPECT_EQ(r(blk + 0x64) & 1, 1u);
        return r(blk + 0x6C);
    }
    void lmk(uint32_t reg, uint32_t v)
    {
        put(LMK, reg, v, [&](uint32_t x) { spi(0x1000, 0x01180818, (reg << 8 | (x & 0xFF)) << 8); });
    }
    uint32_t lmk_read(uint32_t reg) { return spi(0x1000, 0x01180818, (0x800000 | reg << 8) << 8) & 0xFF; }
    void hmc(uint32_t reg, uint32_t v)
    {
        put(HMC, reg, v, [&](uint32_t x) { spi(0x2000, 0x07002020, x << 8 | reg << 3); });
    }
    uint32_t hmc_read(uint32_t reg)
    {
        spi(0x2000, 0x07002020, reg << 8);  // register 0 selects the register to shift out
        return (spi(0x2000, 0x07002020, reg << 8) << 1) >> 8;  // receive bits 30..7
    }
    void adc(int i, uint32_t reg, uint32_t v)
    {
        put(ADC, reg, v, [&](uint32_t x) {
            spi(0x3000 + 0x1000 * static_cast<uint32_t>(i), 0x01180818, (reg << 8 | (x & 0xFF)) << 8);
        });
    }
    void sync()
    {
        for (int i = 0; i < 6; ++i) {
            if (i == 3) {
                gpio(0x04C, 1), wait(10), gpio(0x04C, 0), wait(10);
            }
            lmk(sync_seq[i].addr, sync_seq[i].val);
        }
    }
    void rx_setup()
    {
        for (const wr &x : rx_cfg)
            for (uint32_t core : {0x6000u, 0x7000u})
                put(RX, x.addr, x.val, [&](uint32_t v) { w(core + x.addr, v); });
    }
    // The LMK04828 value of reg: the distribution-only one with the external clock.
    static uint32_t lmk_value(bool external, uint32_t reg, uint32_t v)
    {
        if (external)
            for (const wr &x : lmk_dist_only)
                if (x.addr == reg)
                    return x.val;
        return v;
    }

    outcome run(bool external)
    {
        outcome o{};
        if (chg.t == BENCH_NO_REF)
            card->bench.ref_fpga_present = 0;
        if (chg.t == BENCH_NO_EXT)
            card->bench.ext_clk_present = 0;
        gpio(0x004, external ? 0 : 1);
        gpio(0x014, 0);
        gpio(0x070, 7);
        gpio(0x040, 1), wait(10), gpio(0x040, 0), wait(10);
        lmk(0x000, 0x80);
        lmk(0x002, 0x00);
        for (uint32_t k = 0; k < 7; ++k)
            for (int j = 0; j < 7; ++j) {
                uint32_t reg = 0x100 + 8 * k + lmk_group_regs[j];
                lmk(reg, lmk_value(external, reg, lmk_group_vals[k][j]));
            }
        for (const wr &t : lmk_tail)
            lmk(t.addr, lmk_value(external, t.addr, t.val));
        if (!external) {
            // the tool's polling: up to 50 tries, each opened by a 500 us sleep
            while (!o.lmk_locked && o.lmk_tries < 50) {
                wait(500), ++o.lmk_tries;
                o.lmk_locked = (lmk_read(0x182) & 2) && (lmk_read(0x183) & 2);
            }
            gpio(0x054, 0), wait(10), gpio(0x054, 1);
            for (const wr &x : hmc_cfg)
                x.addr == DELAY ? wait(x.val) : hmc(x.addr, x.val);
            wait(10000);
            while (!o.hmc_locked && o.hmc_tries < 50) {
                wait(500), ++o.hmc_tries;
                o.hmc_locked = r(0x5050) & 1;
            }
        } else {
            gpio(0x054, 0);
        }
        gpio(0x020, 3), wait(10), gpio(0x020, 0), wait(10000);
        for (int i = 0; i < 2; ++i)
            for (const wr &x : adc_cfg)
                x.addr == DELAY ? wait(x.val) : adc(i, x.addr, x.val);
        wait(300000);
        if (chg.t == RELEASE_EARLY)
            gpio(0x070, 0), wait(1000);
        rx_setup();
        sync();
        wait(1000);
        gpio(0x070, 0);
        wait(1000);
        for (int c = 0; c < 2; ++c) {
            for (int i = 0; i < 50 && !o.link[c]; ++i) {
                wait(500);
                o.link[c] = r(0x6038 + 0x1000 * static_cast<uint32_t>(c)) & 1;
                if (!o.link[c])
                    sync();
            }
        }
        return o;
    }
    // With the on-board sampling clock; returns whether both links came up.
    bool bring_up()
    {
        outcome o = run(false);
        return o.link[0] && o.link[1];
    }

    // FIFO reset, write enable, and a wait that fills both FIFOs.
    void refill() { w(0x5074, 4), w(0x5074, 0), w(0x5074, 8), wait(1000); }
    // A block of ADC words after a refill.
    std::vector<uint32_t> capture(int adc, int n)
    {
        refill();
        std::vector<uint32_t> words;
        for (int i = 0; i < n; ++i)
            words.push_back(r(0x8000 + 0x1000 * static_cast<uint32_t>(adc)));
        return words;
    }
};

}  // namespace bringup_config
