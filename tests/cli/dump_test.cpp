// The FPGA dump (d) through the real programs: tanager-sim on the simulated
// card, tanager-lb and tanager-drv through the driver stand-in, native and
// PowerPC, and tanager-pci on a mocked bus.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "card_fixture.h"
#include "cli.h"
#include "mock_pci.h"

namespace {

constexpr const char *CARRIER_PROGRAMS[] = {"tanager-sim", "tanager-lb", "tanager-drv"};

// Entry i belongs to gpio_offsets[i], so both arrays must keep the same order and length. The text
// is compared byte for byte with the programs' output, spelling and spacing included.
const char *gpio_names[22] = {
    "[0] ORDERING_OPTION_B", "[0] VCXO_EN", "TRIG_CTRL", "[2:0] USER_LED", "[1] ADC1_PDWN [0] ADC0_PDWN",
    "ADC_OVR", "[1] ADC data format 1:binary offset; 0:2's complemtn [0] ADC_RANGE_CLR, self-clear",
    "ADC_0_A_RANGE", "ADC_0_B_RANGE", "ADC_1_A_RANGE", "ADC_1_B_RANGE", "[0] LMK04828_RST",
    "[1] LMK04828_LD2 [0] LMK04828_LD1", "[0] LMK04828_SYNC_CTRL", "[0] HMC835_LD", "[0] HMC835_CE",
    "JESD204_RESET", "[3] ADC_FIFO_WR_EN [2] ADC_FIFO_RST",
    "ADC0_FIFO: [14] empty [13] almost_empty [12] full [11:0] data_count; [30:16] ADC1", "SCRATCH",
    "VER", "SIG",
};
// Offsets inside the GPIO block, with gaps between them. Adding a register means changing both
// arrays, the bound in gpio_rows and the line count checked in EachBlockAndAllInOrder.
const uint32_t gpio_offsets[22] = {0x000, 0x004, 0x010, 0x014, 0x020, 0x024, 0x028, 0x02C,
                                   0x030, 0x034, 0x038, 0x040, 0x044, 0x04C, 0x050, 0x054,
                                   0x070, 0x074, 0x078, 0xFF4, 0xFF8, 0xFFC};

// addr is relative to its block, as the dump prints it; block_text adds the block's base before
// asking for the value.
struct row {
    uint32_t    addr;
    std::string desc;
};

std::vector<row> gpio_rows()
{
    std::vector<row> rows;
    for (int i = 0; i < 22; ++i)
        rows.push_back({gpio_offsets[i], gpio_names[i]});
    return rows;
}

// Builds the 68 rows shared by both cores: 16 core registers, then 13 for each of 4 lanes.
std::vector<row> jesd204_rows()
{
    const char *core[16] = {
        "JESD204_VERSION", "JESD204_RESET", "JESD204_ILA_SUPPORT", "JESD204_SCRAMBLING",
        "JESD204_SYSREF_HANDLING", "JESD204_ILA_MULTIFRAMES", "JESD204_TEST_MODES",
        "JESD204_LINK_ERROR_STATUS(Lanes 0 to 7)", "JESD204_OCTETS_PER_FRAME",
        "JESD204_FRAMES_PER_MULTIFRAMES", "JESD204_LANES_IN_USE", "JESD204_SUBCLASS_MODE",
        "JESD204_RX_BUFFER_DELAY", "JESD204_ERROR_REPORTING", "JESD204_SYNC_STATUS",
        "JESD204_LINK_ERROR_STATUS(Lanes 8 to 11)"};
    const char *lane[13] = {"ILA_CONFIG_DATA0", "ILA_CONFIG_DATA1", "ILA_CONFIG_DATA2", "ILA_CONFIG_DATA3",
                            "ILA_CONFIG_DATA4", "ILA_CONFIG_DATA5", "ILA_CONFIG_DATA6", "ILA_CONFIG_DATA7",
                            "TEST_MODE_ERR_CNT", "LINK_ERROR_CNT", "TEST_MODE_ILA_CNT",
                            "TEST_MODE_MF_CNT", "BUFFER_ADJUST"};
    std::vector<row> rows;
    for (uint32_t i = 0; i < 16; ++i)
        rows.push_back({4 * i, core[i]});
    // Lanes lie 0x40 apart but list only 13 words, 0x34 bytes, so the last three words of each
    // stride have no row. For n = 2 and k = 8 the offset is 0x800 + 0x80 + 0x20 = 0x8A0, named
    // JESD204_LANE2_TEST_MODE_ERR_CNT.
    for (uint32_t n = 0; n < 4; ++n)
        for (uint32_t k = 0; k < 13; ++k)
            rows.push_back({0x800 + 0x40 * n + 4 * k, "JESD204_LANE" + std::to_string(n) + "_" + lane[k]});
    return rows;
}

using value_fn = std::function<uint32_t(uint32_t window_offset)>;

// Builds the expected text of one block without using any program's output. Values come from the
// callback, so the same layout serves a fresh card, a written one and the mocked bus.
std::string block_text(const char *name, uint32_t block, const std::vector<row> &rows, const value_fn &value)
{
    char buf[256];
    std::string out = std::string("//---- Dumping ") + name + " Registers ---------\n";
    std::snprintf(buf, sizeof buf, "//---- Base Address = 0x%X ---------\n", block);
    out += buf;
    out += "Addr      \tData      \tName\n";
    for (const row &r : rows) {
        // The row prints the offset in the block, but value gets the offset in the whole window:
        // row 0x014 of block 0x6000 asks for 0x6014.
        std::snprintf(buf, sizeof buf, "0x%03X\t0x%08X\t", r.addr, value(block + r.addr));
        out += buf + r.desc + "\n";
    }
    // The empty line belongs to each block, so the text of "d all" is simply the three blocks
    // joined.
    return out + "\n";
}

std::string gpio_text(const value_fn &v) { return block_text("ZT GPIO Core", 0x5000, gpio_rows(), v); }
std::string j0_text(const value_fn &v) { return block_text("Xilinx JESD204 Core 0", 0x6000, jesd204_rows(), v); }
std::string j1_text(const value_fn &v) { return block_text("Xilinx JESD204 Core 1", 0x7000, jesd204_rows(), v); }

// The simulated card at power-on, as the card sets it (not the tool's tables).
uint32_t fresh_card_value(uint32_t off)
{
    switch (off) {
    case 0x5054: return 0x1;
    case 0x5070: return 0x7;
    case 0x5078: return 0x60006000;  // both FIFOs empty
    case 0x5FF8: return 0x12000000;
    case 0x5FFC: return 0x54414E47;
    }
    // Masking with 0xFFF gives both cores the same values: 0x6024 and 0x7024 both yield 0x1F. Lane
    // offsets keep their 0x800 bit, so they match no case and fall through to 0.
    if (off >= 0x6000 && off < 0x8000) {
        switch (off & 0xFFF) {
        case 0x000: return 0x07020400;
        case 0x008: return 0x1;
        case 0x014: return 0x3;
        case 0x024: return 0x1F;
        case 0x028: return 0xF;
        case 0x02C: return 0x1;
        }
    }
    return 0;
}

TEST(FpgaDumpCli, EachBlockAndAllInOrder)
{
    const std::string g  = gpio_text(fresh_card_value);
    const std::string j0 = j0_text(fresh_card_value);
    const std::string j1 = j1_text(fresh_card_value);
    // 22 and 68 register lines, each block framed by 3 header lines and an empty line
    ASSERT_EQ(std::count(g.begin(), g.end(), '\n'), 3 + 22 + 1);
    // These checks test the expected text itself before any program runs, so a slip in the tables
    // or in block_text stops the test here.
    ASSERT_EQ(std::count(j0.begin(), j0.end(), '\n'), 3 + 68 + 1);
    ASSERT_NE(g.find("\n0x000\t0x00000000\t[0] ORDERING_OPTION_B\n"), std::string::npos);
    ASSERT_NE(j0.find("\n0x03C\t0x00000000\tJESD204_LINK_ERROR_STATUS(Lanes 8 to 11)\n"), std::string::npos);
    ASSERT_NE(j1.find("\n0x800\t0x00000000\tJESD204_LANE0_ILA_CONFIG_DATA0\n"), std::string::npos);
    ASSERT_NE(g.find("\n0xFF8\t0x12000000\tVER\n"), std::string::npos);

    struct c { std::vector<std::string> args; std::string out; };
    // The last case shows that one argument after the key is accepted and changes nothing.
    const c cases[] = {
        {{"g"}, g}, {{"j0"}, j0}, {{"j1"}, j1}, {{"all"}, g + j0 + j1}, {{"all", "extra"}, g + j0 + j1},
    };
    for (const cli::target &t : cli::carrier_targets()) {
        for (const char *program : CARRIER_PROGRAMS) {
            // All cases share this card, so a dump that altered a register would break the cases
            // after it.
            cli::card card(t);
            for (const c &x : cases) {
                SCOPED_TRACE(t.name + " " + program + " d " + x.args[0]);
                std::vector<std::string> args{"d"};
                args.insert(args.end(), x.args.begin(), x.args.end());
                cli::expect_output(card.run(program, args), x.out);
            }
        }
    }
}

TEST(FpgaDumpCli, ValuesAreReadAtTheBlocksOffsets)
{
    // What the programs wrote shows in the dump of its own block only.
    for (const cli::target &t : cli::carrier_targets()) {
        for (const char *program : CARRIER_PROGRAMS) {
            SCOPED_TRACE(t.name + " " + program);
            cli::card card(t);
            // Spelling out std::pair once gives the list its element type; the bare braces after
            // it convert to that type. One register is written in each block before the dump.
            for (auto [off, val] : {std::pair{"0x5ff4", "0xcafe"}, {"0x7030", "0x2a5"}, {"0x6034", "0x101"}})
                ASSERT_EQ(card.run(program, {"w", off, val}).status, 0);
            // Overrides the three written offsets and leaves the rest at power-on values. Row
            // 0x030 must show 0x2A5 for core 1 but 0 for core 0, so mixed-up base addresses would
            // be noticed.
            auto written = [](uint32_t off) -> uint32_t {
                switch (off) {
                case 0x5FF4: return 0xCAFE;
                case 0x7030: return 0x2A5;
                case 0x6034: return 0x101;
                }
                return fresh_card_value(off);
            };
            cli::result res = card.run(program, {"d", "all"});
            EXPECT_EQ(res.out, gpio_text(written) + j0_text(written) + j1_text(written));
            EXPECT_EQ(res.status, 0);
        }
    }
}

TEST(FpgaDumpCli, WrongKeysAndCountsGiveUsage)
{
    struct c { std::vector<std::string> args; std::string out; };
    // Here args includes the command itself. A wrong argument count gives only the usage text,
    // while an unknown key first prints "Nothing to dump" on standard output. The capital G shows
    // that keys are case-sensitive.
    const c cases[] = {
        {{"d"}, ""},
        {{"d", "g", "h", "i"}, ""},
        {{"d", "G"}, "Nothing to dump.... \n"},
        {{"d", "a0"}, "Nothing to dump.... \n"},
    };
    for (const cli::target &t : cli::carrier_targets()) {
        for (const char *program : CARRIER_PROGRAMS) {
            cli::card card(t);
            for (const c &x : cases) {
                SCOPED_TRACE(t.name + " " + program + " " + std::to_string(x.args.size()));
                // 0x12 is the top byte of the fresh card's VER register, 0x12000000.
                cli::expect_output(card.run(program, x.args), x.out, cli::usage_text(0x12), 1);
            }
        }
    }
}

// ---- tanager-pci on a mocked bus ------------------------------------------------

constexpr uint64_t BAR0 = 0xFE000000;

// These two lines come before the output of every tanager-pci run below. They have to agree with
// the default mock_pci::device and with BAR0.
std::string pci_head()
{
    return "tanager: Found AMC Carrier board at 3:0.0\n"
           "tanager: BAR0 start 0xFE000000 size 0x00010000\n";
}

void put_word(const std::string &mem, uint32_t off, uint32_t v)
{
    // Stores the word low byte first: 0xA050005A becomes 5A 00 50 A0.
    mock_pci::put_bytes(mem, BAR0 + off, {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                                          static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)});
}

TEST(FpgaDumpCli, PciProgramOnAMockedBus)
{
    cli::temp_dir dir;
    std::vector<mock_pci::device> bus{mock_pci::device{}};
    std::string mem = mock_pci::make_mem(dir, bus);
    // A distinct value in every register of the three blocks.
    auto value = [](uint32_t off) { return 0xA0000000u | off << 8 | 0x5A; };
    // value puts the offset into bits 8 and up, so no two registers hold the same word and a read
    // from a wrong place shows. Offset 0x5000 gives 0xA050005A.
    for (const row &r : gpio_rows())
        put_word(mem, 0x5000 + r.addr, value(0x5000 + r.addr));
    for (uint32_t block : {0x6000u, 0x7000u})
        for (const row &r : jesd204_rows())
            put_word(mem, block + r.addr, value(block + r.addr));

    cli::expect_output(mock_pci::run(dir, bus, {"d", "all", "extra"}, mem),
                       pci_head() + gpio_text(value) + j0_text(value) + j1_text(value));

    cli::result j1 = mock_pci::run(dir, bus, {"d", "j1"}, mem);
    EXPECT_EQ(j1.out, pci_head() + j1_text(value));

    // The usage text takes its version from the mocked VER register: value(0x5FF8) is 0xA05FF85A,
    // and its top byte is 0xA0. The head still comes first, as the board is found before the key
    // is rejected.
    cli::expect_output(mock_pci::run(dir, bus, {"d", "G"}, mem), pci_head() + "Nothing to dump.... \n",
                       cli::usage_text(value(0x5FF8) >> 24), 1);
}

}  // namespace
