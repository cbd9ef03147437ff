// Bad input to tanager-analyze: a message naming the file and line on
// standard error, exit status 2, nothing on standard output and no plot file.

#include <gtest/gtest.h>

#include <sys/stat.h>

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
        {"wrong header", "capture", "ADC0 A\tADC0 B\n" + rows(4096), ":1: not a capture: the header \"ADC0 A<TAB>ADC0 B<TAB>ADC1 A<TAB>ADC1 B\" expected, not \"ADC0 A<TAB>ADC0 B\""},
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
                       "tanager-analyze: <stdin>:1: not a capture: the header \"ADC0 A<TAB>ADC0 B<TAB>ADC1 A<TAB>ADC1 B\" "
                       "expected, not \"ADC0 A\"\n",
                       2);
}

TEST(AnalyzeBadInput, WrongCommandLine)
{
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{}, {"capture"}, {"frobnicate"}, {"dump", "x", "--mode", "b2"},
          {"capture", "x", "--fs", "-5"}, {"capture", "x", "--plot", "out.jpg"}, {"capture", "x", "--fs", "nan"},
          {"capture", "x", "--fs", "inf"}, {"capture", "x", "--fs", "0"}, {"dump", "x", "--ref", "nan"},
          {"dump", "x", "--vcxo", "-inf"}}) {
        cli::result r = analyze(args);
        EXPECT_EQ(r.status, 2) << args.size();
        EXPECT_NE(r.err, "");
    }
    cli::expect_output(analyze({"--version"}), "tanager-analyze " TANAGER_VERSION "\n");
    // the range's message is one short line
    cli::result r = analyze({"capture", "x", "--fs", "0"});
    EXPECT_EQ(r.err, "--fs: a finite number above 0 expected: 0\nRun with --help for more information.\n");
}

// Output that cannot be written is reported, exit status 2, for every
// command and form; a plot that the file system cannot hold leaves no file
// (a size-limited tmpfs in a user namespace).
TEST(AnalyzeBadInput, LostOutputIsReportedAndLeavesNoPartialPlot)
{
    cli::card c(cli::native());
    const std::string init_out = c.sim({"i"}).out, dump = c.dir.file("lmk.txt"), init = c.dir.file("i.txt");
    const std::string capture = c.dir.file("rows.tsv");
    cli::write_file(init, init_out);
    cli::write_file(dump, c.sim({"dd", "l"}).out);
    ASSERT_EQ(c.sim({"c", capture}).status, 0);
    cli::options full;
    full.stdout_path = "/dev/full";
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"capture", capture}, {"capture", capture, "--json"}, {"dump", dump},
          {"dump", dump, "--json"}, {"init", init}, {"init", init, "--json"}}) {
        SCOPED_TRACE(args[0] + " " + args.back());
        EXPECT_EQ(analyze(args).status, 0);
        cli::expect_output(analyze(args, full), "",
                           "tanager-analyze: cannot write standard output: No space left on device\n", 2);
    }

    const std::string fs = c.dir.file("fs");
    ASSERT_EQ(mkdir(fs.c_str(), 0700), 0);
    cli::result r = cli::run_host({"unshare", "-rm", "sh", "-c",
                                   "mount -t tmpfs -o size=64k tmpfs \"$0\" || exit 99; \"$@\"; rc=$?; ls -A \"$0\"; exit $rc",
                                   fs, cli::native().bin_dir + "/tanager-analyze", "capture", capture, "--plot",
                                   fs + "/p.png"});
    if (r.status == 99 || r.err.find("unshare") != std::string::npos)
        GTEST_SKIP() << "no user namespace with a tmpfs here: " << r.err;
    EXPECT_EQ(r.out, "");  // no table, and no file left
    EXPECT_EQ(r.err, "tanager-analyze: " + fs + "/p.png: No space left on device\n");
    EXPECT_EQ(r.status, 2);

    // a name with '%' is the name written
    r = analyze({"capture", capture, "--plot", c.dir.file("run%n.svg")});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(cli::file_exists(c.dir.file("run%n.svg")));
}

// A line's control characters are shown in a message (a CRLF file's \r,
// in a dump or a capture);
// a chip dumped twice with other values: the later is used, and said so.
TEST(AnalyzeBadInput, CarriageReturnsShownAndAChipDumpedTwiceSaid)
{
    cli::temp_dir dir;
    const std::string crlf = dir.file("crlf.txt");
    cli::write_file(crlf, "//---- Dumping LMK04828 Registers ---------\r\n");
    cli::expect_output(analyze({"dump", crlf}), "",
                       "tanager-analyze: " + crlf +
                           ":1: unknown dump format: \"//---- Dumping LMK04828 Registers ---------\\r\"\n",
                       2);
    // a capture written with CRLF line ends: its header, or (a header
    // mended by hand) its first row
    std::string crlf_rows;
    for (int i = 0; i < 100; ++i)
        crlf_rows += "1\t-2\t3\t-4\r\n";
    cli::write_file(crlf, "ADC0 A\tADC0 B\tADC1 A\tADC1 B\r\n" + crlf_rows);
    cli::expect_output(analyze({"capture", crlf}), "",
                       "tanager-analyze: " + crlf +
                           ":1: not a capture: the header \"ADC0 A<TAB>ADC0 B<TAB>ADC1 A<TAB>ADC1 B\" expected, not "
                           "\"ADC0 A<TAB>ADC0 B<TAB>ADC1 A<TAB>ADC1 B\\r\"\n",
                       2);
    cli::write_file(crlf, "ADC0 A\tADC0 B\tADC1 A\tADC1 B\n" + crlf_rows);
    cli::expect_output(analyze({"capture", crlf}), "",
                       "tanager-analyze: " + crlf + ":2: unexpected text after column 4: \"\\r\"\n", 2);

    cli::card c(cli::native());
    const std::string a = c.dir.file("a.txt"), b = c.dir.file("b.txt"), again = c.dir.file("again.txt");
    cli::write_file(a, c.sim({"d", "g"}).out);
    cli::write_file(again, c.sim({"d", "g"}).out);
    ASSERT_EQ(c.sim({"w", "0x5ff4", "0x1234"}).status, 0);  // GPIO SCRATCH
    cli::write_file(b, c.sim({"d", "g"}).out);
    cli::result r = analyze({"dump", a, again});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    r = analyze({"dump", a, b});
    EXPECT_EQ(r.err, "tanager-analyze: " + b + ":1 dumps ZT GPIO Core again, with other values than " + a +
                         ":1: " + b + ":1 is used\n");
    EXPECT_EQ(r.status, 0);
}

// Reading stops at what the largest capture takes, and says why: an endless
// input is never read into memory; a folder is said to be one.
TEST(AnalyzeBadInput, ReadingIsBounded)
{
    cli::temp_dir dir;
    const std::string lines = dir.file("lines");
    // the tool's own line (24 bytes with its end), endlessly, never a capture
    cli::write_file(lines, rows(80000, "start reading adc fifo \n"));
    struct bounded {
        std::string file;
        std::string err;
    } cases[] = {
        {"/dev/zero", "tanager-analyze: /dev/zero:1: a line longer than 256 bytes: not a capture\n"},
        // 65536 rows of 24 bytes and 64 KiB; the byte past it is in line 1638401 / 24 rounded up
        {lines, "tanager-analyze: " + lines + ":" + std::to_string((1638401 + 23) / 24) +
                    ": longer than any capture (1638400 bytes): not read further\n"},
        {dir.path, "tanager-analyze: " + dir.path + ": is a folder, not a file\n"},
    };
    for (const bounded &c : cases) {
        SCOPED_TRACE(c.file);
        cli::expect_output(analyze({"capture", c.file}), "", c.err, 2);
    }
}

}  // namespace
