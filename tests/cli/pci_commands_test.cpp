// The chip commands (dd, wd, rd, rs) and bring-up (i) of tanager-pci on a
// mocked bus. Its BAR0 is a plain memory window: nothing answers as a chip
// or core would, so each run presets the words the tool polls and reads
// (controller status and receive words, lock-detect and link status, the
// strap), and the test reads back what the tool left in every word of the
// window.

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "card_fixture.h"
#include "cli.h"
#include "init_texts.h"
#include "mock_pci.h"

namespace {

constexpr uint64_t BAR0      = 0xFE000000;
constexpr uint32_t BAR0_SIZE = 0x10000;
constexpr uint8_t  FILL      = 0xA5;        // every byte before the presets, so that writes of 0 show
constexpr uint32_t VERSION   = 0x3A000000;  // GPIO 0x5FF8: FPGA version 0x3A

// Controller blocks: control word, status, transmit and receive words.
constexpr uint32_t CTRL = 0x60, STATUS = 0x64, TX = 0x68, RX = 0x6C, CH_SEL = 0x70;
constexpr uint32_t LMK = 0x1000, HMC = 0x2000, ADC0 = 0x3000, ADC1 = 0x4000;
constexpr uint32_t LMK_CTRL_WORD = 0x01180818;  // also both AD9234 controllers
constexpr uint32_t HMC_CTRL_WORD = 0x07002020;

using words = std::vector<std::pair<uint32_t, uint32_t>>;  // window offset, value

const std::string HEAD = "tanager: Found AMC Carrier board at 3:0.0\n"
                         "tanager: BAR0 start 0xFE000000 size 0x00010000\n";

// One mocked bus with one carrier, and its window in the stand-in /dev/mem.
struct window {
    cli::temp_dir                 dir;
    std::vector<mock_pci::device> bus{mock_pci::device{}};
    std::string                   mem = mock_pci::make_mem(dir, bus);

    explicit window(const words &preset)
    {
        mock_pci::put_bytes(mem, BAR0, std::vector<uint8_t>(BAR0_SIZE, FILL));
        put({{0x5FF8, VERSION}});
        put(preset);
    }
    void put(const words &ws) const
    {
        for (auto [off, v] : ws)
            mock_pci::put_bytes(mem, BAR0 + off,
                                {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                                 static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)});
    }
    // The window as little-endian words.
    std::vector<uint32_t> image() const
    {
        std::vector<uint8_t>  b = mock_pci::get_bytes(mem, BAR0, BAR0_SIZE);
        std::vector<uint32_t> w(BAR0_SIZE / 4);
        for (size_t i = 0; i < w.size(); ++i)
            w[i] = b[4 * i] | b[4 * i + 1] << 8 | b[4 * i + 2] << 16 |
                   static_cast<uint32_t>(b[4 * i + 3]) << 24;
        return w;
    }
    cli::result run(const std::vector<std::string> &args) const { return mock_pci::run(dir, bus, args, mem); }
};

// Every word of the window holds what it held before, except the changed
// ones, which hold their new values, and the ignored ones.
void expect_window(const std::vector<uint32_t> &before, const std::vector<uint32_t> &after,
                   const words &changed, const std::set<uint32_t> &ignored = {})
{
    std::vector<uint32_t> want = before;
    for (auto [off, v] : changed)
        want[off / 4] = v;
    int shown = 0;
    for (uint32_t off = 0; off < BAR0_SIZE && shown < 10; off += 4) {
        if (ignored.count(off) == 0 && after[off / 4] != want[off / 4]) {
            char line[96];
            std::snprintf(line, sizeof line, "word 0x%04X: 0x%08X, want 0x%08X", off, after[off / 4],
                          want[off / 4]);
            ADD_FAILURE() << line;
            ++shown;
        }
    }
}

// The dump of AD9234 0 with every value the given two digits: the register
// rows of the dump recorded after bring-up on the simulated card.
std::string adc0_dump_showing(const std::string &digits)
{
    const std::string path = std::string(TANAGER_SOURCE_DIR) + "/tests/cli/device_cmds_dd_a0_init.golden";
    EXPECT_TRUE(cli::file_exists(path)) << path;
    std::istringstream in(cli::read_file(path));
    std::string out;
    size_t      rows = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("0x", 0) == 0) {
            line.replace(10, line.find('\t', 10) - 10, digits);
            ++rows;
        }
        out += line + "\n";
    }
    EXPECT_EQ(rows, 120u);
    return out;
}

TEST(PciChipCommands, FramesAndResultsInTheWindow)
{
    struct row {
        const char              *what;
        std::vector<std::string> args;
        words                    preset;
        std::string              out;
        std::string              err;
        int                      status;
        words                    changed;
    };
    const row rows[] = {
        {"LMK04828 read: bits 7..0 of the receive word", {"rd", "l", "0x182"},
         {{LMK + STATUS, 0x00000001}, {LMK + RX, 0xFFFFFF02}},
         "Read value = 0x2 @ register address 0x182 from device l\n", "", 0,
         {{LMK + CTRL, LMK_CTRL_WORD}, {LMK + TX, 0x81820000}}},
        // The prefix write of 3 to register 0, then the read frame to
        // register 0 with 3 in its data field: the same word 0x00000300.
        {"HMC835 read through its prefix register: bits 30..7", {"rd", "h", "3"},
         {{HMC + STATUS, 0x00000001}, {HMC + RX, 0x8000C87F}},
         "Read value = 0x190 @ register address 0x3 from device h\n", "", 0,
         {{HMC + CTRL, HMC_CTRL_WORD}, {HMC + TX, 0x00000300}}},
        {"HMC835 write: address field 0x38, the address printed as typed", {"wd", "h", "7", "0x300844"},
         {{HMC + STATUS, 0x00000001}}, "Wrote 0x300844 @ 0x7 to device h\n", "", 0,
         {{HMC + CTRL, HMC_CTRL_WORD}, {HMC + TX, 0x30084438}}},
        // The channel select word is never written on these controllers.
        {"AD9234 1 write with a channel", {"wd", "a1", "0x571", "0x15", "3"},
         {{ADC1 + STATUS, 0x00000001}, {ADC1 + CH_SEL, 0xDEADBEEF}}, "Wrote 0x15 @ 0x571 to device a1\n", "",
         0, {{ADC1 + CTRL, LMK_CTRL_WORD}, {ADC1 + TX, 0x05711500}}},
        {"front-panel reference", {"rs", "fp"}, {{LMK + STATUS, 0x00000001}}, "", "", 0,
         {{LMK + CTRL, LMK_CTRL_WORD}, {LMK + TX, 0x01471A00}}},
        {"FPGA reference", {"rs", "fpga"}, {{LMK + STATUS, 0x00000001}}, "", "", 0,
         {{LMK + CTRL, LMK_CTRL_WORD}, {LMK + TX, 0x01470A00}}},
        {"dump: every row shows the receive word's low byte", {"dd", "a0"},
         {{ADC0 + STATUS, 0x00000001}, {ADC0 + RX, 0xFFFFFF5A}}, adc0_dump_showing("5A"), "", 0,
         {{ADC0 + CTRL, LMK_CTRL_WORD}, {ADC0 + TX, 0x85C50000}}},  // the last row's, 0x5C5
        // Status bit 0 never set (all the others are): the write gives up
        // and the command still prints its line.
        {"write never done", {"wd", "l", "0x147", "0x0a"}, {{LMK + STATUS, 0xFFFFFFFE}},
         "Wrote 0xA @ 0x147 to device l\n", "Time out in waiting lMK04828 SDIO write to finish.\n", 0,
         {{LMK + CTRL, LMK_CTRL_WORD}, {LMK + TX, 0x01470A00}}},
        // A read that gives up does not take the receive word: 0 is shown.
        {"read never done", {"rd", "a0", "4"}, {{ADC0 + STATUS, 0xFFFFFFFE}, {ADC0 + RX, 0x000000CE}},
         "Read value = 0x0 @ register address 0x4 from device a0\n",
         "Time out in waiting AD9234_0 SDIO write to finish.\n", 0,
         {{ADC0 + CTRL, LMK_CTRL_WORD}, {ADC0 + TX, 0x80040000}}},
        {"unknown key: usage, nothing sent", {"rd", "L", "0x182"}, {{LMK + STATUS, 0x00000001}}, "",
         cli::usage_text(VERSION >> 24), 1, {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        window w(r.preset);
        const std::vector<uint32_t> before = w.image();
        cli::expect_output(w.run(r.args), HEAD + r.out, r.err, r.status);
        expect_window(before, w.image(), r.changed);
    }
}

// What a complete run leaves in the GPIO core and both JESD204 cores.
words bring_up_words(bool external)
{
    words w = {
        {0x5004, external ? 0u : 1u},  // VCXO_EN
        {0x5014, 0},                   // USER_LED
        {0x5020, 0},                   // ADC power-down lines, pulsed
        {0x5040, 0},                   // LMK04828_RST, pulsed
        {0x504C, 0},                   // LMK04828_SYNC_CTRL, pulsed
        {0x5054, external ? 0u : 1u},  // HMC835_CE
        {0x5070, 0},                   // JESD204_RESET, released
    };
    const words jesd = {{0x004, 0x1}, {0x008, 0x1},  {0x00C, 0x1}, {0x010, 0x10000},
                        {0x018, 0x0}, {0x020, 0x0},  {0x024, 0x1F}, {0x028, 0xF},
                        {0x02C, 0x1}, {0x030, 0x0},  {0x034, 0x101}};
    for (uint32_t core : {0x6000u, 0x7000u})
        for (auto [off, v] : jesd)
            w.push_back({core + off, v});
    // The last LMK04828 frame is the SYSREF sequence's 0x139 <- 0x03.
    w.push_back({LMK + CTRL, LMK_CTRL_WORD});
    w.push_back({LMK + TX, 0x01390300});
    w.push_back({ADC0 + CTRL, LMK_CTRL_WORD});
    w.push_back({ADC1 + CTRL, LMK_CTRL_WORD});
    if (!external)
        w.push_back({HMC + CTRL, HMC_CTRL_WORD});
    return w;
}

TEST(PciInit, BothModesOnAPlainWindow)
{
    using namespace init_text;
    enum mode { NONE, ON_BOARD, EXTERNAL };
    struct run {
        const char              *what;
        std::vector<std::string> args;
        uint32_t                 strap;   // GPIO 0x5000
        uint32_t                 lmk_rx;  // the LMK04828's answer to both lock-detect reads
        uint32_t                 hmc_ld;  // GPIO 0x5050
        uint32_t                 link0, link1;
        mode                     m;
        std::string              out;
        std::string              err;
    };
    const std::string usage = cli::usage_text(VERSION >> 24);
    const run runs[] = {
        {"b0 over an odd strap", {"i", "b0"}, 0x00000001, 0xFFFFFF02, 0xFFFFFFFE, 0x00000001, 0xFFFFFFFE,
         ON_BOARD, on_board(LOCKED, NOT_LOCKED, LINKED, NOT_LINKED), ""},
        {"even strap", {"i"}, 0xFFFFFFFE, 0xFFFFFFFD, 0x00000001, 0xFFFFFFFE, 0x00000001, ON_BOARD,
         on_board(NOT_LOCKED, LOCKED, NOT_LINKED, LINKED), ""},
        {"b1 over an even strap", {"i", "b1"}, 0x00000000, 0xFFFFFFFD, 0x00000000, 0x00000001, 0x00000001,
         EXTERNAL, external(LINKED, LINKED), ""},
        {"odd strap", {"i"}, 0x00000003, 0xFFFFFF02, 0x00000001, 0x00000000, 0xFFFFFFFE, EXTERNAL,
         external(NOT_LINKED, NOT_LINKED), ""},
        {"wrong option", {"i", "b2"}, 0x00000000, 0xFFFFFF02, 0x00000001, 0x00000001, 0x00000001, NONE, "",
         usage},
        {"two options", {"i", "b0", "b1"}, 0x00000000, 0xFFFFFF02, 0x00000001, 0x00000001, 0x00000001, NONE,
         "", usage},
    };
    for (const run &r : runs) {
        SCOPED_TRACE(r.what);
        window w({{0x5000, r.strap},
                  {0x5050, r.hmc_ld},
                  {0x6038, r.link0},
                  {0x7038, r.link1},
                  {LMK + STATUS, 0x00000001},
                  {HMC + STATUS, 0x00000001},
                  {ADC0 + STATUS, 0x00000001},
                  {ADC1 + STATUS, 0x00000001},
                  {LMK + RX, r.lmk_rx}});
        const std::vector<uint32_t> before = w.image();
        cli::expect_output(w.run(r.args), HEAD + r.out, r.err, r.m == NONE ? 1 : 0);
        const std::vector<uint32_t> after = w.image();
        if (r.m == NONE) {
            expect_window(before, after, {});
            continue;
        }
        // The frames left in the HMC835 and AD9234 controllers are those of
        // their tables' last writes; in external mode the HMC835 pair's
        // controller is never touched.
        std::set<uint32_t> last_frames = {ADC0 + TX, ADC1 + TX};
        if (r.m == ON_BOARD)
            last_frames.insert(HMC + TX);
        expect_window(before, after, bring_up_words(r.m == EXTERNAL), last_frames);
    }
}

}  // namespace
