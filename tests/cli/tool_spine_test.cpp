// The entry point, the peek/poke commands and the two driver transports,
// through the real carrier programs: tanager-sim on the simulated card, and
// the unmodified tanager-lb and tanager-drv with the driver stand-in
// preloaded, native and PowerPC (32-bit, big-endian).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "card_fixture.h"
#include "cli.h"

namespace {

constexpr const char *HERON = "/dev/heron_fpga_lb";
constexpr const char *EGRET = "/dev/egret_fpga_lb";
constexpr const char *IBIS  = "/dev/ibis_fpga_lb";
constexpr const char *PCIE  = "/dev/zt_simple_pcie_drv";

constexpr const char *SET_ERR = "Error in calling IOC_SET_REG32 in function write_reg32: Input/output error\n";
constexpr const char *GET_ERR = "Error in calling IOC_GET_REG32 in function read_reg32: Input/output error\n";

// One test's card, and the stand-in's settings for a program run on it.
struct bench : cli::card {
    std::string nodes;  // empty: the stand-in's default set
    std::string deny;
    bool        close_stdin = false;

    using cli::card::card;

    std::string trace_file() const { return dir.file("trace"); }

    cli::result run(const std::string &program, const std::vector<std::string> &args) const
    {
        cli::options o = opt(program);
        if (o.preload_driver) {
            o.env.push_back({"TANAGER_SIMDRV_TRACE", trace_file()});
            if (!nodes.empty())
                o.env.push_back({"TANAGER_SIMDRV_NODES", nodes});
            if (!deny.empty())
                o.env.push_back({"TANAGER_SIMDRV_DENY", deny});
        }
        o.close_stdin = close_stdin;
        std::remove(trace_file().c_str());
        return cli::run(t, program, args, o);
    }

    // The stand-in's trace of the last run, descriptor numbers shown as FD
    // (the emulator holds descriptors of its own, so the numbers differ).
    std::string trace() const
    {
        std::istringstream in(cli::read_file(trace_file()));
        std::string out, line, fd;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string verb, path, rc;
            words >> verb;
            if (verb == "open") {
                words >> path >> rc;
                if (rc != "-1") {
                    fd   = rc;
                    line = "open " + path + " FD";
                }
            } else if (verb == "close") {
                words >> rc;
                if (rc == fd)
                    line = "close FD";
            }
            out += line + "\n";
        }
        return out;
    }

    void set_version(unsigned version) const { simctl({"bench", "version", std::to_string(version)}); }
};

bool is_32bit(const cli::target &t) { return t.emulated; }

// The 8 bytes of a driver record in the program's memory order, as the
// stand-in traces them: a 32-bit offset, then a 32-bit value or a 16-bit
// half and 16 reserved bits.
std::string record(const cli::target &t, uint32_t offset, uint32_t second, int second_bytes)
{
    auto bytes = [&](uint64_t v, int n) {
        std::string s;
        char b[3];
        for (int i = 0; i < n; ++i) {
            int shift = is_32bit(t) ? 8 * (n - 1 - i) : 8 * i;  // big-endian : little-endian
            std::snprintf(b, sizeof b, "%02x", static_cast<unsigned>((v >> shift) & 0xFF));
            s += b;
        }
        return s;
    };
    std::string r = bytes(offset, 4) + bytes(second, second_bytes);
    if (second_bytes == 2)
        r += "0000";
    return r;
}

std::string lb_set(const cli::target &t, uint32_t offset, uint16_t half, const char *rc = "0")
{
    return "ioctl 0x80084C03 " + record(t, offset, half, 2) + " " + rc + "\n";
}
std::string lb_get(const cli::target &t, uint32_t offset, uint16_t half, const char *rc = "0")
{
    return "ioctl 0xC0084C02 " + record(t, offset, half, 2) + " " + rc + "\n";
}
std::string drv_set(const cli::target &t, uint32_t offset, uint32_t value, const char *rc = "0")
{
    return "ioctl 0x80084E03 " + record(t, offset, value, 4) + " " + rc + "\n";
}
std::string drv_get(const cli::target &t, uint32_t offset, uint32_t value, const char *rc = "0")
{
    return "ioctl 0x40084E02 " + record(t, offset, value, 4) + " " + rc + "\n";
}

std::string hex32(uint32_t v)
{
    char b[16];
    std::snprintf(b, sizeof b, "0x%08X", v);
    return b;
}

constexpr const char *CARRIER_PROGRAMS[] = {"tanager-sim", "tanager-lb", "tanager-drv"};

// Wrong command lines print the usage text with the card's version and
// change nothing on the card.
TEST(ToolSpine, WrongCommandLinesPrintUsage)
{
    const std::vector<std::vector<std::string>> wrong = {
        {}, {"W"}, {"rr"}, {"w", "0x5ff4"}, {"w", "0x5ff4", "7", "8"}, {"r"}, {"r", "0x10", "extra"},
    };
    cli::for_each_program(CARRIER_PROGRAMS, [&](const cli::target &t, const char *program) {
        bench b(t);
        b.set_version(0xA7);
        ASSERT_EQ(b.run(program, {"w", "0x5ff4", "0x600d"}).status, 0);
        for (const auto &args : wrong) {
            SCOPED_TRACE(args.empty() ? "(none)" : args[0] + " x" + std::to_string(args.size()));
            cli::expect_output(b.run(program, args), "", cli::usage_text(0xA7), 1);
        }
        EXPECT_EQ(b.run(program, {"r", "0x5ff4"}).out,
                  "Read value = 0x0000600D @ register address 0x5FF4\n");
    });
}

// Number conversion and the output lines, run in order on one card: each
// write to the scratch register is read back by the next row.
TEST(ToolSpine, PeekPokeLinesAndNumbers)
{
    for (const cli::target &t : cli::carrier_targets()) {
        // strtoul saturates on the 32-bit carrier, keeps the low bits on x86-64.
        const uint32_t big = is_32bit(t) ? 0xFFFFFFFF : 0x23456789;
        struct row {
            std::vector<std::string> args;
            std::string              out;
        };
        const row rows[] = {
            {{"w", "0x5014", "5"}, "Writing 0x00000005 @ 0x5014\n"},
            {{"r", "16"}, "Read value = 0xFFFFFFFF @ register address 0x0010\n"},
            {{"w", "0x5FF4", "-1"}, "Writing 0xFFFFFFFF @ 0x5FF4\n"},
            {{"r", "0x5ff4"}, "Read value = 0xFFFFFFFF @ register address 0x5FF4\n"},
            {{"w", "057764", "010"}, "Writing 0x00000008 @ 0x5FF4\n"},
            {{"r", "24564"}, "Read value = 0x00000008 @ register address 0x5FF4\n"},
            {{"w", "0x5ff4", "0x123456789"}, "Writing " + hex32(big) + " @ 0x5FF4\n"},
            {{"r", "0x5ff4"}, "Read value = " + hex32(big) + " @ register address 0x5FF4\n"},
            {{"w", "0x5ff4", "xyz"}, "Writing 0x00000000 @ 0x5FF4\n"},
            {{"r", "0x5ff4"}, "Read value = 0x00000000 @ register address 0x5FF4\n"},
            {{"w", "0x5ff4", "0x5A5A"}, "Writing 0x00005A5A @ 0x5FF4\n"},
            {{"r", "no digits"}, "Read value = 0xFFFFFFFF @ register address 0x0000\n"},
        };
        for (const char *program : CARRIER_PROGRAMS) {
            SCOPED_TRACE(t.name + " " + program);
            if (!cli::runnable(t, program))
                continue;
            bench b(t);
            for (const row &r : rows) {
                SCOPED_TRACE(r.args[0] + " " + r.args[1]);
                cli::expect_output(b.run(program, r.args), r.out);
            }
        }
        // An offset above 32 bits: the scratch register natively, the
        // saturated (unaligned, undecoded) offset on the carrier.
        SCOPED_TRACE(t.name);
        bench b(t);
        b.run("tanager-sim", {"w", "0x5ff4", "0x77"});
        EXPECT_EQ(b.run("tanager-sim", {"r", "0x100005ff4"}).out,
                  is_32bit(t) ? "Read value = 0xFFFFFFFF @ register address 0xFFFFFFFF\n"
                              : "Read value = 0x00000077 @ register address 0x5FF4\n");
    }
}

// The local-bus driver: a 32-bit access is two 16-bit requests, low half
// first, in the record layout of the program's processor.
TEST(ToolSpine, LocalBusHalvesAndRecords)
{
    for (const cli::target &t : cli::carrier_targets()) {
        SCOPED_TRACE(t.name);
        if (!cli::has_standin(t))
            continue;
        bench b(t);
        std::string open_heron = std::string("access ") + HERON + " 0\nopen " + HERON + " FD\n";

        cli::result w = b.run("tanager-lb", {"w", "0x5ff4", "0x11223344"});
        EXPECT_EQ(w.out, "Writing 0x11223344 @ 0x5FF4\n");
        EXPECT_EQ(b.trace(), open_heron + lb_set(t, 0x5FF4, 0x3344) + lb_set(t, 0x5FF6, 0x1122) +
                                 "close FD\n");

        cli::result r = b.run("tanager-lb", {"r", "0x5ff4"});
        EXPECT_EQ(r.out, "Read value = 0x11223344 @ register address 0x5FF4\n");
        EXPECT_EQ(b.trace(), open_heron + lb_get(t, 0x5FF4, 0x3344) + lb_get(t, 0x5FF6, 0x1122) +
                                 "close FD\n");

        // A top half of 0 is still written.
        b.run("tanager-lb", {"w", "0x5ff4", "0x5566"});
        EXPECT_EQ(b.trace(), open_heron + lb_set(t, 0x5FF4, 0x5566) + lb_set(t, 0x5FF6, 0) +
                                 "close FD\n");
        EXPECT_EQ(b.run("tanager-sim", {"r", "0x5ff4"}).out,
                  "Read value = 0x00005566 @ register address 0x5FF4\n");
    }
}

// Failed local-bus requests print nothing; a read keeps what it has (0, or
// the low half when the high half fails); a failed low half ends the write.
TEST(ToolSpine, LocalBusFailedRequests)
{
    for (const cli::target &t : cli::carrier_targets()) {
        SCOPED_TRACE(t.name);
        if (!cli::has_standin(t))
            continue;
        bench b(t);
        b.run("tanager-sim", {"w", "0x5ff4", "0x11223344"});

        // One line on standard error per failed request, naming it and the
        // half's offset; standard output and the exit status as without it.
        const std::string get_err = "Error in calling LB_IOC_GET_REG16 @ ";
        const std::string set_err = "Error in calling LB_IOC_SET_REG16 @ ";
        const std::string eio     = ": Input/output error\n";
        struct row {
            const char              *fail;
            std::vector<std::string> args;
            std::string              out;
            std::string              err;
            std::string              requests;
        };
        const row rows[] = {
            {"get", {"r", "0x5ff4"}, "Read value = 0x00000000 @ register address 0x5FF4\n", get_err + "0x5FF4" + eio,
             lb_get(t, 0x5FF4, 0, "-1")},
            {"get@2", {"r", "0x5ff4"}, "Read value = 0x00003344 @ register address 0x5FF4\n",
             get_err + "0x5FF6" + eio, lb_get(t, 0x5FF4, 0x3344) + lb_get(t, 0x5FF6, 0, "-1")},
            {"set", {"w", "0x5ff4", "0xAABBCCDD"}, "Writing 0xAABBCCDD @ 0x5FF4\n", set_err + "0x5FF4" + eio,
             lb_set(t, 0x5FF4, 0xCCDD, "-1")},
            {"set@2", {"w", "0x5ff4", "0xAABBCCDD"}, "Writing 0xAABBCCDD @ 0x5FF4\n", set_err + "0x5FF6" + eio,
             lb_set(t, 0x5FF4, 0xCCDD) + lb_set(t, 0x5FF6, 0xAABB, "-1")},
        };
        for (const row &r : rows) {
            SCOPED_TRACE(r.fail);
            b.fail = r.fail;
            cli::expect_output(b.run("tanager-lb", r.args), r.out, r.err);
            EXPECT_EQ(b.trace(), std::string("access ") + HERON + " 0\nopen " + HERON + " FD\n" +
                                     r.requests + "close FD\n");
        }
        b.fail = "";
        EXPECT_EQ(b.run("tanager-sim", {"r", "0x5ff4"}).out,
                  "Read value = 0x11223344 @ register address 0x5FF4\n");

        // The usage text shows version 0 when its read fails.
        b.fail = "get";
        cli::result usage = b.run("tanager-lb", {});
        EXPECT_EQ(usage.err, get_err + "0x5FF8" + eio + cli::usage_text(0));
        EXPECT_EQ(usage.status, 1);
    }
}

// The PCIe driver: one request per access, perror lines on failure.
TEST(ToolSpine, PcieDriverRequestsAndFailures)
{
    for (const cli::target &t : cli::carrier_targets()) {
        SCOPED_TRACE(t.name);
        if (!cli::has_standin(t))
            continue;
        bench b(t);
        std::string open_drv = std::string("open ") + PCIE + " FD\n";

        cli::result w = b.run("tanager-drv", {"w", "0x5ff4", "0x11223344"});
        EXPECT_EQ(w.out, "Writing 0x11223344 @ 0x5FF4\n");
        EXPECT_EQ(w.err, "");
        EXPECT_EQ(b.trace(), open_drv + drv_set(t, 0x5FF4, 0x11223344) + "close FD\n");

        cli::result r = b.run("tanager-drv", {"r", "0x5ff4"});
        EXPECT_EQ(r.out, "Read value = 0x11223344 @ register address 0x5FF4\n");
        EXPECT_EQ(b.trace(), open_drv + drv_get(t, 0x5FF4, 0x11223344) + "close FD\n");

        struct row {
            const char              *fail;
            std::vector<std::string> args;
            std::string              out;
            std::string              err;
            int                      status;
        };
        const row rows[] = {
            {"set", {"w", "0x5ff4", "0xAABBCCDD"}, "Writing 0xAABBCCDD @ 0x5FF4\n", SET_ERR, 0},
            {"get", {"r", "0x5ff4"}, "Read value = 0x00000000 @ register address 0x5FF4\n", GET_ERR, 0},
            {"get", {}, "", GET_ERR + cli::usage_text(0), 1},
        };
        for (const row &f : rows) {
            SCOPED_TRACE(f.fail);
            b.fail = f.fail;
            cli::expect_output(b.run("tanager-drv", f.args), f.out, f.err, f.status);
        }
        b.fail.clear();
        EXPECT_EQ(b.run("tanager-drv", {"r", "0x5ff4"}).out,
                  "Read value = 0x11223344 @ register address 0x5FF4\n");
    }
}

// Nodes that are missing or refuse the open end the run with the system's
// error text and no usage text, even for an unknown command.
TEST(ToolSpine, DriverNodeFailures)
{
    struct row {
        const char *what;
        const char *program;
        std::string nodes;
        std::string deny;
        std::string err;
        std::string trace;
    };
    const std::string probe_all = std::string("access ") + HERON + " -1\naccess " + EGRET +
                                  " -1\naccess " + IBIS + " -1\n";
    const row rows[] = {
        {"no local-bus node", "tanager-lb", PCIE, "", "Bad address\n", probe_all},
        {"local-bus node refused", "tanager-lb", "", HERON,
         std::string(HERON) + ": Permission denied\n",
         std::string("access ") + HERON + " 0\nopen " + HERON + " -1 EACCES\naccess " + HERON + " 0\n"},
        {"egret refused", "tanager-lb", std::string(EGRET) + "," + IBIS, EGRET,
         std::string(EGRET) + ": Permission denied\n",
         std::string("access ") + HERON + " -1\naccess " + EGRET + " 0\nopen " + EGRET +
             " -1 EACCES\naccess " + HERON + " -1\naccess " + EGRET + " 0\n"},
        {"no PCIe driver node", "tanager-drv", HERON, "",
         std::string(PCIE) + ": No such file or directory\n",
         std::string("open ") + PCIE + " -1 ENOENT\n"},
        {"PCIe driver node refused", "tanager-drv", "", PCIE,
         std::string(PCIE) + ": Permission denied\n", std::string("open ") + PCIE + " -1 EACCES\n"},
    };
    for (const cli::target &t : cli::carrier_targets()) {
        if (!cli::has_standin(t))
            continue;
        for (const row &r : rows) {
            SCOPED_TRACE(t.name + ": " + r.what);
            bench b(t);
            b.nodes = r.nodes;
            b.deny  = r.deny;
            for (const char *cmd : {"r", "xyz"}) {
                cli::expect_output(b.run(r.program, {cmd, "0x5ff4"}), "", r.err, 1);
                EXPECT_EQ(b.trace(), r.trace);
            }
        }
    }
}

// The probe takes the first node that exists, in the order heron, egret,
// ibis.
TEST(ToolSpine, LocalBusProbeOrder)
{
    for (const cli::target &t : cli::carrier_targets()) {
        SCOPED_TRACE(t.name);
        if (!cli::has_standin(t))
            continue;
        bench b(t);
        b.nodes = std::string(IBIS) + "," + EGRET;
        cli::result res = b.run("tanager-lb", {"w", "0x5ff4", "0x1"});
        EXPECT_EQ(res.out, "Writing 0x00000001 @ 0x5FF4\n");
        EXPECT_EQ(res.status, 0);
        EXPECT_EQ(b.trace(), std::string("access ") + HERON + " -1\naccess " + EGRET +
                                 " 0\nopen " + EGRET + " FD\n" + lb_set(t, 0x5FF4, 1) +
                                 lb_set(t, 0x5FF6, 0) + "close FD\n");
    }
}

// Started with standard input closed, the node gets descriptor 0, the
// handle that means "no driver": the programs move it and still reach the
// driver.
TEST(ToolSpine, StandardInputClosed)
{
    for (const cli::target &t : cli::carrier_targets()) {
        if (!cli::has_standin(t))
            continue;
        for (const char *program : {"tanager-lb", "tanager-drv"}) {
            SCOPED_TRACE(t.name + " " + program);
            const bool lb = std::string(program) == "tanager-lb";
            bench b(t);
            b.close_stdin = true;
            cli::expect_output(b.run(program, {"w", "0x5ff4", "0xBEEF"}), "Writing 0x0000BEEF @ 0x5FF4\n");

            const std::string node = lb ? HERON : PCIE;
            const std::string head = (lb ? "access " + node + " 0\n" : std::string()) + "open " + node +
                                     " 0\nclose 0\n";
            const std::string requests = lb ? lb_set(t, 0x5FF4, 0xBEEF) + lb_set(t, 0x5FF6, 0)
                                            : drv_set(t, 0x5FF4, 0xBEEF);
            std::string raw = cli::read_file(b.trace_file());
            EXPECT_EQ(raw.substr(0, head.size()), head);
            std::string rest = raw.substr(std::min(head.size(), raw.size()));
            EXPECT_EQ(rest.substr(0, requests.size()), requests);
            std::string last = rest.substr(std::min(requests.size(), rest.size()));
            EXPECT_TRUE(last.rfind("close ", 0) == 0 && last != "close 0\n") << last;

            cli::result r = b.run(program, {"r", "0x5ff4"});
            EXPECT_EQ(r.out, "Read value = 0x0000BEEF @ register address 0x5FF4\n");
            EXPECT_EQ(r.status, 0);
        }
    }
}

}  // namespace

// Output that cannot be written (a full disk) is reported on standard error
// at exit, once, whether the command flushed its line (r, wd) or left it to
// the exit (d, dd); the exit status stays the command's. The usage text,
// which goes to standard error, writes nothing to standard output.
TEST(ToolSpine, UnwritableOutputIsReported)
{
    const std::string full = "Error in writing standard output: No space left on device\n";
    struct row {
        std::vector<std::string> args;
        std::string              err;
        int                      status;
    };
    const row rows[] = {
        {{"d", "all"}, full, 0},
        {{"r", "0x5ff8"}, full, 0},
        {{"dd", "h"}, full, 0},
        {{"wd", "l", "0x147", "0x1a"}, full, 0},
        {{"x"}, cli::usage_text(0x12), 1},
    };
    constexpr const char *programs[] = {"tanager-sim", "tanager-drv"};
    cli::for_each_program(programs, [&](const cli::target &t, const char *program) {
        bench b(t);
        for (const row &r : rows) {
            SCOPED_TRACE(r.args[0]);
            cli::options o = b.opt(program);
            o.stdout_path  = "/dev/full";
            cli::result got = cli::run(t, program, r.args, o);
            EXPECT_EQ(got.out, "");
            EXPECT_EQ(got.err, r.err);
            EXPECT_EQ(got.status, r.status);
        }
    });
}
