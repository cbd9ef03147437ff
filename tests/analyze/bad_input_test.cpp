// Bad input to tanager-analyze: a message naming the file and line on
// standard error, exit status 2, nothing on standard output and no plot file.

#include <gtest/gtest.h>

#include "analyze_support.h"
#include "card_fixture.h"

namespace {

using analyze_test::analyze;

std::string rows(int n, const char *row = "1\t-2\t3\t-4\n")
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += row;
    return s;
}

constexpr const char *HEADER = "ADC0 A\tADC0 B\tADC1 A\tADC1 B\n";

// The first rows of the tool's LMK04828 dump.
constexpr const char *LMK_HEAD =
    "found device name = l\n"
    "//---- Dumping LMK04828 Registers ---------\n"
    "Addr\t  \tData      \tName\n"
    "0x0000 \t0x00\t[7] Reset; [4] SPI_3WIRE_DIS\n"
    "0x0002 \t0x00\t[0] POWERDOWN\n";

struct bad_case {
    const char *what;
    const char *command;   // capture, dump or init
    std::string content;
    std::string message;   // after "tanager-analyze: FILE"
};

TEST(AnalyzeBadInput, MessageNamesFileAndLineExitTwoNothingWritten)
{
    const bad_case cases[] = {
        {"empty capture", "capture", "", ":1: empty file"},
        {"wrong header", "capture", "ADC0 A\tADC0 B\n" + rows(4096), ":1: not a capture: the header \"ADC0 A<TAB>ADC0 B<TAB>ADC1 A<TAB>ADC1 B\" expected"},
        {"text in a number column", "capture", HEADER + rows(6) + "1\t2\tabc\t4\n" + rows(4089),
         ":8: column 3 (ADC1 A): not a 12-bit sample"},
        {"sample out of range", "capture", HEADER + rows(2) + "1\t2\t3\t2048\n" + rows(4093),
         ":4: column 4 (ADC1 B): not a 12-bit sample"},
        {"truncated in a row", "capture", HEADER + rows(3000) + "1\t2", ":3002: row has 2 of 4 columns"},
        {"too few rows", "capture", HEADER + rows(63), ":64: truncated: 63 rows, a capture has 64 to 65536"},
        {"too many rows", "capture", HEADER + rows(65537), ":65538: too long: a capture has 64 to 65536 rows"},
        {"empty dump", "dump", "", ":1: empty file"},
        {"unknown dump format", "dump", "//---- Dumping LMK04838 Registers ---------\n",
         ":1: unknown dump format: \"//---- Dumping LMK04838 Registers ---------\""},
        {"not a dump", "dump", "ADC0 A\tADC0 B\tADC1 A\tADC1 B\n", ":1: unknown dump format: not a line of a tanager dump"},
        {"truncated dump", "dump", LMK_HEAD, ":5: truncated: the dump of LMK04828 ends after 2 of 122 registers"},
        {"text in a dump's number column", "dump",
         std::string(LMK_HEAD).replace(std::string(LMK_HEAD).find("0x00\t[0]"), 4, "0xZZ"),
         ":5: column 2 (Data): \"0xZZ\" is not a hexadecimal number"},
        {"wrong column line", "dump", "//---- Dumping ZT GPIO Core Registers ---------\n"
                                      "//---- Base Address = 0x5000 ---------\nAddr\tData\tName\n",
         ":3: expected the column line of a FPGA dump"},
        {"no bring-up", "init", "Nothing to dump.... \n", ":1: no bring-up in it (no \"Initializing the board with\" line)"},
        {"empty bring-up output", "init", "", ":1: empty file"},
    };
    for (const bad_case &c : cases) {
        SCOPED_TRACE(c.what);
        cli::temp_dir dir;
        std::string file = dir.file("input.txt"), plot = dir.file("out.png");
        cli::write_file(file, c.content);
        std::vector<std::string> args = {c.command, file};
        if (std::string(c.command) == "capture")
            args.insert(args.end(), {"--plot", plot, "--json"});
        cli::expect_output(analyze(args), "", "tanager-analyze: " + file + c.message + "\n", 2);
        EXPECT_FALSE(cli::file_exists(plot));
    }
    // A file that is not there, and standard input named as such.
    cli::expect_output(analyze({"dump", "/nonexistent/x"}), "", "tanager-analyze: /nonexistent/x: cannot be opened\n", 2);
    cli::options o;
    o.stdin_data = "ADC0 A\n";
    cli::expect_output(analyze({"capture", "-"}, o), "",
                       "tanager-analyze: <stdin>:1: not a capture: the header \"ADC0 A<TAB>ADC0 B<TAB>ADC1 A<TAB>ADC1 B\" expected\n", 2);
}

TEST(AnalyzeBadInput, WrongCommandLine)
{
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{}, {"capture"}, {"frobnicate"}, {"dump", "x", "--mode", "b2"},
          {"capture", "x", "--fs", "-5"}, {"capture", "x", "--plot", "out.jpg"}}) {
        cli::result r = analyze(args);
        EXPECT_EQ(r.status, 2) << args.size();
        EXPECT_NE(r.err, "");
    }
    cli::expect_output(analyze({"--version"}), "tanager-analyze " TANAGER_VERSION "\n");
}

}  // namespace
