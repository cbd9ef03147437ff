// The driver stand-in under the real, unmodified tanager-lb and tanager-drv,
// native and PowerPC: one card for every run and every attachment, the
// drivers' request codes and records byte for byte, the 16-bit bridge, the
// injected faults, and concurrent runs.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli.h"
#include "standin/driver_abi.h"

namespace {

using env_list = std::vector<std::pair<std::string, std::string>>;

// One simulated card for one test, reached through the stand-in.
struct card_fixture {
    cli::temp_dir dir;

    cli::options opt(const env_list &extra = {}) const
    {
        cli::options o;
        o.preload_driver = true;
        o.env = {{"TANAGER_SIM_STATE", dir.file("card")}};
        o.env.insert(o.env.end(), extra.begin(), extra.end());
        return o;
    }
    std::string trace() const { return dir.file("trace"); }
};

std::string hex_bytes(const unsigned char *b)
{
    char out[17];
    for (int i = 0; i < 8; ++i)
        std::snprintf(out + 2 * i, 3, "%02x", b[i]);
    return out;
}

// The 8 record bytes as the program on t lays them out in memory.
std::string record(const cli::target &t, uint32_t first, uint32_t second, int second_bytes)
{
    unsigned char b[8] = {};
    for (int i = 0; i < 4; ++i) {
        int shift = t.emulated ? 24 - 8 * i : 8 * i;  // PowerPC is big-endian
        b[i] = static_cast<unsigned char>(first >> shift);
    }
    for (int i = 0; i < second_bytes; ++i) {
        int shift = t.emulated ? 8 * (second_bytes - 1 - i) : 8 * i;
        b[4 + i] = static_cast<unsigned char>(second >> shift);
    }
    return hex_bytes(b);
}

std::string lb_rec(const cli::target &t, uint32_t offset, uint16_t data)
{
    return record(t, offset, data, 2);
}

std::string pcie_rec(const cli::target &t, uint32_t offset, uint32_t value)
{
    return record(t, offset, value, 4);
}

// The descriptor the trace reports for the open of node ("-" if none).
std::string traced_fd(const std::string &trace, const std::string &node)
{
    std::string key = "open " + node + " ";
    size_t at = trace.find(key);
    if (at == std::string::npos)
        return "-";
    at += key.size();
    return trace.substr(at, trace.find('\n', at) - at);
}

// The count of bad bridge accesses, from the first line of tanager-simctl show.
long bad_accesses(const cli::target &t, const card_fixture &card)
{
    cli::result r = cli::run(t, "tanager-simctl", {"show"}, card.opt());
    size_t comma = r.out.find(", ");
    if (r.status != 0 || comma == std::string::npos)
        return -1;
    return std::strtol(r.out.c_str() + comma + 2, nullptr, 10);
}

TEST(StandIn, OneCardForEveryRunAndEveryAttachment)
{
    for (const cli::target &t : cli::carrier_targets()) {
        SCOPED_TRACE(t.name);
        card_fixture card;
        // a write in one run is read back by the next, through either driver
        cli::result w = cli::run(t, "tanager-drv", {"w", "0x5ff4", "0xA1B2C3D4"}, card.opt());
        EXPECT_EQ(w.out, "Writing 0xA1B2C3D4 @ 0x5FF4\n");
        EXPECT_EQ(w.err, "");
        EXPECT_EQ(w.status, 0);
        const std::string read_back = "Read value = 0xA1B2C3D4 @ register address 0x5FF4\n";
        for (const char *prog : {"tanager-drv", "tanager-lb", "tanager-sim"}) {
            SCOPED_TRACE(prog);
            cli::result r = cli::run(t, prog, {"r", "0x5ff4"}, card.opt());
            EXPECT_EQ(r.out, read_back);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.status, 0);
        }
        w = cli::run(t, "tanager-lb", {"w", "0x5010", "0x11223344"}, card.opt());
        EXPECT_EQ(w.out, "Writing 0x11223344 @ 0x5010\n");
        EXPECT_EQ(w.status, 0);
        cli::result r = cli::run(t, "tanager-drv", {"r", "0x5010"}, card.opt());
        EXPECT_EQ(r.out, "Read value = 0x11223344 @ register address 0x5010\n");
        // the usage text reads the FPGA version through the driver
        cli::result u = cli::run(t, "tanager-lb", {}, card.opt());
        EXPECT_EQ(u.err, cli::usage_text(0x12));
        EXPECT_EQ(u.status, 1);
        EXPECT_EQ(bad_accesses(t, card), 0);
    }
}

// The stand-in states the drivers' interface on its own: its four request
// numbers and two records must be the carrier's, as must the numbers the
// tool asks for (the trace shows them as the programs pass them).
TEST(StandIn, BothSidesUseTheCarriersDriverInterface)
{
    const struct {
        const char *name;
        uint32_t    stand_in;
        uint32_t    carrier;
    } codes[] = {
        {"LB_IOC_GET_REG16", LB_IOC_GET_REG16, 0xC0084C02},
        {"LB_IOC_SET_REG16", LB_IOC_SET_REG16, 0x80084C03},
        {"IOC_GET_REG32",    IOC_GET_REG32,    0x40084E02},
        {"IOC_SET_REG32",    IOC_SET_REG32,    0x80084E03},
    };
    for (const auto &c : codes)
        EXPECT_EQ(c.stand_in, c.carrier) << c.name;
    EXPECT_EQ(sizeof(lb_reg16), 8u);
    EXPECT_EQ(offsetof(lb_reg16, data), 4u);
    EXPECT_EQ(sizeof(pcie_reg32), 8u);
    EXPECT_EQ(offsetof(pcie_reg32, value), 4u);

    for (const cli::target &t : cli::carrier_targets()) {
        SCOPED_TRACE(t.name);
        card_fixture card;
        cli::options o = card.opt({{"TANAGER_SIMDRV_TRACE", card.trace()}});
        for (const char *prog : {"tanager-lb", "tanager-drv"}) {
            ASSERT_EQ(cli::run(t, prog, {"w", "0x5ff4", "0x1"}, o).status, 0);
            ASSERT_EQ(cli::run(t, prog, {"r", "0x5ff4"}, o).status, 0);
        }
        std::string asked;
        std::string trace = cli::read_file(card.trace());
        for (size_t at = trace.find("ioctl "); at != std::string::npos; at = trace.find("ioctl ", at + 1))
            asked += trace.substr(at + 6, 10) + " ";
        EXPECT_EQ(asked, "0x80084C03 0x80084C03 0xC0084C02 0xC0084C02 0x80084E03 0x40084E02 ");
    }
}

TEST(StandIn, TraceShowsCodesRecordsAndHalfOrder)
{
    for (const cli::target &t : cli::carrier_targets()) {
        SCOPED_TRACE(t.name);
        card_fixture card;
        cli::options o = card.opt({{"TANAGER_SIMDRV_TRACE", card.trace()}});
        ASSERT_EQ(cli::run(t, "tanager-lb", {"w", "0x5ff4", "0x11223344"}, o).status, 0);
        ASSERT_EQ(cli::run(t, "tanager-lb", {"r", "0x5ff4"}, o).status, 0);
        std::string trace = cli::read_file(card.trace());
        std::string lb = traced_fd(trace, "/dev/heron_fpga_lb");
        // set: low half first, then high; get: the low half reads the
        // register, the high half comes from the bridge's latch
        std::string lb_run =
            "access /dev/heron_fpga_lb 0\n"
            "open /dev/heron_fpga_lb " + lb + "\n";
        EXPECT_EQ(trace,
                  lb_run +
                  "ioctl 0x80084C03 " + lb_rec(t, 0x5FF4, 0x3344) + " 0\n"
                  "ioctl 0x80084C03 " + lb_rec(t, 0x5FF6, 0x1122) + " 0\n"
                  "close " + lb + "\n" +
                  lb_run +
                  "ioctl 0xC0084C02 " + lb_rec(t, 0x5FF4, 0x3344) + " 0\n"
                  "ioctl 0xC0084C02 " + lb_rec(t, 0x5FF6, 0x1122) + " 0\n"
                  "close " + lb + "\n");

        std::remove(card.trace().c_str());
        ASSERT_EQ(cli::run(t, "tanager-drv", {"w", "0x5010", "0x55667788"}, o).status, 0);
        ASSERT_EQ(cli::run(t, "tanager-drv", {"r", "0x5010"}, o).status, 0);
        trace = cli::read_file(card.trace());
        std::string drv = traced_fd(trace, "/dev/zt_simple_pcie_drv");
        EXPECT_EQ(trace,
                  "open /dev/zt_simple_pcie_drv " + drv + "\n"
                  "ioctl 0x80084E03 " + pcie_rec(t, 0x5010, 0x55667788) + " 0\n"
                  "close " + drv + "\n"
                  "open /dev/zt_simple_pcie_drv " + drv + "\n"
                  "ioctl 0x40084E02 " + pcie_rec(t, 0x5010, 0x55667788) + " 0\n"
                  "close " + drv + "\n");
    }
}

TEST(StandIn, AbsentAndRefusedNodes)
{
    struct {
        const char *program;
        env_list    env;
        const char *err;
    } cases[] = {
        {"tanager-lb",  {{"TANAGER_SIMDRV_NODES", ""}},                        "Bad address\n"},
        {"tanager-drv", {{"TANAGER_SIMDRV_NODES", "/dev/heron_fpga_lb"}},      "/dev/zt_simple_pcie_drv: No such file or directory\n"},
        {"tanager-lb",  {{"TANAGER_SIMDRV_DENY", "/dev/heron_fpga_lb"}},       "/dev/heron_fpga_lb: Permission denied\n"},
        {"tanager-drv", {{"TANAGER_SIMDRV_DENY", "/dev/zt_simple_pcie_drv"}},  "/dev/zt_simple_pcie_drv: Permission denied\n"},
        // a node that refuses to open exists even when not listed
        {"tanager-lb",  {{"TANAGER_SIMDRV_NODES", "/dev/ibis_fpga_lb"},
                         {"TANAGER_SIMDRV_DENY", "/dev/egret_fpga_lb"}},       "/dev/egret_fpga_lb: Permission denied\n"},
    };
    for (const cli::target &t : cli::carrier_targets()) {
        for (const auto &c : cases) {
            SCOPED_TRACE(t.name + " " + c.program + " " + c.err);
            card_fixture card;
            cli::result r = cli::run(t, c.program, {"r", "0x5ff8"}, card.opt(c.env));
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, c.err);
            EXPECT_EQ(r.status, 1);
        }
    }
}

TEST(StandIn, ProbeFindsTheFirstListedLocalBusNode)
{
    for (const cli::target &t : cli::carrier_targets()) {
        SCOPED_TRACE(t.name);
        card_fixture card;
        cli::options o = card.opt({{"TANAGER_SIMDRV_NODES", "/dev/ibis_fpga_lb,/dev/egret_fpga_lb"},
                                   {"TANAGER_SIMDRV_TRACE", card.trace()}});
        cli::result r = cli::run(t, "tanager-lb", {"r", "0x5ff8"}, o);
        EXPECT_EQ(r.out, "Read value = 0x12000000 @ register address 0x5FF8\n");
        std::string trace = cli::read_file(card.trace());
        EXPECT_EQ(trace.substr(0, trace.find("ioctl")),
                  "access /dev/heron_fpga_lb -1\n"
                  "access /dev/egret_fpga_lb 0\n"
                  "open /dev/egret_fpga_lb " + traced_fd(trace, "/dev/egret_fpga_lb") + "\n");
    }
}

TEST(StandIn, FailingRequestsReportEioAndChangeNothing)
{
    const std::string get_err = "Error in calling IOC_GET_REG32 in function read_reg32: Input/output error\n";
    const std::string set_err = "Error in calling IOC_SET_REG32 in function write_reg32: Input/output error\n";
    for (const cli::target &t : cli::carrier_targets()) {
        SCOPED_TRACE(t.name);
        card_fixture card;
        ASSERT_EQ(cli::run(t, "tanager-sim", {"w", "0x5ff4", "0x0BADF00D"}, card.opt()).status, 0);
        auto fail = [&](const char *what) { return card.opt({{"TANAGER_SIMDRV_FAIL", what}}); };

        // drv: the transport's perror line; a failed read shows 0
        cli::result r = cli::run(t, "tanager-drv", {"r", "0x5ff4"}, fail("get"));
        EXPECT_EQ(r.out, "Read value = 0x00000000 @ register address 0x5FF4\n");
        EXPECT_EQ(r.err, get_err);
        EXPECT_EQ(r.status, 0);
        r = cli::run(t, "tanager-drv", {"w", "0x5ff4", "0x12345678"}, fail("set@1"));
        EXPECT_EQ(r.out, "Writing 0x12345678 @ 0x5FF4\n");
        EXPECT_EQ(r.err, set_err);
        EXPECT_EQ(r.status, 0);

        // lb: one line per failed request; a failed high half leaves the
        // low half latched and the register as it was
        r = cli::run(t, "tanager-lb", {"w", "0x5ff4", "0x12345678"}, fail("set@2"));
        EXPECT_EQ(r.out, "Writing 0x12345678 @ 0x5FF4\n");
        EXPECT_EQ(r.err, "Error in calling LB_IOC_SET_REG16 @ 0x5FF6: Input/output error\n");
        EXPECT_EQ(r.status, 0);
        // a failed high half of a read leaves the low half in the value
        r = cli::run(t, "tanager-lb", {"r", "0x5ff4"}, fail("get@2"));
        EXPECT_EQ(r.out, "Read value = 0x0000F00D @ register address 0x5FF4\n");
        EXPECT_EQ(r.err, "Error in calling LB_IOC_GET_REG16 @ 0x5FF6: Input/output error\n");
        // the same at the end of a long list (past the items kept parsed)
        std::string long_list;
        for (int i = 0; i < 80; ++i)
            long_list += "set@" + std::to_string(1000 + i) + ",";
        r = cli::run(t, "tanager-lb", {"r", "0x5ff4"}, fail((long_list + "get@2").c_str()));
        EXPECT_EQ(r.out, "Read value = 0x0000F00D @ register address 0x5FF4\n");
        EXPECT_EQ(r.err, "Error in calling LB_IOC_GET_REG16 @ 0x5FF6: Input/output error\n");
        r = cli::run(t, "tanager-sim", {"r", "0x5ff4"}, card.opt());
        EXPECT_EQ(r.out, "Read value = 0x0BADF00D @ register address 0x5FF4\n");

        // the next run works normally again
        ASSERT_EQ(cli::run(t, "tanager-lb", {"w", "0x5ff4", "0x600DCAFE"}, card.opt()).status, 0);
        r = cli::run(t, "tanager-lb", {"r", "0x5ff4"}, card.opt());
        EXPECT_EQ(r.out, "Read value = 0x600DCAFE @ register address 0x5FF4\n");

        // a misspelt fault is reported, never silently ignored
        r = cli::run(t, "tanager-lb", {"r", "0x5ff4"}, fail("gets"));
        EXPECT_EQ(r.err, "tanager-simdrv: TANAGER_SIMDRV_FAIL: unknown item 'gets'\n");
        r = cli::run(t, "tanager-lb", {"r", "0x5ff4"}, fail("get+,set@0+"));
        EXPECT_EQ(r.err, "tanager-simdrv: TANAGER_SIMDRV_FAIL: unknown item 'get+'\n"
                         "tanager-simdrv: TANAGER_SIMDRV_FAIL: unknown item 'set@0+'\n");
        // empty items are no items
        r = cli::run(t, "tanager-drv", {"r", "0x5ff4"}, fail(",,,get,,"));
        EXPECT_EQ(r.out, "Read value = 0x00000000 @ register address 0x5FF4\n");
        EXPECT_EQ(r.err, get_err);
        // a trace that cannot be written is said, once
        const std::string trace = card.dir.file("none/trace");
        r = cli::run(t, "tanager-drv", {"d", "g"}, card.opt({{"TANAGER_SIMDRV_TRACE", trace}}));
        EXPECT_EQ(r.err, "tanager-simdrv: TANAGER_SIMDRV_TRACE: cannot write '" + trace +
                             "': No such file or directory; no trace\n");
        EXPECT_EQ(r.status, 0);
    }
}

TEST(StandIn, TheDriverNodeIsReachedWithStandardInputClosed)
{
    for (const cli::target &t : cli::carrier_targets()) {
        for (const char *prog : {"tanager-lb", "tanager-drv"}) {
            SCOPED_TRACE(t.name + " " + prog);
            card_fixture card;
            cli::options o = card.opt();
            o.close_stdin = true;
            cli::result w = cli::run(t, prog, {"w", "0x5ff4", "0x00C0FFEE"}, o);
            EXPECT_EQ(w.err, "");
            cli::result r = cli::run(t, prog, {"r", "0x5ff4"}, o);
            EXPECT_EQ(r.out, "Read value = 0x00C0FFEE @ register address 0x5FF4\n");
            EXPECT_EQ(r.status, 0);
        }
    }
}

TEST(StandIn, ADamagedCardIsReportedNotUsed)
{
    for (const cli::target &t : cli::carrier_targets()) {
        SCOPED_TRACE(t.name);
        card_fixture card;
        cli::write_file(card.dir.file("card"), "not a card");
        cli::result r = cli::run(t, "tanager-drv", {"r", "0x5ff8"}, card.opt());
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "tanager-simdrv: card state '" + card.dir.file("card") +
                             "' is not a simulated TANAGER card (damaged or foreign file); remove "
                             "it, or overwrite it with 'tanager-simctl reset --force'\n"
                             "/dev/zt_simple_pcie_drv: Input/output error\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(cli::read_file(card.dir.file("card")), "not a card");
    }
}

// A state path that names a driver node (the stand-in's own, or any
// device) is refused with its reason: the card never opens a node as its
// file, and the stand-in never opens its own node again while attaching.
TEST(StandIn, AStateThatIsADeviceNodeIsRefused)
{
    for (const cli::target &t : cli::carrier_targets()) {
        SCOPED_TRACE(t.name);
        for (const char *node : {"/dev/zt_simple_pcie_drv", "/dev/null"}) {
            card_fixture card;
            cli::options o = card.opt();
            o.env[0].second = node;  // TANAGER_SIM_STATE
            cli::result r = cli::run(t, "tanager-drv", {"r", "0x5ff8"}, o);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, std::string("tanager-simdrv: card state '") + node +
                                 "' is a device node, not a card's file: set TANAGER_SIM_STATE to a file of "
                                 "its own\n/dev/zt_simple_pcie_drv: Input/output error\n");
            EXPECT_EQ(r.status, 1);
        }
    }
}

// Parallel runs writing their own registers, while others dump the window
// through the same 16-bit bridge: every write lands whole, and no read finds
// its latch taken by another run.
TEST(StandIn, ConcurrentRunsKeepTheCardConsistent)
{
    struct reg_case {
        const char *program;
        const char *offset;
        const char *value;
        const char *read_back;
    };
    const reg_case writes[] = {
        {"tanager-lb",  "0x5010", "0x10203040", "0x10203040"},
        {"tanager-lb",  "0x5ff4", "0x5A6B7C8D", "0x5A6B7C8D"},
        {"tanager-lb",  "0x6014", "0x000000A1", "0x000000A1"},
        {"tanager-lb",  "0x6030", "0x00000155", "0x00000155"},
        {"tanager-lb",  "0x7014", "0x000000B2", "0x000000B2"},
        {"tanager-lb",  "0x7030", "0x000002AA", "0x000002AA"},
        {"tanager-drv", "0x6020", "0x00000013", "0x00000013"},
        {"tanager-drv", "0x7020", "0x00000024", "0x00000024"},
    };
    for (const cli::target &t : cli::carrier_targets()) {
        SCOPED_TRACE(t.name);
        card_fixture card;
        std::vector<cli::result> results(std::size(writes) + 4);
        std::vector<std::thread> runs;
        for (size_t i = 0; i < std::size(writes); ++i)
            runs.emplace_back([&, i] {
                results[i] = cli::run(t, writes[i].program,
                                      {"w", writes[i].offset, writes[i].value}, card.opt());
            });
        for (size_t i = 0; i < 4; ++i)
            runs.emplace_back([&, i] {
                results[std::size(writes) + i] = cli::run(t, "tanager-lb", {"d", "all"}, card.opt());
            });
        for (std::thread &run : runs)
            run.join();
        for (const cli::result &r : results) {
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.status, 0);
        }
        for (const reg_case &w : writes) {
            SCOPED_TRACE(w.offset);
            cli::result r = cli::run(t, "tanager-lb", {"r", w.offset}, card.opt());
            char offset[8];
            std::snprintf(offset, sizeof offset, "0x%04lX", std::strtoul(w.offset, nullptr, 0));
            EXPECT_EQ(r.out, std::string("Read value = ") + w.read_back + " @ register address " +
                                 offset + "\n");
        }
        EXPECT_EQ(bad_accesses(t, card), 0);
    }
}

}  // namespace
