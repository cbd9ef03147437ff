// The chip register commands dd, wd, rd and rs through the real carrier
// programs: tanager-sim on the simulated card, and the unmodified
// tanager-lb and tanager-drv through the driver stand-in, native and
// PowerPC. After `i` the chips' registers must hold what the maps write;
// the goldens of those dumps mark with '?' the digits that only the chip
// decides (status, checksums, lock read-backs).

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "card_fixture.h"
#include "cli.h"

namespace {

constexpr const char *PROGRAMS[] = {"tanager-sim", "tanager-lb", "tanager-drv"};
constexpr unsigned    SIM_VERSION = 0x12;  // the simulated card's FPGA version

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// Line n (from 0) of text; when text has no such line, a test failure that
// shows the text, and "".
std::string line_at(const std::string &text, size_t n)
{
    const std::vector<std::string> lines = lines_of(text);
    if (n < lines.size())
        return lines[n];
    ADD_FAILURE() << "no line " << n + 1 << " in an output of " << lines.size() << " lines:\n" << text;
    return "";
}

std::string golden(const std::string &name)
{
    const std::string path = std::string(TANAGER_SOURCE_DIR) + "/tests/cli/" + name;
    EXPECT_TRUE(cli::file_exists(path)) << path;
    return cli::read_file(path);
}

// Byte for byte, but a '?' in the golden stands for any hex digit.
void expect_matches(const std::string &out, const std::string &gold)
{
    const std::vector<std::string> got = lines_of(out), want = lines_of(gold);
    EXPECT_EQ(got.size(), want.size());
    EXPECT_EQ(out.empty() ? '\0' : out.back(), '\n');
    for (size_t i = 0; i < got.size() && i < want.size(); ++i) {
        bool same = got[i].size() == want[i].size();
        for (size_t c = 0; same && c < got[i].size(); ++c)
            same = want[i][c] == '?' ? std::isxdigit(static_cast<unsigned char>(got[i][c])) != 0
                                     : want[i][c] == got[i][c];
        EXPECT_TRUE(same) << "line " << i + 1 << "\n  got:  " << got[i] << "\n  want: " << want[i];
    }
}

// Register rows of a dump: address -> value text.
std::map<std::string, std::string> rows_of(const std::string &dump)
{
    std::map<std::string, std::string> out;
    for (const std::string &line : lines_of(dump))
        if (line.rfind("0x", 0) == 0 && line.size() > 10) {
            const size_t tab = line.find('\t', 8);
            out[line.substr(0, 6)] = line.substr(10, tab - 10);
        }
    return out;
}

// The structure every dump has: found line, header, column line, rows with
// `digits` value digits, the empty line.
void expect_dump_shape(const std::string &out, const char *key, const char *name, size_t rows,
                       size_t digits)
{
    const std::vector<std::string> lines = lines_of(out);
    ASSERT_EQ(lines.size(), rows + 4) << out;
    EXPECT_EQ(lines[0], std::string("found device name = ") + key);
    EXPECT_EQ(lines[1], std::string("//---- Dumping ") + name + " Registers ---------");
    EXPECT_EQ(lines[2], "Addr\t  \tData      \tName");
    EXPECT_EQ(lines.back(), "");
    for (size_t i = 3; i < lines.size() - 1; ++i) {
        const std::string &l = lines[i];
        const size_t tab = l.find('\t', 8);
        EXPECT_TRUE(l.size() > 8 && l.compare(6, 4, " \t0x") == 0 && tab == 10 + digits) << l;
    }
}

// The HMC835 pair's dump at power-on: 24 rows of six digits, the chip ID first.
void expect_hmc_power_on_dump(const std::string &h)
{
    expect_dump_shape(h, "h", "HMC835", 24, 6);
    EXPECT_EQ(line_at(h, 3), "0x0000 \t0xC7701A\tChip ID = 0xC7701A");
}

TEST(DeviceCmds, DumpsAtPowerOn)
{
    cli::for_each_program(PROGRAMS, [&](const cli::target &t, const char *program) {
        cli::card c(t);
        const std::string l = c.ok({"dd", "l"}, program);
        expect_dump_shape(l, "l", "LMK04828", 122, 2);
        std::map<std::string, std::string> lmk = rows_of(l);
        // The identity the LMK04828 reports.
        EXPECT_EQ(lmk["0x0003"], "06");
        EXPECT_EQ(lmk["0x0004"], "D0");
        EXPECT_EQ(lmk["0x0005"], "5B");
        EXPECT_EQ(lmk["0x0006"], "20");
        EXPECT_EQ(lmk["0x000C"], "51");
        EXPECT_EQ(lmk["0x000D"], "04");
        // Table order: 0x171..0x17D come before 0x166.
        EXPECT_LT(l.find("0x017D \t"), l.find("0x0166 \t"));

        expect_hmc_power_on_dump(c.ok({"dd", "h"}, program));

        for (const char *key : {"a0", "a1"}) {
            const std::string a = c.ok({"dd", key}, program);
            expect_dump_shape(a, key, key[1] == '0' ? "AD9234 0" : "AD9234 1", 120, 2);
            std::map<std::string, std::string> adc = rows_of(a);
            EXPECT_EQ(adc["0x0003"], "03");
            EXPECT_EQ(adc["0x0004"], "CE");
            EXPECT_EQ(adc["0x0005"], "00");
            EXPECT_EQ(adc["0x0006"].substr(0, 1), "A");
            EXPECT_EQ(adc["0x000C"], "56");
            EXPECT_EQ(adc["0x000D"], "04");
        }
    });
}

// On-board clock initialisation leaves every written register of the four
// chips holding its table value (the self-clearing resets read 0, and the
// SYSREF synchronisation has rewritten 0x139, 0x143 and 0x144). Then `rs`
// and `wd` change single registers.
TEST(DeviceCmds, RegistersAfterInitialisation)
{
    for (const cli::target &t : cli::carrier_targets()) {
        SCOPED_TRACE(t.name);
        cli::card c(t);
        ASSERT_EQ(c.sim({"i", "b0"}).status, 0);
        expect_matches(c.ok({"dd", "h"}), golden("device_cmds_dd_h_init.golden"));
        expect_matches(c.ok({"dd", "a0"}), golden("device_cmds_dd_a0_init.golden"));
        // Both ADCs hold the same configuration.
        std::string a1_gold = golden("device_cmds_dd_a0_init.golden");
        a1_gold.replace(a1_gold.find("= a0"), 4, "= a1");
        a1_gold.replace(a1_gold.find("AD9234 0"), 8, "AD9234 1");
        expect_matches(c.ok({"dd", "a1"}), a1_gold);

        EXPECT_EQ(c.ok({"rs", "fp"}), "");
        EXPECT_EQ(c.ok({"wd", "l", "0x13b", "0x20"}), "Wrote 0x20 @ 0x13B to device l\n");
        EXPECT_EQ(c.ok({"wd", "l", "0x100", "0x24"}), "Wrote 0x24 @ 0x100 to device l\n");
        expect_matches(c.ok({"dd", "l"}), golden("device_cmds_dd_l_init.golden"));
    }
}

// The external-clock table differs from the on-board one in 20 values, and
// the chip ends up holding exactly those.
TEST(DeviceCmds, ExternalClockTableOnTheChip)
{
    const std::map<std::string, std::string> changed = {
        {"0x0100", "24"}, {"0x0108", "24"}, {"0x010E", "FB"}, {"0x0110", "21"}, {"0x0113", "02"},
        {"0x0117", "15"}, {"0x0118", "21"}, {"0x011B", "12"}, {"0x011F", "15"}, {"0x0138", "40"},
        {"0x013B", "20"}, {"0x0140", "F1"}, {"0x0146", "10"}, {"0x0147", "13"}, {"0x0148", "03"},
        {"0x014B", "02"}, {"0x0150", "00"}, {"0x015F", "03"}, {"0x016E", "03"}, {"0x0173", "60"},
    };
    for (const cli::target &t : cli::carrier_targets()) {
        SCOPED_TRACE(t.name);
        cli::card onboard(t), external(t);
        ASSERT_EQ(onboard.sim({"i", "b0"}).status, 0);
        external.sim({"i", "b1"});
        std::map<std::string, std::string> a = rows_of(onboard.ok({"dd", "l"}));
        std::map<std::string, std::string> b = rows_of(external.ok({"dd", "l"}));
        ASSERT_EQ(a.size(), 122u);
        ASSERT_EQ(b.size(), 122u);
        std::map<std::string, std::string> diff;
        for (const auto &[addr, value] : a)
            if (b[addr] != value && addr < "0x0182")  // lock read-backs follow the clocks
                diff[addr] = b[addr];
        EXPECT_EQ(diff, changed);
    }
}

TEST(DeviceCmds, WriteReadAndReferenceSelect)
{
    cli::for_each_program(PROGRAMS, [&](const cli::target &t, const char *program) {
        cli::card c(t);
        EXPECT_EQ(c.ok({"wd", "l", "0x147", "0x1a"}, program), "Wrote 0x1A @ 0x147 to device l\n");
        EXPECT_EQ(c.ok({"rd", "l", "0x147"}, program),
                  "Read value = 0x1A @ register address 0x147 from device l\n");
        EXPECT_EQ(c.ok({"rs", "fpga"}, program), "");
        EXPECT_EQ(c.ok({"rd", "l", "327"}, program),  // decimal 327 = 0x147
                  "Read value = 0xA @ register address 0x147 from device l\n");
        EXPECT_EQ(c.ok({"rs", "fp"}, program), "");
        EXPECT_EQ(c.ok({"rd", "l", "0507"}, program),  // octal 0507 = 0x147
                  "Read value = 0x1A @ register address 0x147 from device l\n");

        // The HMC835 address is printed as typed, not as its frame field.
        EXPECT_EQ(c.ok({"wd", "h", "7", "0x300844"}, program),
                  "Wrote 0x300844 @ 0x7 to device h\n");
        EXPECT_EQ(c.ok({"rd", "h", "7"}, program),
                  "Read value = 0x300844 @ register address 0x7 from device h\n");
        EXPECT_EQ(c.ok({"rd", "a0", "4"}, program),
                  "Read value = 0xCE @ register address 0x4 from device a0\n");

        // A channel argument changes nothing on these controllers.
        const std::string before = c.ok({"rd", "a0", "0x571"}, program);
        EXPECT_EQ(c.ok({"wd", "a1", "0x571", "0x15", "3"}, program),
                  "Wrote 0x15 @ 0x571 to device a1\n");
        EXPECT_EQ(c.ok({"rd", "a1", "0x571", "3"}, program),
                  "Read value = 0x15 @ register address 0x571 from device a1\n");
        EXPECT_EQ(c.ok({"rd", "a0", "0x571"}, program), before);
        EXPECT_EQ(c.ok({"dd", "a1", "3"}, program).substr(0, 24), "found device name = a1\n/");
    });
}

TEST(DeviceCmds, WrongArgumentsPrintUsage)
{
    const std::vector<std::vector<std::string>> wrong = {
        {"dd"},          {"dd", "l", "1", "2"},      {"wd", "l", "0x147"},
        {"wd", "l", "0x147", "1", "2", "3"},         {"rd", "l"},
        {"rd", "l", "1", "2", "3"},                  {"rs"},
        {"rs", "FPGA"},  {"rs", "fpga", "x"},        {"rs", "f"},
        {"rd", "L", "0x182"},                        {"wd", "x", "0x147", "0x1a"},
    };
    for (const cli::target &t : cli::carrier_targets()) {
        SCOPED_TRACE(t.name);
        cli::card c(t);
        const std::string before = c.ok({"rd", "l", "0x147"});
        for (const auto &args : wrong) {
            SCOPED_TRACE(args[0] + " x" + std::to_string(args.size()));
            cli::expect_output(c.sim(args), "", cli::usage_text(SIM_VERSION), 1);
        }
        cli::expect_output(c.sim({"dd", "x"}), "Nothing to dump.... \n", cli::usage_text(SIM_VERSION), 1);
        // None of them reached the chip.
        EXPECT_EQ(c.ok({"rd", "l", "0x147"}), before);
    }
}

// An HMC835 register is read by writing its number into register 0 and
// reading register 0. When that prefix write fails, register 0 still points
// at the register read before: the read must fail (0, as any failed read
// shows), not pass that register off as the one asked for.
TEST(DeviceCmds, AFailedPrefixWriteFailsTheHmcRead)
{
    const std::string failed = "Failed to write SDIO register\n: Input/output error\n";
    struct row {
        const char *program;
        const char *fail;  // the prefix's transmit word
        std::string err;
    };
    const row rows[] = {
        {"tanager-drv", "set@3", "Error in calling IOC_SET_REG32 in function write_reg32: Input/output error\n" + failed},
        {"tanager-lb", "set@5", "Error in calling LB_IOC_SET_REG16 @ 0x2068: Input/output error\n" + failed},
    };
    for (const cli::target &t : cli::carrier_targets()) {
        SCOPED_TRACE(t.name);
        if (!cli::has_standin(t))
            continue;
        for (const row &r : rows) {
            SCOPED_TRACE(r.program);
            cli::card c(t);
            c.ok({"wd", "h", "3", "0x123456"});
            c.ok({"wd", "h", "4", "0x654321"});
            EXPECT_EQ(c.ok({"rd", "h", "4"}, r.program), "Read value = 0x654321 @ register address 0x4 from device h\n");
            c.fail = r.fail;
            cli::expect_output(c.run(r.program, {"rd", "h", "3"}),
                               "Read value = 0x0 @ register address 0x3 from device h\n", r.err);
            c.fail = "";
            EXPECT_EQ(c.ok({"rd", "h", "3"}, r.program), "Read value = 0x123456 @ register address 0x3 from device h\n");
        }
    }
}

// A program that fails gives the dump checks a short output: they must
// report it as test failures, not run past the end of its lines.
TEST(DeviceCmds, ShortOutputFailsTheChecksWithoutCrashing)
{
    const cli::target &t = cli::native();
    if (!cli::has_standin(t))
        return;
    cli::card c(t);
    cli::options o = c.opt("tanager-lb");
    o.env.push_back({"TANAGER_SIMDRV_NODES", ""});  // no driver node: the run ends at once
    const cli::result r = cli::run(t, "tanager-lb", {"dd", "h"}, o);
    ASSERT_EQ(r.status, 1);
    for (const std::string &out : {r.out, std::string("found device name = h\n")}) {
        testing::TestPartResultArray failures;
        {
            testing::ScopedFakeTestPartResultReporter intercept(
                testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            expect_hmc_power_on_dump(out);
        }
        EXPECT_GE(failures.size(), 2) << "for the output:\n" << out;  // the shape and the first row
    }
}

// A failed driver request inside a chip transfer is reported by the
// controller layer and the command still prints its line.
TEST(DeviceCmds, DriverFailureInATransfer)
{
    for (const cli::target &t : cli::carrier_targets()) {
        SCOPED_TRACE(t.name);
        if (!cli::has_standin(t))
            continue;
        cli::card drv(t);
        drv.fail = "set@2";  // the transmit word, after the control word
        cli::expect_output(drv.run("tanager-drv", {"wd", "l", "0x147", "0x1a"}), "Wrote 0x1A @ 0x147 to device l\n",
                           "Error in calling IOC_SET_REG32 in function write_reg32: Input/output error\n"
                           "Failed to write SDIO register\n: Input/output error\n");

        // The local bus writes 16-bit halves: the third half-write is the
        // transmit word's first.
        cli::card lb(t);
        lb.fail = "set@3";
        cli::expect_output(lb.run("tanager-lb", {"rd", "a0", "4"}),
                           "Read value = 0x0 @ register address 0x4 from device a0\n",
                           "Error in calling LB_IOC_SET_REG16 @ 0x3068: Input/output error\n"
                           "Failed to write SDIO register\n: Input/output error\n");
    }
}

}  // namespace
