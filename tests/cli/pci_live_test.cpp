// tanager-pci on the live simulated card, through tanager-simrun's mocked
// PCI bus and the BAR0 trap: every command prints, after its two discovery
// lines, what tanager-sim and tanager-drv (through the driver stand-in) print
// on the same card; its accesses reach the card in the same order; the
// faults of the mapping, and offsets outside the window, never reach it.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "card_fixture.h"
#include "cli.h"

namespace {

using args = std::vector<std::string>;

const std::string HEAD = "tanager: Found AMC Carrier board at 3:0.0\n"
                         "tanager: BAR0 start 0xFE000000 size 0x00010000\n";

// One command of a session, with the bench set up before it (simctl args).
struct step {
    args bench;
    args command;
};

// A session runs on a fresh card; "FILE" in a command is a file of the
// session's own, whose contents count as output.
std::vector<cli::result> session(const std::string &program, const std::vector<step> &steps)
{
    cli::card c(cli::native());
    c.simctl({"bench", "phase", "fixed"});  // captures from the set phases: the programs' compare
    std::vector<cli::result> results;
    for (const step &s : steps) {
        if (!s.bench.empty())
            c.simctl(s.bench);
        args a = s.command;
        std::string file;
        for (std::string &x : a) {
            if (x == "FILE")
                x = file = c.dir.file("capture.txt");
        }
        cli::result r = c.run(program, a);
        if (!file.empty()) {
            // the programs name the file in their output: name it alike
            for (size_t at; (at = r.out.find(file)) != std::string::npos;)
                r.out.replace(at, file.size(), "FILE");
            r.out += "--- FILE ---\n" + cli::read_file(file);
        }
        results.push_back(r);
    }
    return results;
}

std::string shown(const args &a)
{
    std::string s;
    for (const std::string &x : a)
        s += (s.empty() ? "" : " ") + x;
    return s;
}

TEST(PciLive, EveryCommandAsTheOtherProgramsPrintIt)
{
    if (!cli::runnable(cli::native(), "tanager-pci") || !cli::runnable(cli::native(), "tanager-drv"))
        return;
    const std::vector<step> on_board = {
        {{}, {"r", "0x5ff8"}},
        {{}, {"i", "b0"}},
        {{}, {"d", "all"}},
        {{}, {"dd", "l"}},
        {{}, {"dd", "h"}},
        {{}, {"dd", "a0"}},
        {{}, {"dd", "a1"}},
        {{}, {"wd", "a0", "0x571", "0x15"}},
        {{}, {"rd", "a0", "0x571"}},
        {{}, {"wd", "h", "7", "0x300844"}},
        {{}, {"rd", "h", "3"}},
        {{}, {"rs", "fp"}},
        {{}, {"rd", "l", "0x147"}},
        {{}, {"rs", "fpga"}},
        {{}, {"rd", "l", "0x147"}},
        {{}, {"w", "0x5ff4", "0x13579bdf"}},
        {{}, {"r", "0x5ff4"}},
        {{"input", "1", "freq", "24658203.125"}, {"c", "FILE"}},
        {{}, {"c"}},
        {{}, {"rs", "bad"}},  // usage, with the version read through the window
    };
    const std::vector<step> external = {
        {{"bench", "ext-clk", "1"}, {"i", "b1"}},
        {{}, {"d", "g"}},
        {{}, {"c", "FILE"}},
    };
    const std::vector<step> nothing_locks = {
        {{"scenario", "pll-never-lock", "pll2"}, {"i", "b0"}},
        {{}, {"c", "FILE"}},  // the FIFOs never fill
    };
    for (const auto *steps : {&on_board, &external, &nothing_locks}) {
        const std::vector<cli::result> sim = session("tanager-sim", *steps);
        const std::vector<cli::result> drv = session("tanager-drv", *steps);
        const std::vector<cli::result> pci = session("tanager-pci", *steps);
        for (size_t i = 0; i < steps->size(); ++i) {
            SCOPED_TRACE(shown((*steps)[i].command));
            EXPECT_EQ(drv[i].out, sim[i].out);
            EXPECT_EQ(drv[i].err, sim[i].err);
            EXPECT_EQ(drv[i].status, sim[i].status);
            cli::expect_output(pci[i], HEAD + sim[i].out, sim[i].err, sim[i].status);
        }
    }
}

// ---- The accesses ------------------------------------------------------------

struct bus_access {
    char     kind;  // 'r' or 'w'
    uint32_t offset;
    uint32_t value;
    bool operator==(const bus_access &) const = default;
};

std::string text_of(const std::vector<bus_access> &v)
{
    std::string s;
    char line[40];
    for (const bus_access &a : v) {
        std::snprintf(line, sizeof line, "%c 0x%04X 0x%08X\n", a.kind, a.offset, a.value);
        s += line;
    }
    return s;
}

// The BAR0 trap's trace: "r|w <offset> <value>" per line.
std::vector<bus_access> pci_accesses(const std::string &trace)
{
    std::vector<bus_access> v;
    std::istringstream in(trace);
    std::string kind, off, val;
    while (in >> kind >> off >> val)
        v.push_back({kind[0], static_cast<uint32_t>(std::stoul(off, nullptr, 16)),
                     static_cast<uint32_t>(std::stoul(val, nullptr, 16))});
    return v;
}

// The stand-in's trace of the PCIe driver: each request's record, offset and
// value in the native (little-endian) byte order.
std::vector<bus_access> drv_accesses(const std::string &trace)
{
    std::vector<bus_access> v;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) {
        std::istringstream f(line);
        std::string what, code, rec, rc;
        if (!(f >> what >> code >> rec >> rc) || what != "ioctl" || rec.size() != 16 || rc != "0")
            continue;
        auto le = [&](size_t at) {
            uint32_t x = 0;
            for (int b = 3; b >= 0; --b)
                x = x << 8 | static_cast<uint32_t>(std::stoul(rec.substr(at + 2 * static_cast<size_t>(b), 2), nullptr, 16));
            return x;
        };
        v.push_back({code == "0x80084E03" ? 'w' : 'r', le(0), le(8)});
    }
    return v;
}

// The writes, without those of the LMK04828 lock test's reads of 0x182 and
// 0x183 (control word, read frame): how many tries it takes depends on how
// fast the program runs against the PLLs' lock time on the wall clock.
std::vector<bus_access> writes_of(const std::vector<bus_access> &v)
{
    std::vector<bus_access> w;
    for (const bus_access &a : v) {
        bool lock_poll = a.offset == 0x1068 && (a.value >> 16 == 0x8182 || a.value >> 16 == 0x8183);
        if (lock_poll && !w.empty() && w.back().offset == 0x1060)
            w.pop_back();
        else if (a.kind == 'w')
            w.push_back(a);
    }
    return w;
}

TEST(PciLive, AccessesReachTheCardInProgramOrder)
{
    if (!cli::runnable(cli::native(), "tanager-pci") || !cli::runnable(cli::native(), "tanager-drv"))
        return;
    struct cmd {
        args command;
        bool reads_too;  // no polling that depends on time: every read alike
    };
    const cmd cmds[] = {
        {{"d", "all"}, true},
        {{"dd", "l"}, true},
        {{"wd", "h", "7", "0x300844"}, true},
        {{"rd", "a1", "0x571"}, true},
        {{"i", "b0"}, false},
    };
    for (const cmd &x : cmds) {
        SCOPED_TRACE(shown(x.command));
        cli::card drv_card(cli::native());
        const std::string drv_trace = drv_card.dir.file("drv.trace");
        cli::options o = drv_card.opt("tanager-drv");
        o.env.push_back({"TANAGER_SIMDRV_TRACE", drv_trace});
        ASSERT_EQ(cli::run(cli::native(), "tanager-drv", x.command, o).status, 0);

        cli::card pci_card(cli::native());
        pci_card.pci_trace = pci_card.dir.file("pci.trace");
        ASSERT_EQ(pci_card.run("tanager-pci", x.command).status, 0);

        std::vector<bus_access> drv = drv_accesses(cli::read_file(drv_trace));
        std::vector<bus_access> pci = pci_accesses(cli::read_file(pci_card.pci_trace));
        ASSERT_FALSE(pci.empty());
        if (x.reads_too)
            EXPECT_EQ(text_of(pci), text_of(drv));
        else
            EXPECT_EQ(text_of(writes_of(pci)), text_of(writes_of(drv)));
    }
}

// ---- Faults ----------------------------------------------------------------------

TEST(PciLive, FaultsAndRefusedOffsetsNeverReachTheCard)
{
    if (!cli::runnable(cli::native(), "tanager-pci"))
        return;
    const std::string failed = "Failed to map PCIe address";
    struct row {
        const char *what;
        const char *fail;
        args        command;
        std::string out;
        std::string err;
        int         status;
    };
    const row rows[] = {
        {"/dev/mem not openable", "open", {"w", "0x5ff4", "1"}, HEAD,
         "tanager: Unable to open /dev/mem: Permission denied\n" + failed, 1},
        {"mapping refused", "map", {"w", "0x5ff4", "1"}, HEAD,
         "*** ERRNO 1 ***\ntanager: Unable to map BAR: Operation not permitted\n" + failed, 1},
        {"empty items beside the fault", ",,open,", {"w", "0x5ff4", "1"}, HEAD,
         "tanager: Unable to open /dev/mem: Permission denied\n" + failed, 1},
        {"a read past the window", "", {"r", "0x10000"}, HEAD + "Read value = 0x00000000 @ register address 0x10000\n",
         "tanager: offset 0x10000 is outside BAR0 (size 0x00010000)\n", 0},
        {"a write past the window", "", {"w", "0xfffffffc", "1"}, HEAD + "Writing 0x00000001 @ 0xFFFFFFFC\n",
         "tanager: offset 0xFFFFFFFC is outside BAR0 (size 0x00010000)\n", 0},
        {"a word across the window's end", "", {"w", "0xfffe", "1"}, HEAD + "Writing 0x00000001 @ 0xFFFE\n",
         "tanager: offset 0xFFFE is outside BAR0 (size 0x00010000)\n", 0},
        {"a misaligned word", "", {"w", "0x5ff6", "1"}, HEAD + "Writing 0x00000001 @ 0x5FF6\n",
         "tanager: offset 0x5FF6 is not a multiple of 4\n", 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        cli::card c(cli::native());
        c.pci_fail  = r.fail;
        c.pci_trace = c.dir.file("pci.trace");
        const std::string before = c.simctl({"show"});
        cli::expect_output(c.run("tanager-pci", r.command), r.out, r.err, r.status);
        EXPECT_EQ(cli::file_exists(c.pci_trace) ? cli::read_file(c.pci_trace) : "", "");  // no access
        EXPECT_EQ(c.simctl({"show"}), before);
    }

    // The same runs reach the card without the fault or inside the window.
    cli::card c(cli::native());
    c.pci_trace = c.dir.file("pci.trace");
    cli::expect_output(c.run("tanager-pci", {"w", "0xfffc", "0x5a"}), HEAD + "Writing 0x0000005A @ 0xFFFC\n");
    cli::expect_output(c.run("tanager-pci", {"w", "0x5ff4", "1"}), HEAD + "Writing 0x00000001 @ 0x5FF4\n");
    EXPECT_EQ(cli::read_file(c.pci_trace), "w 0xFFFC 0x0000005A\nw 0x5FF4 0x00000001\n");

    // A misspelt fault is named, not ignored.
    c.pci_fail = "mapp";
    cli::result r = c.run("tanager-pci", {"r", "0x5ff4"});
    EXPECT_EQ(r.err, "tanager-simpci: TANAGER_SIMPCI_FAIL: unknown item 'mapp'\n");

    // A trace that cannot be written is said once, however many accesses
    // it misses; the run is as without a trace.
    c.pci_fail = "";
    const std::string dump = c.run("tanager-pci", {"d", "g"}).out;
    c.pci_trace = c.dir.file("none/pci.trace");
    cli::expect_output(c.run("tanager-pci", {"d", "g"}), dump,
                       "tanager-simpci: TANAGER_SIMPCI_TRACE: cannot write '" + c.pci_trace +
                           "': No such file or directory; no trace\n");
}

// A program that maps BAR0 as tanager-pci does, inside the same testbed
// with the trap, and makes one access of the given kind.
cli::result probe(const cli::card &c, const std::string &kind)
{
    const std::string bin = cli::native().bin_dir;
    cli::options o = c.opt("tanager-pci");
    o.env.push_back({"TANAGER_SIMPCI_TRACE", c.pci_trace});
    return cli::run_host({bin + "/tanager-simrun", "--pci", bin + "/tests/bar0_trap_probe", "0xFE000000",
                          "0x10000", kind},
                         o);
}

TEST(PciLive, AnAccessTheTrapCannotMakeStopsTheProgram)
{
    if (!cli::runnable(cli::native(), "tanager-pci"))
        return;
    cli::card c(cli::native());
    c.pci_trace = c.dir.file("pci.trace");
    cli::expect_output(probe(c, "word"), "0x12000000\n");  // the trap is there
    EXPECT_EQ(cli::read_file(c.pci_trace), "r 0x5FF8 0x12000000\n");

    const std::string before = c.simctl({"show"});
    cli::result r = probe(c, "short");
    EXPECT_EQ(r.err.rfind("tanager-simpci: access to BAR0 offset 0x5FF4 at 0x", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(" (bytes 66 "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" not made: 16-bit operand size (prefix 66)\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.status, SIGABRT);  // umockdev-run's status for a child killed by SIGABRT
    EXPECT_EQ(cli::read_file(c.pci_trace), "r 0x5FF8 0x12000000\n");  // nothing more
    EXPECT_EQ(c.simctl({"show"}), before);

    // A fault outside the window is the program's own, handled as without
    // the trap: natively the default action ends it (umockdev-run passes the
    // SIGSEGV on as its own), in a sanitizer build the sanitizer reports it.
    r = probe(c, "outside");
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.err.find("tanager-simpci"), std::string::npos) << r.err;
    if (r.err.empty()) {
        EXPECT_EQ(r.status, 128 + SIGSEGV);
    }
    EXPECT_EQ(cli::read_file(c.pci_trace), "r 0x5FF8 0x12000000\n");
}

}  // namespace
