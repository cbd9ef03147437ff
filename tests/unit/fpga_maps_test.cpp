// The FPGA register maps, the FPGA dump and the ADC capture on a mocked bus.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "mock_bus.h"
#include "reg_desc.h"
#include "tanager.h"
#include "tool_common.h"
#include "zt_platform.h"

namespace {

using mock_bus::D;
using mock_bus::R;
using mock_bus::W;

// Counts rows up to the first null description. The loop tests nothing but that null and never
// compares n with N, so a table without its terminator row would be read past its end.
template <size_t N>
size_t rows_before_terminator(const reg_desc (&table)[N])
{
    size_t n = 0;
    while (table[n].desc != nullptr)
        ++n;
    return n;
}

// ---- Tables -----------------------------------------------------------------

TEST(FpgaMaps, SizesAndTerminators)
{
    // Both sizes include the terminator. For the JESD204 table that is 16 core rows + 4 lanes * 13
    // rows = 68, plus one.
    EXPECT_EQ(std::size(gpio_regs), 23u);
    EXPECT_EQ(std::size(xilinx_jesd204_regs), 69u);
    EXPECT_EQ(rows_before_terminator(gpio_regs), 22u);
    EXPECT_EQ(rows_before_terminator(xilinx_jesd204_regs), 68u);
    // The last row must be zero in its other fields too, not just have a null description. The
    // indexes 22 and 68 follow from the counts above and move when a row is added.
    for (const reg_desc &end : {gpio_regs[22], xilinx_jesd204_regs[68]}) {
        EXPECT_EQ(end.addr, 0u);
        EXPECT_EQ(end.flags, 0u);
        EXPECT_EQ(end.init_val, 0u);
        EXPECT_EQ(end.reset_val, 0u);
    }
}

TEST(FpgaMaps, GpioRowsAndFlags)
{
    // Read-only registers carry REG_RD alone, every other register both flags.
    struct row { uint32_t addr; uint8_t flags; const char *desc; };
    // Rows are in ascending address order, and the test compares by index. A register inserted in
    // the middle of gpio_regs therefore needs its row at the same place here, or all rows after it
    // fail.
    const row expected[] = {
        {0x000, 0x01, "[0] ORDERING_OPTION_B"},
        {0x004, 0x03, "[0] VCXO_EN"},
        {0x010, 0x03, "TRIG_CTRL"},
        {0x014, 0x03, "[2:0] USER_LED"},
        {0x020, 0x03, "[1] ADC1_PDWN [0] ADC0_PDWN"},
        {0x024, 0x01, "ADC_OVR"},
        {0x028, 0x03, "[1] ADC data format 1:binary offset; 0:2's complemtn [0] ADC_RANGE_CLR, self-clear"},
        {0x02C, 0x01, "ADC_0_A_RANGE"},
        {0x030, 0x01, "ADC_0_B_RANGE"},
        {0x034, 0x01, "ADC_1_A_RANGE"},
        {0x038, 0x01, "ADC_1_B_RANGE"},
        {0x040, 0x03, "[0] LMK04828_RST"},
        {0x044, 0x01, "[1] LMK04828_LD2 [0] LMK04828_LD1"},
        {0x04C, 0x03, "[0] LMK04828_SYNC_CTRL"},
        {0x050, 0x01, "[0] HMC835_LD"},
        {0x054, 0x03, "[0] HMC835_CE"},
        {0x070, 0x03, "JESD204_RESET"},
        {0x074, 0x03, "[3] ADC_FIFO_WR_EN [2] ADC_FIFO_RST"},
        {0x078, 0x03, "ADC0_FIFO: [14] empty [13] almost_empty [12] full [11:0] data_count; [30:16] ADC1"},
        {0xFF4, 0x03, "SCRATCH"},
        {0xFF8, 0x01, "VER"},
        {0xFFC, 0x01, "SIG"},
    };
    // With 22 rows the loop below stops just short of the terminator, whose null description has
    // nothing to match here.
    ASSERT_EQ(std::size(expected), 22u);
    for (size_t i = 0; i < std::size(expected); ++i) {
        // The checks below do not print the row, so the trace adds the index to a failure.
        SCOPED_TRACE(i);
        EXPECT_EQ(gpio_regs[i].addr, expected[i].addr);
        EXPECT_EQ(gpio_regs[i].flags, expected[i].flags);
        // The text is compared character by character, so rewording a description in the table
        // means the same edit here.
        EXPECT_STREQ(gpio_regs[i].desc, expected[i].desc);
    }
    // HMC835_CE is the one register with a non-zero value; JESD204_RESET
    // powers on at 7.
    for (const reg_desc &r : gpio_regs) {
        // The range loop covers the whole array, terminator included, so it has to stop at the
        // null description by itself.
        if (r.desc == nullptr)
            break;
        EXPECT_EQ(r.init_val, r.addr == 0x054 ? 1u : 0u) << r.desc;
        EXPECT_EQ(r.reset_val, r.addr == 0x054 ? 1u : r.addr == 0x070 ? 7u : 0u) << r.desc;
    }
}

TEST(FpgaMaps, Jesd204CoreRowsAndConfiguration)
{
    const char *names[16] = {
        "JESD204_VERSION", "JESD204_RESET", "JESD204_ILA_SUPPORT", "JESD204_SCRAMBLING",
        "JESD204_SYSREF_HANDLING", "JESD204_ILA_MULTIFRAMES", "JESD204_TEST_MODES",
        "JESD204_LINK_ERROR_STATUS(Lanes 0 to 7)", "JESD204_OCTETS_PER_FRAME",
        "JESD204_FRAMES_PER_MULTIFRAMES", "JESD204_LANES_IN_USE", "JESD204_SUBCLASS_MODE",
        "JESD204_RX_BUFFER_DELAY", "JESD204_ERROR_REPORTING", "JESD204_SYNC_STATUS",
        "JESD204_LINK_ERROR_STATUS(Lanes 8 to 11)",
    };
    for (uint32_t i = 0; i < 16; ++i) {
        // The core block has no gaps: row i sits at 4 * i, so row 5 is 0x014 and row 15 is 0x03C.
        EXPECT_EQ(xilinx_jesd204_regs[i].addr, 4 * i);
        EXPECT_STREQ(xilinx_jesd204_regs[i].desc, names[i]);
    }
    // The configuration initialisation writes, in table order.
    struct wr { uint32_t addr, init; };
    // Eleven of the 16 core rows are writable. The same values reach both cores in
    // SysrefSequenceAndJesdSetup of the bring-up tests, so a change to one of them has to be made
    // in both places.
    const wr config[] = {{0x004, 0x1}, {0x008, 0x1},  {0x00C, 0x1},  {0x010, 0x10000},
                         {0x018, 0x0}, {0x020, 0x0},  {0x024, 0x1F}, {0x028, 0xF},
                         {0x02C, 0x1}, {0x030, 0x0},  {0x034, 0x101}};
    std::vector<wr> written;
    std::vector<uint32_t> no_flags;
    // One pass sorts the rows by flag: writable rows go to written with their initial value, and
    // rows with no flag at all go to no_flags. Both lists keep table order, which the index
    // comparisons below depend on.
    for (const reg_desc *r = xilinx_jesd204_regs; r->desc != nullptr; ++r) {
        if (r->flags & REG_WR)
            written.push_back({r->addr, r->init_val});
        if (r->flags == 0)
            no_flags.push_back(r->addr);
        // Masking out the two known flags must leave nothing, so a stray third bit fails here.
        EXPECT_EQ(r->flags & ~(REG_RD | REG_WR), 0) << r->desc;
        // No register is write-only: REG_WR comes with REG_RD.
        if (r->flags & REG_WR) {
            EXPECT_TRUE(r->flags & REG_RD) << r->desc;
        }
    }
    // Stops the test on a length mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(written.size(), std::size(config));
    for (size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(written[i].addr, config[i].addr);
        EXPECT_EQ(written[i].init, config[i].init);
    }
    // These are rows 5 and 15. Having no flag keeps them out of the written configuration but not
    // out of the dump, which is expected to read all 68 rows.
    EXPECT_EQ(no_flags, (std::vector<uint32_t>{0x014, 0x03C}));
    EXPECT_EQ(xilinx_jesd204_regs[5].reset_val, 3u);   // ILA multiframes
    EXPECT_EQ(xilinx_jesd204_regs[10].reset_val, 3u);  // lanes in use
    EXPECT_EQ(xilinx_jesd204_regs[2].reset_val, 1u);
    EXPECT_EQ(xilinx_jesd204_regs[11].reset_val, 1u);
}

TEST(FpgaMaps, Jesd204LaneRowsFollowTheRule)
{
    const char *regs[13] = {"ILA_CONFIG_DATA0", "ILA_CONFIG_DATA1", "ILA_CONFIG_DATA2",
                            "ILA_CONFIG_DATA3", "ILA_CONFIG_DATA4", "ILA_CONFIG_DATA5",
                            "ILA_CONFIG_DATA6", "ILA_CONFIG_DATA7", "TEST_MODE_ERR_CNT",
                            "LINK_ERROR_CNT",   "TEST_MODE_ILA_CNT", "TEST_MODE_MF_CNT",
                            "BUFFER_ADJUST"};
    for (uint32_t n = 0; n < 4; ++n) {
        for (uint32_t k = 0; k < 13; ++k) {
            // Lanes follow the 16 core rows in groups of 13. Lane 3, register 12 gives 16 + 39 +
            // 12 = 67, the last row before the terminator.
            const reg_desc &r = xilinx_jesd204_regs[16 + 13 * n + k];
            // The longest name, such as JESD204_LANE0_TEST_MODE_ILA_CNT, has 31 characters, so 40
            // bytes hold it with its null. A longer register name could be cut by snprintf and
            // then fail the comparison.
            char want[40];
            std::snprintf(want, sizeof want, "JESD204_LANE%u_%s", unsigned(n), regs[k]);
            // Lanes are 0x40 apart, but 13 registers fill just 0x34 bytes, so addresses jump
            // between lanes: lane 0 ends at 0x830 and lane 1 starts at 0x840.
            EXPECT_EQ(r.addr, 0x800 + 0x40 * n + 4 * k) << want;
            EXPECT_STREQ(r.desc, want);
            EXPECT_EQ(r.flags, REG_RD) << want;
            EXPECT_EQ(r.init_val, 0u) << want;
            EXPECT_EQ(r.reset_val, 0u) << want;
        }
    }
    // Two literal checks that do not go through the formulas above: row 28 = 16 + 12, and 0x8F0 =
    // 0x800 + 3 * 0x40 + 12 * 4.
    EXPECT_STREQ(xilinx_jesd204_regs[28].desc, "JESD204_LANE0_BUFFER_ADJUST");
    EXPECT_EQ(xilinx_jesd204_regs[67].addr, 0x8F0u);
}

// ---- Dump -------------------------------------------------------------------

struct on_mock_bus : ::testing::Test {
    // The mocked bus is shared by all tests, so it is reset on both sides of a test. The reset
    // afterwards matters for read handlers that capture a local by reference, as in
    // StdoutGets512RowsFromAlternatingPorts: they must not outlive their test.
    void SetUp() override { mock_bus::reset(); }
    void TearDown() override { mock_bus::reset(); }
};

using FpgaDump = on_mock_bus;

TEST_F(FpgaDump, ReadsEveryRowOnceAtItsBlockOffset)
{
    mock_bus::regs[0x7000] = 0x07020400;
    mock_bus::regs[0x70F0] = 0xDEADBEEF;  // not in the table: never read
    // The last table row, lane 3 at 0x8F0, seen through core 1's base of 0x7000. A non-zero value
    // shows that the dump reaches the end of the table.
    mock_bus::regs[0x78F0] = 0x00000ABC;
    testing::internal::CaptureStdout();
    EXPECT_EQ(reg_dump(0, nullptr, 0x7000, "Xilinx JESD204 Core 1", xilinx_jesd204_regs), 0);
    std::string out = testing::internal::GetCapturedStdout();

    std::vector<mock_bus::event> reads = mock_bus::reads();
    // A longer read list would index the table past its last row below, so the count must hold
    // first. The loop then checks that the reads follow table order.
    ASSERT_EQ(reads.size(), 68u);
    EXPECT_EQ(mock_bus::writes().size(), 0u);
    for (size_t i = 0; i < reads.size(); ++i)
        EXPECT_EQ(reads[i].offset, 0x7000 + xilinx_jesd204_regs[i].addr);

    std::istringstream lines(out);
    std::string line;
    std::vector<std::string> all;
    while (std::getline(lines, line))
        all.push_back(line);
    // Three heading lines, one line per row and a closing blank line.
    ASSERT_EQ(all.size(), 3u + 68u + 1u);
    EXPECT_EQ(all[0], "//---- Dumping Xilinx JESD204 Core 1 Registers ---------");
    EXPECT_EQ(all[1], "//---- Base Address = 0x7000 ---------");
    EXPECT_EQ(all[2], "Addr      \tData      \tName");
    EXPECT_EQ(all[3], "0x000\t0x07020400\tJESD204_VERSION");
    // Row 20 is 16 core rows + 4, so lane 0's fifth register at 0x800 + 4 * 4 = 0x810. Rows print
    // the table address without the base, hence 0x810 and not 0x7810.
    EXPECT_EQ(all[3 + 20], "0x810\t0x00000000\tJESD204_LANE0_ILA_CONFIG_DATA4");
    EXPECT_EQ(all[3 + 67], "0x8F0\t0x00000ABC\tJESD204_LANE3_BUFFER_ADJUST");
    // getline returns an empty last entry just when the text ends in two newlines, so this proves
    // the blank line after the last row.
    EXPECT_EQ(all[71], "");
    EXPECT_EQ(out.back(), '\n');
}

TEST_F(FpgaDump, FailedReadShowsZeroNotThePreviousValue)
{
    // SCRATCH is the row directly before VER. Its distinctive value would turn up again in the VER
    // line if the dump kept its read variable from one row to the next.
    mock_bus::regs[0x5FF4] = 0x12345678;
    // Returning false makes the read fail, here for VER alone, and the handler leaves the value
    // untouched. The other reads succeed.
    mock_bus::on_read = [](uint32_t offset, uint32_t *) { return offset != 0x5FF8; };
    testing::internal::CaptureStdout();
    reg_dump(1, nullptr, 0x5000, "ZT GPIO Core", gpio_regs);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("0xFF4\t0x12345678\tSCRATCH\n0xFF8\t0x00000000\tVER\n"), std::string::npos) << out;
}

TEST_F(FpgaDump, KeysAndArgumentCounts)
{
    // An empty out_start means the run must print nothing at all.
    struct run { std::vector<std::string> args; int result; size_t reads; std::string out_start; };
    // Keys match whole and by case, so "G" and "allx" are refused with a message. A second
    // argument is ignored, while none or three are refused in silence. In every refused run the
    // bus stays unread.
    const run runs[] = {
        {{"g"}, 0, 22, "//---- Dumping ZT GPIO Core Registers"},
        {{"j0"}, 0, 68, "//---- Dumping Xilinx JESD204 Core 0 Registers"},
        {{"j1", "ignored"}, 0, 68, "//---- Dumping Xilinx JESD204 Core 1 Registers"},
        {{"all", "extra"}, 0, 22 + 68 + 68, "//---- Dumping ZT GPIO Core Registers"},
        {{"G"}, 1, 0, "Nothing to dump.... \n"},
        {{"allx"}, 1, 0, "Nothing to dump.... \n"},
        {{}, 1, 0, ""},
        {{"g", "h", "i"}, 1, 0, ""},
    };
    for (const run &r : runs) {
        SCOPED_TRACE(r.args.size() ? r.args[0] : "(none)");
        mock_bus::reset();
        // The pointers refer to strings owned by r.args, which outlive the call. The closing null
        // is not counted in the argument count passed on.
        std::vector<char *> argv;
        for (const std::string &a : r.args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        testing::internal::CaptureStdout();
        int result = cmd_dump(static_cast<int>(r.args.size()), argv.data());
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, r.result);
        EXPECT_EQ(mock_bus::reads().size(), r.reads);
        EXPECT_EQ(out.substr(0, r.out_start.size()), r.out_start);
        // A comparison with an empty prefix passes for whatever was printed, so the silent runs
        // need this exact check.
        if (r.out_start.empty()) {
            EXPECT_EQ(out, "");
        }
    }
    // "all" goes GPIO, core 0, core 1.
    mock_bus::reset();
    char all[] = "all";
    char *argv[] = {all, nullptr};
    testing::internal::CaptureStdout();
    cmd_dump(1, argv);
    testing::internal::GetCapturedStdout();
    std::vector<mock_bus::event> reads = mock_bus::reads();
    // The blocks meet where the counts say: 22 GPIO reads take indexes 0 to 21, core 0 takes 22 to
    // 89 and core 1 takes 90 to 157.
    EXPECT_EQ(reads[0].offset, 0x5000u);
    EXPECT_EQ(reads[21].offset, 0x5FFCu);
    EXPECT_EQ(reads[22].offset, 0x6000u);
    EXPECT_EQ(reads[89].offset, 0x68F0u);
    EXPECT_EQ(reads[90].offset, 0x7000u);
    EXPECT_EQ(reads[157].offset, 0x78F0u);
}

// ---- Capture ----------------------------------------------------------------

using Capture = on_mock_bus;

TEST(CaptureSample, DecodesTheUpperTwelveBits)
{
    struct c { uint32_t half; int sample; };
    // The low four bits are dropped and bit 15 is the sign: 0x7FFF becomes 0x7FF = 2047, 0x800F
    // becomes 0x800 = -2048, and 0x000F becomes 0.
    const c cases[] = {{0x7FF0, 2047}, {0x7FFF, 2047}, {0x8000, -2048}, {0xFFF0, -1},
                       {0x0010, 1},    {0x000F, 0},    {0x800F, -2048}, {0x0000, 0}};
    for (const c &x : cases)
        EXPECT_EQ(capture_sample(x.half), x.sample) << std::hex << x.half;
}

// Runs cmd_capture and returns its result, with the captured standard output in *out. The
// arguments are taken by value so that data() gives writable strings that live through the call;
// an empty list gives a count of 0.
int capture(std::vector<std::string> args, std::string *out)
{
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    int result = cmd_capture(static_cast<int>(args.size()), argv.data());
    *out       = testing::internal::GetCapturedStdout();
    return result;
}

TEST_F(Capture, NotFullReadsStatusOnceAndStops)
{
    // Only both full bits start the read-out; every other bit is ignored.
    struct c { uint32_t status; const char *shown; };
    // The full bits are 12 for ADC 0 and 28 for ADC 1. The cases set the first alone, neither, the
    // second alone, and last bit 28 with many others but not bit 12 (0x6EFF).
    const c cases[] = {{0x1000, "0x1000"}, {0x0, "0x0"}, {0x10000000, "0x10000000"},
                       {0x7FFF6EFF, "0x7FFF6EFF"}};
    for (const c &x : cases) {
        mock_bus::reset();
        mock_bus::regs[0x5078] = x.status;
        std::string out;
        EXPECT_EQ(capture({}, &out), 0);
        EXPECT_EQ(out, std::string("ADC1 and ADC0 FIFOs are not full. FIFO status = ") + x.shown + "\n");
        // The exact log fixes the order: pulse the FIFO reset (bit 2), enable writing (bit 3),
        // wait, then read the status once. No sample port is read.
        EXPECT_EQ(mock_bus::log, (std::vector<mock_bus::event>{W(0x5074, 4), D(1), W(0x5074, 0), D(1),
                                                                W(0x5074, 8), D(1000), R(0x5078, x.status)}));
    }
}

TEST_F(Capture, FailedStatusReadCountsAsNotFull)
{
    // The stored status has both full bits set, so the read-out would start if the failed read
    // were taken at its stored value. It must count as 0 instead.
    mock_bus::regs[0x5078] = 0x10001000;
    mock_bus::on_read = [](uint32_t offset, uint32_t *) { return offset != 0x5078; };
    std::string out;
    EXPECT_EQ(capture({}, &out), 0);
    EXPECT_EQ(out, "ADC1 and ADC0 FIFOs are not full. FIFO status = 0x0\n");
}

TEST_F(Capture, StdoutGets512RowsFromAlternatingPorts)
{
    mock_bus::regs[0x5078] = 0x10001000 | 0x6FFF6FFF;  // other bits do not matter
    // Numbers the rows and is shared with the handler by reference.
    uint32_t n = 0;
    // Each port read returns a new word: ADC 0 counts up from 0, ADC 1 down.
    mock_bus::on_read = [&n](uint32_t offset, uint32_t *v) {
        // The upper half is channel A and the lower half channel B. For n = 1 the word is
        // 0x0010FFE0, which decodes to 1 and -2, the row "1, -2" expected below.
        if (offset == 0x8000)
            *v = (n << 4) << 16 | ((0xFFF - n) << 4);
        // The second port gives a constant 2047 and -2048 and then moves n on. A row thus has to
        // read 0x8000 before 0x9000, once each, or the numbers shift.
        if (offset == 0x9000)
            *v = 0x7FF08000, ++n;
        return true;
    };
    std::string out;
    EXPECT_EQ(capture({}, &out), 0);
    std::string want = "start reading adc fifo \nADC0 A\tADC0 B\tADC1 A\tADC1 B\n";
    for (int i = 0; i < 512; ++i)
        want += std::to_string(i) + "\t" + std::to_string(-1 - i) + "\t2047\t-2048\n";
    EXPECT_EQ(out, want);

    std::vector<mock_bus::event> reads = mock_bus::reads();
    // One status read, then two port reads per row. The loop below starts at 1 to skip the status,
    // which leaves 0x8000 on odd indexes.
    ASSERT_EQ(reads.size(), 1u + 2 * 512);
    for (size_t i = 1; i < reads.size(); ++i)
        EXPECT_EQ(reads[i].offset, (i % 2) == 1 ? 0x8000u : 0x9000u);
    // The three writes and three delays belong to the FIFO start, so the read-out itself adds
    // none.
    EXPECT_EQ(mock_bus::writes().size(), 3u);
    EXPECT_EQ(mock_bus::delays().size(), 3u);
}

TEST_F(Capture, FileGets4096Rows)
{
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/fpga-capture-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string path = std::string(tmpl) + "/rows.txt";
    {
        // The inner block closes the stream, which puts the old text on disk before the capture
        // opens the same path. The comparison below then proves that the file was replaced and not
        // appended to.
        std::ofstream old(path);
        old << "old contents that must go\n";
    }
    mock_bus::regs[0x5078] = 0x10001000;
    // The four halves decode to 1, -1, 0 and 2047: 0x000F loses its low four bits and 0x7FFF keeps
    // 0x7FF.
    mock_bus::regs[0x8000] = 0x0010FFF0;
    mock_bus::regs[0x9000] = 0x000F7FFF;
    std::string out;
    EXPECT_EQ(capture({path}, &out), 0);
    // With a file name the column heading goes to the file, and standard output gets the two
    // status lines.
    EXPECT_EQ(out, "start reading adc fifo \n>>> Recording to file '" + path + "'\n");
    std::string want = "ADC0 A\tADC0 B\tADC1 A\tADC1 B\n";
    for (int i = 0; i < 4096; ++i)
        want += "1\t-1\t0\t2047\n";
    std::ifstream in(path, std::ios::binary);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), want);
    EXPECT_EQ(mock_bus::reads().size(), 1u + 2 * 4096);
    // rmdir needs an empty directory, so the file goes first. The checks above are EXPECTs, so a
    // mismatch still reaches this clean-up.
    std::remove(path.c_str());
    rmdir(tmpl);
}

TEST_F(Capture, AFullDiskIsReported)
{
    // A recording cut short must not pass for a complete one.
    mock_bus::regs[0x5078] = 0x10001000;
    std::string out;
    testing::internal::CaptureStderr();
    // On Linux /dev/full opens normally but fails writes for lack of space, so the error shows up
    // while recording. The command still returns 0 and reports the failure on standard error.
    EXPECT_EQ(capture({"/dev/full"}, &out), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "/dev/full: No space left on device\n");
    EXPECT_EQ(out, "start reading adc fifo \n>>> Recording to file '/dev/full'\n");
}

TEST_F(Capture, TwoOptionsTouchNothing)
{
    std::string out;
    EXPECT_EQ(capture({"a", "b"}, &out), 1);
    EXPECT_EQ(out, "");
    // The log holds reads, writes and delays, so an empty one means the arguments are checked
    // before the FIFO reset.
    EXPECT_TRUE(mock_bus::log.empty());
}

}  // namespace
