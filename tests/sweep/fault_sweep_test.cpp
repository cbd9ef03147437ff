// The fault sweep: tanager-drv and tanager-lb, unmodified, through the driver
// stand-in on the card's virtual clock, for every command, with the k-th
// driver request failing alone and with every request from the k-th on
// failing. Each run must end by itself (no crash, no hang) with status 0 or
// 1, and show every failed request: the programs print one line on standard
// error per failed request ("Error in calling ..."), so the count of those
// lines equals the count of failed requests in the stand-in's trace.
//
// On the virtual clock a run makes the same requests in the same order every
// time, so a clean run's trace names the k-th request (a get or a set, and
// which of its kind) and the stand-in's TANAGER_SIMDRV_FAIL fails exactly it
// (get@N / set@N) or it and all after it (get@N+,set@M+).
//
// The test command sweeps every k of the short commands and a spread of the
// long ones: the first requests, the first ones of each phase (a request to
// another block of the window than the one before), every n-th, the last
// ones. TANAGER_SWEEP=full sweeps every k of every command (the sweep-full
// target). TANAGER_SWEEP_JOBS sets how many runs go at once (default: the
// processors this test may use, at most 4).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli.h"
#include "files.h"
#include "standin/driver_abi.h"

extern char **environ;

namespace {

enum class start { fresh, brought_up };  // the card each run starts from

struct command {
    const char              *name;
    std::vector<std::string> args;
    start                    from;
};

// Every command the programs have, with arguments that reach the chips.
const command commands[] = {
    {"i b0",   {"i", "b0"},                   start::fresh},
    {"i b1",   {"i", "b1"},                   start::fresh},
    {"c",      {"c"},                         start::brought_up},
    {"c FILE", {"c", "capture.tsv"},          start::brought_up},
    {"d all",  {"d", "all"},                  start::brought_up},
    {"dd l",   {"dd", "l"},                   start::brought_up},
    {"dd h",   {"dd", "h"},                   start::brought_up},
    {"dd a0",  {"dd", "a0"},                  start::brought_up},
    {"wd",     {"wd", "h", "3", "0x1234"},    start::brought_up},
    {"rd",     {"rd", "h", "3"},              start::brought_up},
    {"rs",     {"rs", "fp"},                  start::brought_up},
    {"r",      {"r", "0x5ff4"},               start::brought_up},
    {"w",      {"w", "0x5ff4", "0x12345678"}, start::brought_up},
};

// The spread of the test command.
constexpr size_t SWEEP_ALL_UP_TO = 40;  // a command of at most this many requests: every k
constexpr size_t FIRST           = 16;  // the first requests
constexpr size_t LAST            = 8;   // the last requests
constexpr size_t PHASE_SPAN      = 3;   // from each phase's first request
constexpr size_t PHASE_WINDOW    = 8;   // a phase: a block none of this many requests before went to
constexpr size_t SPACED          = 40;  // about this many more, evenly spaced
constexpr int    RUN_TIMEOUT_S   = 60;  // a run that takes longer hangs
constexpr size_t SHOWN_FAULTS    = 20;  // faults reported in full per command

// One driver request of a clean run's trace.
struct request {
    bool     set;
    uint32_t nth;     // of its kind, from 1
    uint32_t offset;  // the record's, in the window
};

// The driver requests of a trace ("ioctl 0x<CODE> <record bytes> <rc>").
std::vector<request> requests_of(const std::string &trace, std::vector<bool> *failed = nullptr)
{
    std::vector<request> out;
    uint32_t count[2] = {0, 0};
    size_t pos = 0;
    while (pos < trace.size()) {
        size_t end = trace.find('\n', pos);
        if (end == std::string::npos)
            end = trace.size();
        std::string line = trace.substr(pos, end - pos);
        pos = end + 1;
        unsigned code = 0;
        char rec[20] = {};
        int rc = 0;
        if (std::sscanf(line.c_str(), "ioctl 0x%x %17s %d", &code, rec, &rc) != 3)
            continue;
        bool set = code != LB_IOC_GET_REG16 && code != IOC_GET_REG32;
        uint32_t offset = 0;
        for (int i = 3; i >= 0; --i) {  // the record's first 4 bytes, little-endian host
            unsigned byte = 0;
            std::sscanf(rec + 2 * i, "%2x", &byte);
            offset = offset << 8 | byte;
        }
        out.push_back(request{set, ++count[set ? 1 : 0], offset});
        if (failed != nullptr)
            failed->push_back(rc != 0);
    }
    return out;
}

// Whether request i (from 0) opens a phase: it goes to a block of the window
// (256 bytes) that none of the PHASE_WINDOW requests before it went to.
bool phase_starts(const std::vector<request> &reqs, size_t i)
{
    for (size_t j = i > PHASE_WINDOW ? i - PHASE_WINDOW : 0; j < i; ++j)
        if (reqs[j].offset >> 8 == reqs[i].offset >> 8)
            return false;
    return true;
}

// The positions k (from 1) to sweep among a clean run's requests.
std::vector<size_t> positions(const std::vector<request> &reqs, bool full)
{
    size_t n = reqs.size();
    std::set<size_t> ks;
    if (full || n <= SWEEP_ALL_UP_TO) {
        for (size_t k = 1; k <= n; ++k)
            ks.insert(k);
    } else {
        for (size_t k = 1; k <= FIRST; ++k)
            ks.insert(k);
        for (size_t k = n - LAST + 1; k <= n; ++k)
            ks.insert(k);
        for (size_t i = 1; i < n; ++i)
            if (phase_starts(reqs, i))
                for (size_t k = i + 1; k <= std::min(n, i + PHASE_SPAN); ++k)
                    ks.insert(k);
        size_t step = std::max<size_t>(1, n / SPACED);
        for (size_t k = step; k <= n; k += step)
            ks.insert(k);
    }
    return {ks.begin(), ks.end()};
}

struct sweep_case {
    size_t      k;
    bool        onward;  // every request from the k-th on fails
    std::string fail;    // TANAGER_SIMDRV_FAIL
};

// The fail list for request k alone, or from k on.
std::string fail_list(const std::vector<request> &reqs, size_t k, bool onward)
{
    const request &r = reqs[k - 1];
    if (!onward)
        return std::string(r.set ? "set@" : "get@") + std::to_string(r.nth);
    uint32_t gets = 0, sets = 0;  // before k
    for (size_t i = 0; i + 1 < k; ++i)
        ++(reqs[i].set ? sets : gets);
    return "get@" + std::to_string(gets + 1) + "+,set@" + std::to_string(sets + 1) + "+";
}

struct outcome {
    int         status = -1;  // exit status, 128 + signal when killed
    bool        hung   = false;
    std::string err;
};

size_t messages_in(const std::string &err)
{
    size_t count = 0;
    for (size_t p = 0; (p = err.find("Error in calling ", p)) != std::string::npos; ++p)
        if (p == 0 || err[p - 1] == '\n')
            ++count;
    return count;
}

std::string tail_of(const std::string &s, size_t lines)
{
    size_t p = s.size();
    for (size_t i = 0; i <= lines; ++i) {
        if (p == 0)
            return s;
        p = s.rfind('\n', p - 1);
        if (p == std::string::npos)
            return s;
    }
    return s.substr(p + 1);
}

// A set of runs of one program in a folder of its own: its card's state file
// (rewritten from a template before each run), its trace, its capture file.
class runner {
public:
    runner(const std::string &program, const std::vector<std::string> &args)
    {
        const std::string bin = cli::native().bin_dir;
        argv_ = {bin + "/" + program};
        argv_.insert(argv_.end(), args.begin(), args.end());
        for (char **e = environ; *e != nullptr; ++e) {
            std::string entry = *e;
            std::string name  = entry.substr(0, entry.find('='));
            if (name.rfind("TANAGER_SIM", 0) == 0 || name == "LD_PRELOAD")
                continue;
            if (name == "ASAN_OPTIONS" || name == "UBSAN_OPTIONS")
                continue;
            env_.push_back(entry);
        }
        // a sanitizer's report must not pass for the tool's exit status 1
        const char *asan = std::getenv("ASAN_OPTIONS");
        env_.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") + ":exitcode=86");
        env_.push_back("UBSAN_OPTIONS=print_stacktrace=1:exitcode=86");
        env_.push_back("LD_PRELOAD=" + bin + "/libtanager-simdrv.so");
        env_.push_back("TANAGER_SIM_STATE=" + card_path());
    }

    std::string card_path() const { return dir_.file("card"); }
    std::string trace_path() const { return dir_.file("trace"); }

    // Runs the program on a card as in the template, with fail as the fail
    // list (none if empty), traced if asked.
    outcome run(const std::string &card_template, const std::string &fail, bool traced)
    {
        write_whole(card_path(), card_template);
        unlink(trace_path().c_str());
        std::vector<std::string> env = env_;
        if (!fail.empty())
            env.push_back("TANAGER_SIMDRV_FAIL=" + fail);
        if (traced)
            env.push_back("TANAGER_SIMDRV_TRACE=" + trace_path());
        return spawn(env);
    }

private:
    static void write_whole(const std::string &path, const std::string &data)
    {
        int f = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (f < 0 || write(f, data.data(), data.size()) != static_cast<ssize_t>(data.size()))
            throw std::runtime_error("cannot write " + path);
        close(f);
    }

    outcome spawn(const std::vector<std::string> &env)
    {
        std::vector<char *> cargv, cenv;
        for (const std::string &a : argv_)
            cargv.push_back(const_cast<char *>(a.c_str()));
        cargv.push_back(nullptr);
        for (const std::string &e : env)
            cenv.push_back(const_cast<char *>(e.c_str()));
        cenv.push_back(nullptr);

        int err_pipe[2];
        if (pipe2(err_pipe, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&fa, err_pipe[1], 2);
        posix_spawn_file_actions_addchdir_np(&fa, dir_.path.c_str());
        pid_t pid = 0;
        int rc = posix_spawn(&pid, cargv[0], &fa, nullptr, cargv.data(), cenv.data());
        posix_spawn_file_actions_destroy(&fa);
        close(err_pipe[1]);
        if (rc != 0) {
            close(err_pipe[0]);
            throw std::runtime_error("cannot start " + argv_[0] + ": " + std::strerror(rc));
        }

        outcome o;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(RUN_TIMEOUT_S);
        char buf[65536];
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                o.hung = true;
                kill(pid, SIGKILL);
                break;
            }
            pollfd p{err_pipe[0], POLLIN, 0};
            int ready = poll(&p, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                continue;
            ssize_t n = read(err_pipe[0], buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            o.err.append(buf, static_cast<size_t>(n));
        }
        close(err_pipe[0]);
        // standard error closed: the program ends now, or it hangs
        int status = 0;
        for (;;) {
            pid_t w = waitpid(pid, &status, o.hung ? 0 : WNOHANG);
            if (w == pid || (w < 0 && errno != EINTR))
                break;
            if (w == 0 && std::chrono::steady_clock::now() >= deadline) {
                o.hung = true;
                kill(pid, SIGKILL);
            } else if (w == 0) {
                usleep(100);
            }
        }
        o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return o;
    }

    cli::temp_dir            dir_;
    std::vector<std::string> argv_;
    std::vector<std::string> env_;
};

bool full_sweep()
{
    const char *v = std::getenv("TANAGER_SWEEP");
    return v != nullptr && std::strcmp(v, "full") == 0;
}

unsigned jobs()
{
    if (const char *v = std::getenv("TANAGER_SWEEP_JOBS"); v != nullptr && std::atoi(v) > 0)
        return static_cast<unsigned>(std::atoi(v));
    cpu_set_t cpus;
    int usable = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
    return static_cast<unsigned>(std::clamp(usable, 1, 4));
}

// The card states the runs start from: powered on, on the virtual clock; and
// that card brought up by tanager-sim.
struct card_templates {
    std::string fresh, brought_up;
};

const card_templates &templates()
{
    static const card_templates t = [] {
        cli::temp_dir dir;
        const std::string bin = cli::native().bin_dir;
        cli::options o;
        o.env = {{"TANAGER_SIM_STATE", dir.file("card")}};
        for (const std::vector<std::string> &argv :
             {std::vector<std::string>{bin + "/tanager-simctl", "reset"},
              std::vector<std::string>{bin + "/tanager-simctl", "bench", "clock", "virtual"}}) {
            cli::result r = cli::run_host(argv, o);
            if (r.status != 0)
                throw std::runtime_error(argv[1] + ": " + r.err);
        }
        card_templates out;
        out.fresh = cli::read_file(dir.file("card"));
        cli::result r = cli::run_host({bin + "/tanager-sim", "i", "b0"}, o);
        if (r.status != 0 || r.out.find("core 1 links ... linked.") == std::string::npos)
            throw std::runtime_error("bring-up for the sweep failed: " + r.out + r.err);
        out.brought_up = cli::read_file(dir.file("card"));
        return out;
    }();
    return t;
}

// What is wrong with one run of a case, or "" if nothing.
std::string check(const sweep_case &c, const outcome &o, const std::string &trace)
{
    if (o.hung)
        return "no end within " + std::to_string(RUN_TIMEOUT_S) + " s";
    if (o.status != 0 && o.status != 1)
        return "exit status " + std::to_string(o.status);
    size_t failed = 1;
    if (c.onward) {
        std::vector<bool> rc;
        std::vector<request> reqs = requests_of(trace, &rc);
        if (reqs.size() < c.k)
            return "only " + std::to_string(reqs.size()) + " requests in the trace";
        for (size_t i = 0; i < reqs.size(); ++i)
            if (rc[i] != (i + 1 >= c.k))
                return "request " + std::to_string(i + 1) + (rc[i] ? " failed" : " did not fail");
        failed = reqs.size() - c.k + 1;
    }
    size_t shown = messages_in(o.err);
    if (shown != failed)
        return std::to_string(failed) + " failed requests, " + std::to_string(shown) + " messages";
    return "";
}

// Sweeps every command of one program; one failure per command with the
// faults found (the first ones in full).
void sweep(const std::string &program)
{
    const bool     full    = full_sweep();
    const unsigned workers = jobs();
    std::vector<std::unique_ptr<runner>> pool;
    const card_templates &cards = templates();
    auto t_all = std::chrono::steady_clock::now();
    size_t total_runs = 0;

    for (const command &cmd : commands) {
        SCOPED_TRACE(program + " " + cmd.name);
        pool.clear();
        for (unsigned i = 0; i < workers; ++i)
            pool.push_back(std::make_unique<runner>(program, cmd.args));
        const std::string &card = cmd.from == start::fresh ? cards.fresh : cards.brought_up;

        // the clean run: no failure, no message, and the requests to sweep
        outcome clean = pool[0]->run(card, "", true);
        ASSERT_EQ(clean.status, 0) << clean.err;
        ASSERT_EQ(clean.err, "");
        std::vector<request> reqs = requests_of(cli::read_file(pool[0]->trace_path()));
        ASSERT_FALSE(reqs.empty());

        std::vector<sweep_case> cases;
        for (size_t k : positions(reqs, full))
            for (bool onward : {false, true})
                cases.push_back(sweep_case{k, onward, fail_list(reqs, k, onward)});

        auto t0 = std::chrono::steady_clock::now();
        std::atomic<size_t> next{0};
        std::mutex faults_lock;
        std::vector<std::string> faults;
        size_t fault_count = 0;
        std::vector<std::thread> threads;
        for (unsigned w = 0; w < workers; ++w) {
            threads.emplace_back([&, w] {
                runner &r = *pool[w];
                for (size_t i; (i = next++) < cases.size();) {
                    const sweep_case &c = cases[i];
                    std::string why;
                    try {
                        outcome o = r.run(card, c.fail, c.onward);
                        why = check(c, o, c.onward ? cli::read_file(r.trace_path()) : "");
                        if (!why.empty())
                            why += "; stderr ends:\n" + tail_of(o.err, 4);
                    } catch (const std::exception &e) {
                        why = e.what();
                    }
                    if (why.empty())
                        continue;
                    std::lock_guard<std::mutex> hold(faults_lock);
                    if (++fault_count <= SHOWN_FAULTS)
                        faults.push_back("k=" + std::to_string(c.k) + (c.onward ? " onward" : " alone") +
                                         " (TANAGER_SIMDRV_FAIL=" + c.fail + "): " + why);
                }
            });
        }
        for (std::thread &t : threads)
            t.join();
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        total_runs += cases.size();
        std::printf("sweep %s %-7s %5zu requests, %5zu runs, %6.1f s\n", program.c_str(), cmd.name, reqs.size(),
                    cases.size(), secs);
        std::fflush(stdout);

        std::string report;
        for (const std::string &f : faults)
            report += "  " + f + "\n";
        EXPECT_EQ(fault_count, 0u) << fault_count << " of " << cases.size() << " runs went wrong, e.g.\n"
                                   << report;
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t_all).count();
    std::printf("sweep %s: %zu runs (%s), %u at once, %.1f s\n", program.c_str(), total_runs,
                full ? "every k" : "spread", workers, secs);
}

TEST(FaultSweep, TanagerDrv) { sweep("tanager-drv"); }
TEST(FaultSweep, TanagerLb) { sweep("tanager-lb"); }

}  // namespace
