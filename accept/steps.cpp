/*
 * Runs one external command at a time, collecting its two output streams in memory, and notes
 * termination signals without acting on them. command_line builds the argument vector that
 * run_command executes. After catch_interruptions, a signal only sets a flag; the caller has to
 * poll interruption() between commands.
 */
#include "steps.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Written by the handler and read by normal code, hence volatile sig_atomic_t. It is never reset,
// and a later signal replaces the earlier number.
volatile sig_atomic_t caught = 0;

void on_signal(int sig) { caught = sig; }

void drain(int fd, std::string &into, bool &open)
{
    char buf[65536];
    ssize_t n = read(fd, buf, sizeof buf);
    // End of file or a real error closes the stream for the caller's loop; EINTR and EAGAIN leave
    // it open to be polled again.
    if (n > 0)
        into.append(buf, static_cast<size_t>(n));
    else if (n == 0 || (errno != EINTR && errno != EAGAIN))
        open = false;
}

}  // namespace

std::vector<std::string> command_line(const std::string &prefix, const std::string &program,
                                      const std::vector<std::string> &args)
{
    std::vector<std::string> argv;
    // Splitting is by white space alone, without quoting: "sudo -n" gives two words, an empty
    // prefix none. The program stays one word even if it holds blanks.
    std::istringstream words(prefix);
    for (std::string w; words >> w;)
        argv.push_back(w);
    argv.push_back(program);
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// argv must hold at least the program. If the pipes or the fork fail, status stays -1.
command_output run_command(const std::vector<std::string> &argv)
{
    command_output r;
    double t0 = now_seconds();
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return r;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return r;
    }
    pid_t pid = fork();
    if (pid == 0) {
        // The child neither inherits our handlers nor ignores what we catch.
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        // The dup2 copies do not inherit O_CLOEXEC, so these two survive the exec while the
        // original pipe ends close.
        dup2(out[1], 1);
        dup2(err[1], 2);
        std::vector<char *> a;
        for (const std::string &s : argv)
            a.push_back(const_cast<char *>(s.c_str()));
        a.push_back(nullptr);
        execvp(a[0], a.data());
        dprintf(2, "%s: %s\n", a[0], std::strerror(errno));
        // _exit leaves the stdio buffers copied from the parent unflushed, so pending text is not
        // written twice.
        _exit(127);
    }
    // The parent must give up its write ends, or the reads below would never see end of file.
    close(out[1]);
    close(err[1]);
    if (pid < 0) {
        close(out[0]);
        close(err[0]);
        r.err = std::string("fork: ") + std::strerror(errno) + "\n";
        return r;
    }
    bool out_open = true, err_open = true;
    // Both pipes are read together: a child blocked on a full error pipe would never finish its
    // output.
    while (out_open || err_open) {
        pollfd p[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (out_open && (p[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
            drain(out[0], r.out, out_open);
        if (err_open && (p[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
            drain(err[0], r.err, err_open);
    }
    close(out[0]);
    close(err[0]);
    int st = 0;
    // A signal may interrupt the wait; retrying reaps the child and keeps its status. Death by
    // SIGINT (2) gives 130.
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : -1;
    r.seconds = now_seconds() - t0;
    return r;
}

void catch_interruptions()
{
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

int interruption() { return caught; }

double now_seconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}
