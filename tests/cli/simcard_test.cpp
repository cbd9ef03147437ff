// The simulated card's control program and wrapper: bench inputs and resets
// seen through the tool, the window view, damaged and foreign state files,
// and tanager-simrun attaching the driver programs.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli.h"

namespace {

struct card_fixture {
    cli::temp_dir dir;
    std::string   path = dir.file("card");

    cli::options opt() const
    {
        cli::options o;
        o.env = {{"TANAGER_SIM_STATE", path}};
        return o;
    }
    cli::result simctl(const cli::target &t, const std::vector<std::string> &args) const
    {
        return cli::run(t, "tanager-simctl", args, opt());
    }
    std::string sim_read(const cli::target &t, const char *offset) const
    {
        return cli::run(t, "tanager-sim", {"r", offset}, opt()).out;
    }
};

std::string read_line(const char *value, const char *offset)
{
    return std::string("Read value = ") + value + " @ register address " + offset + "\n";
}

TEST(SimCtl, BenchInputsAndResetsReachTheCard)
{
    for (const cli::target &t : cli::carrier_targets()) {
        SCOPED_TRACE(t.name);
        card_fixture card;
        for (const std::vector<std::string> &args :
             {std::vector<std::string>{"bench", "strap", "1"}, {"bench", "version", "7"},
              {"bench", "signature", "0x12345678"}}) {
            cli::result r = card.simctl(t, args);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.status, 0);
        }
        // the bench feeds the GPIO core at once
        EXPECT_EQ(card.sim_read(t, "0x5000"), read_line("0x00000001", "0x5000"));
        EXPECT_EQ(card.sim_read(t, "0x5ffc"), read_line("0x12345678", "0x5FFC"));
        EXPECT_EQ(cli::run(t, "tanager-sim", {}, card.opt()).err, cli::usage_text(7));
        cli::result bench = card.simctl(t, {"show", "bench"});
        const std::string head = "strap = 1\nversion = 7\nsignature = 0x12345678\n";
        EXPECT_EQ(bench.out.substr(0, head.size()), head);

        // show reads the register files without side effects
        ASSERT_EQ(cli::run(t, "tanager-sim", {"w", "0x5ff4", "0xcafe"}, card.opt()).status, 0);
        cli::result show = card.simctl(t, {"show"});
        EXPECT_EQ(show.status, 0);
        EXPECT_NE(show.out.find("\n0x5000 ZT GPIO Core\n0x5000  0x00000001\n"), std::string::npos)
            << show.out;
        EXPECT_NE(show.out.find("\n0x5FF4  0x0000CAFE\n0x5FF8  0x07000000\n0x5FFC  0x12345678\n"),
                  std::string::npos) << show.out;
        EXPECT_EQ(card.simctl(t, {"show"}).out, show.out);

        // reset: power-on with the bench kept; --bench: the bench's defaults too
        EXPECT_EQ(card.simctl(t, {"reset"}).status, 0);
        EXPECT_EQ(card.sim_read(t, "0x5ff4"), read_line("0x00000000", "0x5FF4"));
        EXPECT_EQ(card.sim_read(t, "0x5000"), read_line("0x00000001", "0x5000"));
        EXPECT_EQ(card.sim_read(t, "0x5ff8"), read_line("0x07000000", "0x5FF8"));
        EXPECT_EQ(card.simctl(t, {"reset", "--bench"}).status, 0);
        EXPECT_EQ(card.sim_read(t, "0x5000"), read_line("0x00000000", "0x5000"));
        EXPECT_EQ(cli::run(t, "tanager-sim", {}, card.opt()).err, cli::usage_text(0x12));
    }
}

// input all: one source split four ways sets each input's tone; each
// input's own noise stays, and the word takes no noise.
TEST(SimCtl, InputAllSetsTheFourInputsTone)
{
    card_fixture card;
    const cli::target &t = cli::native();
    ASSERT_EQ(card.simctl(t, {"input", "2", "noise", "3"}).status, 0);
    for (const std::vector<std::string> &args : {std::vector<std::string>{"input", "all", "freq", "70e6"},
                                                 {"input", "all", "amp", "1000.5"},
                                                 {"input", "all", "phase", "-30"}}) {
        cli::result r = card.simctl(t, args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    const char *names[4] = {"ADC0 A", "ADC0 B", "ADC1 A", "ADC1 B"};
    std::string expected;
    for (int i = 0; i < 4; ++i)
        expected += "input " + std::to_string(i) + " (" + names[i] +
                    "): freq 70000000 Hz, amp 1000.5 codes, phase -30 deg, noise " + (i == 2 ? "3" : "0") +
                    " codes rms\n";
    std::string shown = card.simctl(t, {"show", "inputs"}).out;
    EXPECT_EQ(shown.substr(0, expected.size()), expected);
    const std::string usage =
        "usage: tanager-simctl input <0-3> freq|amp|phase|noise <value> | all freq|amp|phase <value> | seed <n>\n";
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"input", "all", "noise", "1"}, {"input", "all", "freq", "-1"},
          {"input", "all", "amp"}, {"input", "every", "freq", "1"}, {"input", "4", "freq", "1"}}) {
        SCOPED_TRACE(args[1] + " " + args[2]);
        cli::result r = card.simctl(t, args);
        EXPECT_EQ(r.err, usage);
        EXPECT_EQ(r.status, 2);
    }
    EXPECT_EQ(card.simctl(t, {"show", "inputs"}).out, shown);
}

TEST(SimCtl, StateOptionNamesTheCard)
{
    card_fixture card, other;
    cli::result r = cli::run(cli::native(), "tanager-simctl",
                             {"--state", card.path, "bench", "version", "99"}, other.opt());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(cli::run(cli::native(), "tanager-sim", {}, card.opt()).err, cli::usage_text(99));
    EXPECT_FALSE(cli::file_exists(other.path));
}

TEST(SimCtl, WrongCommandLines)
{
    card_fixture card;
    struct {
        std::vector<std::string> args;
        const char *err;
    } cases[] = {
        {{"frob"},                          "tanager-simctl: unknown command 'frob'; see 'tanager-simctl --help'\n"},
        {{"--frob", "show"},                "tanager-simctl: bad option '--frob'; see 'tanager-simctl --help'\n"},
        {{"--state"},                       "tanager-simctl: bad option '--state'; see 'tanager-simctl --help'\n"},
        {{"bench", "version", "256"},       "usage: tanager-simctl bench version <0-255>\n"},
        {{"bench", "version", "0x1g"},      "usage: tanager-simctl bench version <0-255>\n"},
        {{"bench", "version", "-1"},        "usage: tanager-simctl bench version <0-255>\n"},
        {{"bench", "version"},              "usage: tanager-simctl bench version <0-255>\n"},
        {{"bench", "strap", "2"},           "usage: tanager-simctl bench strap <0|1>\n"},
        {{"bench", "signature", ""},        "usage: tanager-simctl bench signature <value>\n"},
        {{"bench", "signature", "0x100000000"}, "usage: tanager-simctl bench signature <value>\n"},
        {{"show", "everything"},            "usage: tanager-simctl show\n"},
        {{"reset", "--hard"},               "usage: tanager-simctl reset [--bench] [--force]\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        cli::result r = card.simctl(cli::native(), c.args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 2);
    }
    // a word that begins a group lists the group
    cli::result r = card.simctl(cli::native(), {"bench"});
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
              "tanager-simctl: unknown command 'bench'; the bench commands are:\n");
    EXPECT_NE(r.err.find("\n  bench version <0-255> "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("reset"), std::string::npos) << r.err;
    EXPECT_EQ(r.status, 2);
}

TEST(SimCtl, Help)
{
    card_fixture card;
    cli::result r = card.simctl(cli::native(), {"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1),
              "usage: tanager-simctl [--state FILE] <command> [args]\n");
    // every command, sorted, with its synopsis and help; groups apart
    size_t bench = r.out.find("\n  bench version <0-255> ");
    size_t reset = r.out.find("\n\n  reset [--bench] [--force] ");
    size_t show  = r.out.find("\n\n  show ");
    size_t bench_show = r.out.find("\n  show bench ");
    EXPECT_NE(bench, std::string::npos) << r.out;
    EXPECT_NE(reset, std::string::npos) << r.out;
    EXPECT_NE(show, std::string::npos) << r.out;
    EXPECT_LT(bench, reset);
    EXPECT_LT(reset, show);
    EXPECT_LT(show, bench_show);

    r = card.simctl(cli::native(), {"bench", "strap", "--help"});
    EXPECT_EQ(r.out, "usage: tanager-simctl bench strap <0|1>\n"
                     "set the ORDERING_OPTION_B strap (GPIO 0x000 bit 0)\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(cli::file_exists(card.path));
}

TEST(SimCard, DamagedStateIsReportedByEveryProgramAndResetOnlyOnRequest)
{
    for (const cli::target &t : cli::carrier_targets()) {
        SCOPED_TRACE(t.name);
        card_fixture card;
        cli::write_file(card.path, "#!/bin/sh\necho precious\n");
        const std::string why = "card state '" + card.path +
                                "' is not a simulated TANAGER card (damaged or foreign file); "
                                "remove it, or overwrite it with 'tanager-simctl reset --force'\n";
        cli::result r = cli::run(t, "tanager-sim", {"r", "0x5ff8"}, card.opt());
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "tanager-sim: " + why);
        EXPECT_EQ(r.status, 1);
        for (const std::vector<std::string> &args :
             {std::vector<std::string>{"show"}, {"bench", "strap", "1"}, {"reset"}}) {
            r = card.simctl(t, args);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "tanager-simctl: " + why);
            EXPECT_EQ(r.status, 1);
        }
        EXPECT_EQ(cli::read_file(card.path), "#!/bin/sh\necho precious\n");

        r = card.simctl(t, {"reset", "--force"});
        EXPECT_EQ(r.err, "tanager-simctl: card state '" + card.path +
                             "' replaced by a new card at power-on, bench at its defaults\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(card.sim_read(t, "0x5ff8"), read_line("0x12000000", "0x5FF8"));

        // a right header over a damaged body: the strap field (bench offset 176)
        std::string bytes = cli::read_file(card.path);
        bytes.replace(176, 4, std::string("\xD8\x01\xED\x57", 4));  // 1475130840
        cli::write_file(card.path, bytes);
        const std::string damaged = "card state '" + card.path +
                                    "' is damaged (bench settings out of range); reset it with 'tanager-simctl "
                                    "reset --force'\n";
        r = cli::run(t, "tanager-sim", {"i", "b0"}, card.opt());
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "tanager-sim: " + damaged);
        EXPECT_EQ(r.status, 1);
        r = card.simctl(t, {"show", "bench"});
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "tanager-simctl: " + damaged);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(card.simctl(t, {"reset", "--force"}).status, 0);
        EXPECT_EQ(card.simctl(t, {"show", "bench"}).status, 0);
    }
}

cli::options through_standin(cli::options o)
{
    o.preload_driver = true;
    return o;
}

// One card for both byte orders: native and PowerPC programs take turns on
// one card (the tool in-process, the driver programs through the stand-in of
// their own build, the control program), and each sees what the other left,
// down to the clock tree's timers and the bench's doubles.
TEST(SimCard, NativeAndPowerPCProgramsShareOneCard)
{
    const cli::target *ppc = cli::ppc();
    if (ppc == nullptr)
        GTEST_SKIP() << "no PowerPC build configured";
    const cli::target &nat = cli::native();
    card_fixture card;
    ASSERT_EQ(card.simctl(nat, {"bench", "version", "5"}).status, 0);
    EXPECT_EQ(card.sim_read(*ppc, "0x5ff8"), read_line("0x05000000", "0x5FF8"));
    ASSERT_EQ(cli::run(*ppc, "tanager-sim", {"w", "0x5ff4", "0x12345678"}, card.opt()).status, 0);
    cli::result r = cli::run(nat, "tanager-drv", {"r", "0x5ff4"}, through_standin(card.opt()));
    EXPECT_EQ(r.out, read_line("0x12345678", "0x5FF4"));
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(cli::run(*ppc, "tanager-drv", {"w", "0x5ff4", "0xcafe0001"}, through_standin(card.opt())).status, 0);
    ASSERT_EQ(cli::run(nat, "tanager-lb", {"w", "0x5ff4", "0xbeef0002"}, through_standin(card.opt())).status, 0);
    r = cli::run(*ppc, "tanager-lb", {"r", "0x5ff4"}, through_standin(card.opt()));
    EXPECT_EQ(r.out, read_line("0xBEEF0002", "0x5FF4"));
    EXPECT_EQ(card.sim_read(nat, "0x5ff4"), read_line("0xBEEF0002", "0x5FF4"));
    ASSERT_EQ(card.simctl(*ppc, {"input", "1", "freq", "123456.789"}).status, 0);

    // A bring-up by one, looked at by the other.
    ASSERT_EQ(card.simctl(nat, {"bench", "clock", "virtual"}).status, 0);
    r = cli::run(*ppc, "tanager-sim", {"i", "b0"}, card.opt());
    ASSERT_EQ(r.status, 0) << r.err;
    for (const std::vector<std::string> &view : std::vector<std::vector<std::string>>{
             {"status"}, {"show", "bench"}, {"show", "inputs"}, {"show", "counters"}, {"show", "lmk"}, {"show"}}) {
        SCOPED_TRACE(view.back());
        cli::result a = card.simctl(nat, view), b = card.simctl(*ppc, view);
        EXPECT_EQ(a.status, 0);
        EXPECT_EQ(a.out, b.out);
        EXPECT_NE(a.out, "");
    }
    EXPECT_NE(card.simctl(nat, {"show", "inputs"}).out.find("freq 123456.789 Hz"), std::string::npos);
    cli::result a = cli::run(nat, "tanager-sim", {"d", "j0"}, card.opt());
    cli::result b = cli::run(*ppc, "tanager-drv", {"d", "j0"}, through_standin(card.opt()));
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.out, b.out);
}

// Native and PowerPC driver programs at the same time on one card: every
// 32-bit write goes through the local bus's two 16-bit halves, and no read
// sees halves of two different writes.
TEST(SimCard, ConcurrentRunsOfBothByteOrdersTearNothing)
{
    card_fixture card;
    ASSERT_EQ(card.simctl(cli::native(), {"reset"}).status, 0);
    const std::vector<cli::target> targets = cli::carrier_targets();
    std::vector<const cli::target *> runners;
    for (const cli::target &t : targets)
        for (int i = 0; i < 3; ++i)
            runners.push_back(&t);
    constexpr int ROUNDS = 8;
    // halves that tell the writer apart, and differ within a word
    auto word = [](size_t k) -> unsigned {
        unsigned h = 0x1111u * static_cast<unsigned>(k + 1);
        return h << 16 | (0xFFFFu ^ h);
    };
    std::vector<std::string> seen[8];
    std::vector<int> failed(runners.size(), 0);
    std::vector<std::thread> threads;
    for (size_t k = 0; k < runners.size(); ++k) {
        threads.emplace_back([&, k] {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08x", word(k));
            for (int i = 0; i < ROUNDS; ++i) {
                const char *prog = i % 2 == 0 ? "tanager-lb" : "tanager-drv";
                failed[k] += cli::run(*runners[k], prog, {"w", "0x5ff4", hex}, through_standin(card.opt())).status;
                cli::result r = cli::run(*runners[k], "tanager-lb", {"r", "0x5ff4"}, through_standin(card.opt()));
                failed[k] += r.status;
                seen[k].push_back(r.out);
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    std::set<std::string> whole;
    for (size_t k = 0; k < runners.size(); ++k) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", word(k));
        whole.insert(read_line(hex, "0x5FF4"));
    }
    for (size_t k = 0; k < runners.size(); ++k) {
        EXPECT_EQ(failed[k], 0) << runners[k]->name;
        for (const std::string &line : seen[k])
            EXPECT_TRUE(whole.count(line) == 1) << runners[k]->name << " read " << line;
    }
    cli::result status = card.simctl(cli::native(), {"show"});
    EXPECT_NE(status.out.find("0 bad accesses"), std::string::npos) << status.out;
}

// A program killed while it holds the card's lock (the test hook
// TANAGER_SIM_DIE_LOCKED) does not wedge the card for the programs of
// either byte order; the status says the card may be inconsistent until a
// reset.
TEST(SimCard, AProgramKilledHoldingTheLockLeavesAUsableFlaggedCard)
{
    const std::string flag =
        "card: 1 process(es) died holding the card's lock; its state may be inconsistent (a reset clears this)\n";
    for (const cli::target &dies : cli::carrier_targets()) {
        for (const cli::target &next : cli::carrier_targets()) {
            SCOPED_TRACE(dies.name + " dies, " + next.name + " goes on");
            card_fixture card;
            ASSERT_EQ(card.simctl(next, {"reset"}).status, 0);
            cli::options o = card.opt();
            o.env.emplace_back("TANAGER_SIM_DIE_LOCKED", "40");
            cli::result r = cli::run(dies, "tanager-sim", {"i", "b0"}, o);
            EXPECT_EQ(r.status, 128 + 9);
            EXPECT_EQ(card.sim_read(next, "0x5ff8"), read_line("0x12000000", "0x5FF8"));
            cli::result st = card.simctl(next, {"status"});
            EXPECT_EQ(st.out.substr(0, flag.size()), flag);
            ASSERT_EQ(card.simctl(next, {"reset"}).status, 0);
            st = card.simctl(dies, {"status"});
            EXPECT_EQ(st.out.find("died holding"), std::string::npos) << st.out;
        }
    }
}

// The card's lock word (little-endian at offset 16 of the file).
uint32_t lock_word(const std::string &path)
{
    std::string bytes = cli::read_file(path);
    if (bytes.size() < 20)
        return 0;
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[16])) |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[17])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[18])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[19])) << 24;
}

// A process's state letter and name, from the kernel.
std::string proc_state(uint32_t pid)
{
    std::string stat = cli::read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    return close == std::string::npos ? "" : stat.substr(close + 2, 1);
}

std::string proc_name(uint32_t pid)
{
    std::string comm = cli::read_file("/proc/" + std::to_string(pid) + "/comm");
    return comm.substr(0, comm.find('\n'));
}

// The process that holds the card's lock, once the kernel shows it stopped
// (a program run with the test hook TANAGER_SIM_STOP_LOCKED): polled for up
// to 15 s; without a stopped holder by then, the last lock word seen.
uint32_t stopped_holder(const std::string &card_path)
{
    uint32_t pid = 0;
    for (int i = 0; i < 3000 && (pid == 0 || proc_state(pid) != "T"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        pid = lock_word(card_path);
    }
    return pid;
}

// "held 2.3 s" with its figure made N, for a byte-exact comparison.
std::string figure_out(std::string text)
{
    for (size_t at = text.find("held "); at != std::string::npos; at = text.find("held ", at + 5)) {
        size_t end = text.find(" s", at + 5);
        if (end != std::string::npos && text.find_first_not_of("0123456789.", at + 5) == end) {
            text.erase(at + 5, end - at - 5);
            text.insert(at + 5, 1, 'N');
        }
    }
    return text;
}

// A program stopped while it holds the card's lock (Ctrl-Z, a debugger; the
// test hook TANAGER_SIM_STOP_LOCKED) keeps it; another run waits and says
// once, after a second, whom it waits for; 'tanager-simctl unlock' takes the
// lock and says from whom; the waiter goes on, and the card is flagged. The
// holder is known across byte orders (a PowerPC one seen by a native one
// and the other way round).
TEST(SimCard, AStoppedHolderIsNamedAndUnlockTakesItsLock)
{
    const std::string flag =
        "card: 1 process(es) died holding the card's lock; its state may be inconsistent (a reset clears this)\n";
    for (const cli::target &holds : cli::carrier_targets()) {
        for (const cli::target &waits : cli::carrier_targets()) {
            SCOPED_TRACE(holds.name + " holds, " + waits.name + " waits");
            card_fixture card;
            ASSERT_EQ(card.simctl(waits, {"reset"}).status, 0);
            cli::options o = card.opt();
            o.env.emplace_back("TANAGER_SIM_STOP_LOCKED", "40");
            o.own_process_group = true;
            cli::result held;
            std::thread holder([&] { held = cli::run(holds, "tanager-sim", {"i", "b0"}, o); });
            uint32_t pid = stopped_holder(card.path);
            if (proc_state(pid) != "T") {
                holder.join();
                ADD_FAILURE() << "the holder did not stop: " << held.status << " " << held.err;
                continue;
            }
            const std::string who = "process " + std::to_string(pid) + " (" + proc_name(pid) + ", stopped, held N s)";

            cli::result status;
            std::thread waiter([&] { status = card.simctl(waits, {"status"}); });
            std::this_thread::sleep_for(std::chrono::milliseconds(1800));
            cli::result un = card.simctl(waits, {"unlock"});
            waiter.join();
            EXPECT_EQ(figure_out(un.err), "tanager-simctl: took the card's lock from " + who +
                                               "; the card may be inconsistent (a reset clears this)\n");
            EXPECT_EQ(un.status, 0);
            EXPECT_EQ(figure_out(status.err), "tanager-simctl: waiting for the card's lock: its holder is " + who +
                                                   "; 'tanager-simctl unlock' takes it\n");
            EXPECT_EQ(status.out.substr(0, flag.size()), flag);
            EXPECT_EQ(status.status, 0);

            kill(static_cast<pid_t>(pid), SIGCONT);
            holder.join();
            EXPECT_EQ(held.status, 0) << held.err;
            un = card.simctl(waits, {"unlock"});
            EXPECT_EQ(un.err, "tanager-simctl: the card's lock is free\n");
            EXPECT_EQ(un.status, 0);
        }
    }
    card_fixture card;
    cli::result r = card.simctl(cli::native(), {"unlock", "now"});
    EXPECT_EQ(r.err, "usage: tanager-simctl unlock [--force]\n");
    EXPECT_EQ(r.status, 2);
}

// A process stopped while it holds the file's attach lock (an flock, taken
// for the milliseconds of a check) is named after two seconds, and the run
// gives up with the holder's name after TANAGER_SIM_ATTACH_WAIT seconds:
// no program waits on it without a word.
TEST(SimCard, AStoppedAttachIsNamedAndGivenUpOn)
{
    card_fixture card;
    const cli::target &t = cli::native();
    ASSERT_EQ(card.simctl(t, {"reset"}).status, 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(card.path.c_str(), O_RDWR);
        if (fd >= 0 && flock(fd, LOCK_EX) == 0)
            (void)!write(ready[1], "x", 1);
        raise(SIGSTOP);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    close(ready[1]);
    cli::options o = card.opt();
    o.env.emplace_back("TANAGER_SIM_ATTACH_WAIT", "3");
    cli::result r = cli::run(t, "tanager-sim", {"r", "0x5ff8"}, o);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    const std::string who = "process " + std::to_string(pid) + " (" +
                            std::filesystem::path(testing::internal::GetArgvs()[0]).filename().string().substr(0, 15) +
                            ", stopped)";
    EXPECT_EQ(r.err, "tanager-sim: waiting for card state '" + card.path + "', which " + who +
                         " holds while attaching\ntanager-sim: card state '" + card.path + "' is held by " + who +
                         " while attaching, for 3 s now: continue that process or end it\n");
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out, "");
    // let go, the card is there as it was
    EXPECT_EQ(card.sim_read(t, "0x5ff8").rfind("Read value = ", 0), 0u);
}

// A card file cut short under a running program (a restore with cp
// truncates it first) ends the program with a message and status 1, its
// output so far kept, on either byte order; a dangling link at the card's
// path makes the card where it points, for every command.
TEST(SimCard, ACardCutShortUnderARunIsSaidAndADanglingLinkGetsItsCard)
{
    for (const cli::target &t : cli::carrier_targets()) {
        SCOPED_TRACE(t.name);
        card_fixture card;
        ASSERT_EQ(card.simctl(t, {"reset"}).status, 0);
        const std::string whole = cli::run(t, "tanager-sim", {"i", "b0"}, card.opt()).out;
        ASSERT_EQ(card.simctl(t, {"reset"}).status, 0);
        cli::options o = card.opt();
        o.env.emplace_back("TANAGER_SIM_STOP_LOCKED", "1000");
        o.own_process_group = true;
        cli::result cut;
        std::thread run([&] { cut = cli::run(t, "tanager-sim", {"i", "b0"}, o); });
        uint32_t pid = stopped_holder(card.path);
        EXPECT_EQ(proc_state(pid), "T");
        EXPECT_EQ(truncate(card.path.c_str(), 0), 0);
        kill(static_cast<pid_t>(pid), SIGCONT);
        run.join();
        EXPECT_EQ(cut.err, "tanager-sim: card state '" + card.path +
                               "' was cut short while in use (truncated or replaced in place); this run stops here\n");
        EXPECT_EQ(cut.status, 1);
        EXPECT_NE(cut.out, "");
        EXPECT_EQ(whole.substr(0, cut.out.size()), cut.out);

        card_fixture linked;
        const std::string target = linked.dir.file("target");
        ASSERT_EQ(symlink(target.c_str(), linked.path.c_str()), 0);
        cli::result r = linked.simctl(t, {"reset", "--force"});
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(linked.sim_read(t, "0x5ff8"), read_line("0x12000000", "0x5FF8"));
        EXPECT_TRUE(cli::file_exists(target));
    }
}

// An empty state file (cut to nothing) becomes a new card, and the program
// says so; a card that the file system has no room for is refused with that
// reason, and no file is left (a size-limited tmpfs in a user namespace).
TEST(SimCard, AnEmptyFileIsSaidAndAFullFileSystemRefused)
{
    for (const cli::target &t : cli::carrier_targets()) {
        SCOPED_TRACE(t.name);
        card_fixture card;
        cli::write_file(card.path, "");
        cli::result r = cli::run(t, "tanager-sim", {"r", "0x5ff8"}, card.opt());
        EXPECT_EQ(r.out, read_line("0x12000000", "0x5FF8"));
        EXPECT_EQ(r.err, "tanager-sim: card state '" + card.path +
                             "' was empty: it now holds a new card at power-on\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(cli::run(t, "tanager-sim", {"r", "0x5ff8"}, card.opt()).err, "");
    }

    cli::temp_dir dir;
    const std::string fs = dir.file("fs");
    ASSERT_EQ(mkdir(fs.c_str(), 0700), 0);
    for (const char *program : {"tanager-sim", "tanager-simctl"}) {
        SCOPED_TRACE(program);
        const std::string bin = cli::native().bin_dir + "/" + program;
        std::vector<std::string> args{"unshare", "-rm", "sh", "-c",
                                      "mount -t tmpfs -o size=64k tmpfs \"$0\" || exit 99; "
                                      "TANAGER_SIM_STATE=\"$0/card\" \"$@\"; rc=$?; ls -A \"$0\"; exit $rc",
                                      fs, bin};
        if (std::string(program) == "tanager-sim")
            args.insert(args.end(), {"r", "0x5ff8"});
        else
            args.push_back("status");
        cli::result r = cli::run_host(args);
        if (r.status == 99 || r.err.find("unshare") != std::string::npos)
            GTEST_SKIP() << "no user namespace with a tmpfs here: " << r.err;
        EXPECT_EQ(r.out, "");  // nothing printed, no file left
        EXPECT_EQ(r.err, std::string(program) + ": cannot make card state '" + fs +
                             "/card': no space left on the file system\n");
        EXPECT_EQ(r.status, 1);
    }
}

TEST(SimRun, RunsTheDriverProgramsAttached)
{
    card_fixture card;
    const std::string simrun = cli::native().bin_dir + "/tanager-simrun";
    cli::result r = cli::run_host({simrun, "tanager-drv", "w", "0x5ff4", "0x13579BDF"}, card.opt());
    EXPECT_EQ(r.out, "Writing 0x13579BDF @ 0x5FF4\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    r = cli::run_host({simrun, "tanager-lb", "r", "0x5ff4"}, card.opt());
    EXPECT_EQ(r.out, read_line("0x13579BDF", "0x5FF4"));
    EXPECT_EQ(r.status, 0);
    // the program's exit status passes through
    r = cli::run_host({simrun, "tanager-drv"}, card.opt());
    EXPECT_EQ(r.err, cli::usage_text(0x12));
    EXPECT_EQ(r.status, 1);
    // tanager-pci inside the mocked PCI bus, on the same card
    r = cli::run_host({simrun, "tanager-pci", "r", "0x5ff4"}, card.opt());
    EXPECT_EQ(r.out, "tanager: Found AMC Carrier board at 3:0.0\n"
                     "tanager: BAR0 start 0xFE000000 size 0x00010000\n" +
                         read_line("0x13579BDF", "0x5FF4"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    r = cli::run_host({simrun, card.dir.file("nothing")}, card.opt());
    EXPECT_EQ(r.err, "tanager-simrun: " + card.dir.file("nothing") + ": no such program\n");
    EXPECT_EQ(r.status, 127);

    if (const cli::target *ppc = cli::ppc()) {
        card_fixture ppc_card;
        // a PowerPC program, by name in its own build folder and by path
        r = cli::run_host({ppc->bin_dir + "/tanager-simrun", "tanager-drv", "w", "0x5ff4", "77"},
                          ppc_card.opt());
        EXPECT_EQ(r.out, "Writing 0x0000004D @ 0x5FF4\n");
        EXPECT_EQ(r.status, 0);
        r = cli::run_host({simrun, ppc->bin_dir + "/tanager-lb", "r", "0x5ff4"}, ppc_card.opt());
        EXPECT_EQ(r.out, read_line("0x0000004D", "0x5FF4"));
        EXPECT_EQ(r.status, 0);
        // above 32 bits the PowerPC conversion saturates: it is the PowerPC program that ran
        r = cli::run_host({simrun, ppc->bin_dir + "/tanager-sim", "w", "0x5ff4", "0x123456789"},
                          ppc_card.opt());
        EXPECT_EQ(r.out, "Writing 0xFFFFFFFF @ 0x5FF4\n");
    }
}

// Copies files of a build folder into another folder, modes kept.
void copy_into(const std::string &from, const std::string &to, const std::vector<std::string> &names)
{
    for (const std::string &name : names) {
        cli::write_file(to + "/" + name, cli::read_file(from + "/" + name));
        struct stat st{};
        stat((from + "/" + name).c_str(), &st);
        chmod((to + "/" + name).c_str(), st.st_mode & 07777);
    }
}

// tanager-simrun never starts a program without its stand-in or trap in
// place. A folder whose path holds a space, colon and comma (the loader
// splits LD_PRELOAD at the first two, qemu-user's -E at commas) still
// works, through a link; a stand-in the loader would skip (not an ELF
// library, another class) and a set-ID program (into which the loader
// preloads no path) are refused before the program starts.
TEST(SimRun, NeverStartsAProgramWithoutItsStandIn)
{
    card_fixture card;
    cli::temp_dir dir;
    const std::string odd = dir.file("build a:b,c");
    std::vector<const cli::target *> builds{&cli::native()};
    if (const cli::target *ppc = cli::ppc())
        builds.push_back(ppc);
    for (const cli::target *t : builds) {
        SCOPED_TRACE(t->name);
        ASSERT_EQ(mkdir(odd.c_str(), 0700), 0);
        copy_into(t->bin_dir, odd, {"tanager-simrun", "tanager-drv", "tanager-lb", "libtanager-simdrv.so"});
        ASSERT_EQ(cli::run_host({odd + "/tanager-simrun", "tanager-drv", "w", "0x5ff4", "0x600DF00D"}, card.opt()).status,
                  0);
        cli::result r = cli::run_host({odd + "/tanager-simrun", "tanager-lb", "r", "0x5ff4"}, card.opt());
        EXPECT_EQ(r.out, read_line("0x600DF00D", "0x5FF4"));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);

        const std::string lib = odd + "/libtanager-simdrv.so", drv = odd + "/tanager-drv";
        const std::string not_started = "; " + drv + " not started\n";
        const std::string elf_of = t->emulated ? "1 2 20" : "2 1 62";
        struct refusal {
            const char *what;
            std::string lib_bytes;  // the stand-in's content, empty: the build's
            mode_t      drv_mode;
            std::string err;
        } refusals[] = {
            {"a stand-in that is no ELF library", "not a library\n", 0755,
             "tanager-simrun: " + lib + " is not an ELF library" + not_started},
            {"a set-user-ID program", "", 04755,
             "tanager-simrun: " + drv + " is set-user- or set-group-ID: the loader would not preload the driver "
                                        "stand-in" + not_started},
            {"a set-group-ID program", "", 02755,
             "tanager-simrun: " + drv + " is set-user- or set-group-ID: the loader would not preload the driver "
                                        "stand-in" + not_started},
        };
        const std::string good = cli::read_file(lib);
        for (const refusal &c : refusals) {
            SCOPED_TRACE(c.what);
            cli::write_file(lib, c.lib_bytes.empty() ? good : c.lib_bytes);
            chmod(drv.c_str(), c.drv_mode);
            r = cli::run_host({odd + "/tanager-simrun", "tanager-drv", "r", "0x5ff4"}, card.opt());
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, c.err);
            EXPECT_EQ(r.status, 127);
        }
        cli::write_file(lib, good);
        chmod(drv.c_str(), 0755);
        // a stand-in of the other build beside the program
        if (builds.size() > 1) {
            const cli::target *other = builds[t == builds[0] ? 1 : 0];
            cli::write_file(lib, cli::read_file(other->bin_dir + "/libtanager-simdrv.so"));
            r = cli::run_host({odd + "/tanager-simrun", "tanager-drv", "r", "0x5ff4"}, card.opt());
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "tanager-simrun: " + lib +
                                 " is of another ELF class or machine than the program (ELF class, byte order, "
                                 "machine: " + (t->emulated ? "2 1 62" : "1 2 20") + ", not " + elf_of + ")" +
                                 not_started);
            EXPECT_EQ(r.status, 127);
        }
        std::filesystem::remove_all(odd);
    }

    // tanager-pci and its BAR0 trap from such a folder
    ASSERT_EQ(mkdir(odd.c_str(), 0700), 0);
    copy_into(cli::native().bin_dir, odd,
              {"tanager-simrun", "tanager-pci", "libtanager-simpci.so", "tanager-simpci.umockdev"});
    cli::result r = cli::run_host({odd + "/tanager-simrun", "tanager-pci", "r", "0x5ff4"}, card.opt());
    EXPECT_EQ(r.out, "tanager: Found AMC Carrier board at 3:0.0\n"
                     "tanager: BAR0 start 0xFE000000 size 0x00010000\n" +
                         read_line("0x600DF00D", "0x5FF4"));
    EXPECT_EQ(r.status, 0);
    cli::write_file(odd + "/libtanager-simpci.so", "not a library\n");
    r = cli::run_host({odd + "/tanager-simrun", "tanager-pci", "r", "0x5ff4"}, card.opt());
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tanager-simrun: " + odd + "/libtanager-simpci.so is not an ELF library; " + odd +
                         "/tanager-pci not started\n");
    EXPECT_EQ(r.status, 127);
}

}  // namespace
