/*
 * Gives the benchmark drivers a scratch folder and runs programs as child processes under a
 * monotonic clock. A driver calls start first, since its setup supplies the program paths and the
 * environment entries that point children at one card file, and finish last. Bring-up and both
 * timing functions go through run, so a timed figure covers building the argument lists, the spawn
 * and the wait for exit. Errors checked here end the driver with status 2.
 */
#include "bench_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

extern char **environ;

namespace bench {

namespace {

// The name part of a "NAME=value" entry, the '=' included.
std::string name_of(const std::string &entry)
{
    // Keeping the '=' stops "AB=" from matching an inherited "ABC=1". Each entry must contain one:
    // without it npos + 1 wraps to 0, and the empty name matches every variable.
    return entry.substr(0, entry.find('=') + 1);
}

bool overridden(const char *inherited, const std::vector<std::string> &env)
{
    for (const std::string &e : env) {
        std::string name = name_of(e);
        if (std::string(inherited).compare(0, name.size(), name) == 0)
            return true;
    }
    return false;
}

}  // namespace

setup start(const char *name, int argc, char **argv, int default_runs)
{
    setup s;
    // atoi gives 0 for text that is not a number, so the check below rejects that too.
    s.runs = argc > 1 ? std::atoi(argv[1]) : default_runs;
    if (s.runs < 1) {
        std::fprintf(stderr, "%s: runs must be 1 or more\n", argv[0]);
        std::exit(2);
    }
    s.bin      = TANAGER_BIN_DIR;
    s.dir      = scratch_dir(name);
    s.card     = s.file("card");
    s.card_env = {"TANAGER_SIM_STATE=" + s.card};
    return s;
}

void finish(const setup &s)
{
    remove_dir(s.dir);
}

std::string scratch_dir(const char *name)
{
    std::string tmpl = std::string("/tmp/tanager-") + name + "-XXXXXX";
    // mkdtemp replaces the X's in place, so tmpl then holds the real folder name.
    if (mkdtemp(tmpl.data()) == nullptr) {
        std::fprintf(stderr, "cannot make %s: %s\n", tmpl.c_str(), std::strerror(errno));
        std::exit(2);
    }
    return tmpl;
}

void remove_dir(const std::string &dir)
{
    // With an error code, remove_all reports failure without throwing, and the result is ignored.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

void bring_up(const setup &s, const std::vector<std::string> &args)
{
    std::vector<std::string> argv = {s.program("tanager-sim")};
    argv.insert(argv.end(), args.begin(), args.end());
    if (run(argv, s.card_env) != 0) {
        std::fprintf(stderr, "bring-up failed\n");
        std::exit(2);
    }
}

double now_ns()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

int run(const std::vector<std::string> &argv, const std::vector<std::string> &env, std::string *out,
        child_stderr err)
{
    // Both arrays borrow the strings' storage, so argv and env must stay unchanged until the spawn
    // returns.
    std::vector<char *> cargv, cenv;
    for (const std::string &a : argv)
        cargv.push_back(const_cast<char *>(a.c_str()));
    cargv.push_back(nullptr);
    // Inherited entries that env replaces are dropped, so the child never sees two values for one
    // name.
    for (char **e = environ; *e != nullptr; ++e)
        if (!overridden(*e, env))
            cenv.push_back(*e);
    for (const std::string &e : env)
        cenv.push_back(const_cast<char *>(e.c_str()));
    cenv.push_back(nullptr);

    int pipefd[2] = {-1, -1};
    if (out != nullptr && pipe(pipefd) != 0)
        std::exit(2);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (out != nullptr) {
        posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
        posix_spawn_file_actions_addclose(&fa, pipefd[0]);
        posix_spawn_file_actions_addclose(&fa, pipefd[1]);
    } else {
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    }
    if (err == STDERR_NULL)
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, cargv[0], &fa, nullptr, cargv.data(), cenv.data()) != 0) {
        std::fprintf(stderr, "cannot run %s\n", cargv[0]);
        std::exit(2);
    }
    posix_spawn_file_actions_destroy(&fa);
    if (out != nullptr) {
        // The parent's write end must close first, or read would never reach end of file.
        close(pipefd[1]);
        out->clear();
        char    buf[4096];
        ssize_t n = 0;
        // Draining before waitpid matters: a child blocked on a full pipe would never exit.
        while ((n = read(pipefd[0], buf, sizeof buf)) > 0)
            out->append(buf, static_cast<size_t>(n));
        close(pipefd[0]);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    // A child killed by signal 9 gives 137.
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

double median_run_ns(const std::vector<std::string> &argv, const std::vector<std::string> &env, int runs)
{
    return median_ns(runs, [&] {
        int st = run(argv, env);
        if (st != 0) {
            std::string cmd;
            for (const std::string &a : argv)
                cmd += (cmd.empty() ? "" : " ") + a;
            std::fprintf(stderr, "%s exited with %d\n", cmd.c_str(), st);
            std::exit(2);
        }
    });
}

double run_ns(const std::vector<std::string> &argv, const std::vector<std::string> &env)
{
    double t0 = now_ns();
    if (run(argv, env) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0].c_str());
        std::exit(2);
    }
    return now_ns() - t0;
}

}  // namespace bench
