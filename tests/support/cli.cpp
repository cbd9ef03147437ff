/*
 * Turns a target, a program name and its arguments into a child process, and gives back its two
 * outputs and its exit status. Both public runners end in one spawning routine, which builds the
 * environment, wires three pipes, starts the child, feeds its input, drains its outputs and only
 * then waits for it. That order matters: the outputs end only once the write ends are closed here
 * and in the child. A pipe or a start that fails throws, while a child that starts and then fails
 * is reported through its status. The targets are built once, on first use, from folders set at
 * compile time.
 */
#include "cli.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char **environ;

namespace cli {

namespace {

constexpr const char *QEMU_PPC    = "qemu-ppc";
// Passed to the emulator's -L, so that the PowerPC loader and libraries are looked up here and not
// among the host's.
constexpr const char *PPC_SYSROOT = "/usr/powerpc-linux-gnu";

using env_list = std::vector<std::pair<std::string, std::string>>;

// The child's environment: ours, with the additions (replacing same names).
std::vector<std::string> child_env(const options &opt, const env_list &extra_env)
{
    std::vector<std::string> env;
    // An entry without '=' gives npos, so the whole entry counts as the name. Inherited entries
    // that match are dropped, since with two entries of one name the child could find the old
    // value first.
    auto overridden = [&](const std::string &entry) {
        auto eq = entry.find('=');
        std::string name = entry.substr(0, eq);
        for (auto &kv : opt.env)
            if (kv.first == name)
                return true;
        for (auto &kv : extra_env)
            if (kv.first == name)
                return true;
        return false;
    };
    for (char **e = environ; *e != nullptr; ++e)
        if (!overridden(*e))
            env.emplace_back(*e);
    for (auto &kv : opt.env)
        env.push_back(kv.first + "=" + kv.second);
    for (auto &kv : extra_env)
        env.push_back(kv.first + "=" + kv.second);
    return env;
}

// The strings' pointers, null-terminated, for the exec call.
std::vector<char *> c_strings(const std::vector<std::string> &v)
{
    // The pointers borrow from v, which must stay alive and unchanged until the child is started.
    std::vector<char *> c;
    for (auto &a : v)
        c.push_back(const_cast<char *>(a.c_str()));
    c.push_back(nullptr);
    return c;
}

// The child's standard streams: input from in_pipe (or closed), output to
// out_pipe (or the file asked for), errors to err_pipe; the pipes closed in
// it; the folder it starts in.
void set_child_files(posix_spawn_file_actions_t &fa, const options &opt, const int out_pipe[2],
                     const int err_pipe[2], const int in_pipe[2])
{
    if (opt.close_stdin)
        posix_spawn_file_actions_addclose(&fa, 0);
    else
        posix_spawn_file_actions_adddup2(&fa, in_pipe[0], 0);
    // With a file as standard output the pipe gets no writer in the child, so the parent reads an
    // immediate end and the captured output stays empty.
    if (opt.stdout_path.empty())
        posix_spawn_file_actions_adddup2(&fa, out_pipe[1], 1);
    else
        posix_spawn_file_actions_addopen(&fa, 1, opt.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&fa, err_pipe[1], 2);
    // Runs after the duplications, which need these descriptors. A child left holding the write
    // end of its own input pipe would never see end of file.
    for (int p : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], in_pipe[0], in_pipe[1]})
        posix_spawn_file_actions_addclose(&fa, p);
    // The actions run in order, so a relative stdout_path has already been opened against the
    // parent's folder.
    if (!opt.cwd.empty())
        posix_spawn_file_actions_addchdir_np(&fa, opt.cwd.c_str());
}

// Both outputs read to their end, each into its string; closes both.
void read_outputs(int out_fd, int err_fd, result &res)
{
    // Both pipes are polled together: reading one to its end first could block for good against a
    // child stuck on the other, full one.
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string *sinks[2] = {&res.out, &res.err};
    int open_count = 2;
    char buf[65536];
    while (open_count > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A hang-up without POLLIN also counts, as the read below then returns 0 and ends the
            // stream.
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                // poll skips negative descriptors, so a finished stream no longer wakes the loop.
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
}

result spawn(const std::vector<std::string> &argv, const options &opt, const env_list &extra_env)
{
    std::vector<std::string> env = child_env(opt, extra_env);
    std::vector<char *> cargv = c_strings(argv), cenv = c_strings(env);

    int out_pipe[2], err_pipe[2], in_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0 || pipe(in_pipe) != 0)
        throw std::runtime_error("pipe failed");

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    set_child_files(fa, opt, out_pipe, err_pipe, in_pipe);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    if (opt.own_process_group) {
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        // Group 0 means a new group whose id is the child's own pid.
        posix_spawnattr_setpgroup(&attr, 0);
    }
    pid_t pid = 0;
    // The error comes back as the return value, not in errno, hence strerror(rc) below.
    int rc = posix_spawnp(&pid, cargv[0], &fa, &attr, cargv.data(), cenv.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    // While the parent holds these write ends, read_outputs would never see the end of either
    // stream.
    close(out_pipe[1]);
    close(err_pipe[1]);
    close(in_pipe[0]);
    if (rc != 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        close(in_pipe[1]);
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    }
    // Feed standard input, then read both outputs to their end.
    if (!opt.stdin_data.empty()) {
        ssize_t n = write(in_pipe[1], opt.stdin_data.data(), opt.stdin_data.size());
        (void)n;
    }
    // Gives the child its end of file, at once when there is no data.
    close(in_pipe[1]);

    result res;
    read_outputs(out_pipe[0], err_pipe[0], res);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by SIGKILL (9) gives 137.
    res.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return res;
}

}  // namespace

const target &native()
{
    static const target t{"native", TANAGER_NATIVE_DIR, false};
    return t;
}

const target *ppc()
{
    static const target t{"ppc", TANAGER_PPC_DIR, true};
    return t.bin_dir.empty() ? nullptr : &t;
}

std::vector<target> carrier_targets()
{
    std::vector<target> out{native()};
    if (const target *p = ppc())
        out.push_back(*p);
    return out;
}

result run(const target &t, const std::string &program, const std::vector<std::string> &args,
           const options &opt)
{
    std::vector<std::string> argv;
    std::vector<std::pair<std::string, std::string>> extra;
    std::string prog = t.bin_dir + "/" + program;
    std::string lib  = t.bin_dir + "/libtanager-simdrv.so";
    if (t.emulated) {
        // The preload goes through -E, into the emulated program's environment only; in the
        // emulator's own, the host loader would be given a PowerPC library. The result reads
        // qemu-ppc -cpu e500mc -L sysroot -E LD_PRELOAD=lib prog args.
        argv = {QEMU_PPC, "-cpu", "e500mc", "-L", PPC_SYSROOT};
        if (opt.preload_driver) {
            argv.push_back("-E");
            argv.push_back("LD_PRELOAD=" + lib);
        }
        argv.push_back(prog);
    } else {
        argv = {prog};
        if (opt.preload_driver)
            extra.emplace_back("LD_PRELOAD", lib);
    }
    argv.insert(argv.end(), args.begin(), args.end());
    return spawn(argv, opt, extra);
}

result run_host(const std::vector<std::string> &argv, const options &opt)
{
    return spawn(argv, opt, {});
}

std::string usage_text(unsigned version)
{
    char head[128];
    // Only this line depends on the version; even a ten-digit one fits the buffer.
    std::snprintf(head, sizeof head,
                  "\nTANAGER on AMC Carrier Tool v%u. Usage: tanager <cmd> [<opts>]\n", version);
    return std::string(head) +
           "CMDs:\n"
           "    i [b0|b1]                     - Initialize the card to default values\n"
           "                                    b0: on-board sampling clk; b1: external\n"
           "    c [file]                      - Capture ADC channel data\n"
           "    d <g|j0|j1>                   - Dump FPGA register contents\n"
           "    w <addr> <val>                - Write value at FPGA address\n"
           "    r <addr>                      - Read back at FPGA address\n"
           "    dd <a0|a1|h|l>                - Dump device's register contents\n"
           "    wd <a0|a1|h|l> <addr> <val>   - Write value to the device's address\n"
           "    rd <a0|a1|h|l> <addr>         - Read value from the device's address\n"
           "    rs <fpga|fp>                  - Select 10MHz ref clock input for lmk04828\n"
           "Device Key:\n"
           "\t g    = GPIO\n"
           "\t j0   = JESD204 0\n"
           "\t j1   = JESD204 1\n"
           "\t a0   = AD9234 0\n"
           "\t a1   = AD9234 1\n"
           "\t h    = HMC835\n"
           "\t l    = LMK04828\n";
}

}  // namespace cli
