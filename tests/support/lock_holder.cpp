/*
 * Forks a child that takes the card's lock and talks to it over two pipes: held brings the child's
 * one-byte messages up, go carries the parent's permission down. hold_card_lock comes first, then
 * let_go for a child that waits on go, and reap last, which collects the wait status and closes
 * the parent's ends.
 */
#include "lock_holder.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "card/state_file.h"

namespace {

[[noreturn]] void hold(const std::string &path, holder_end end, holder_touch touch, int held, int go)
{
    card_file k{};
    char err[512];
    if (card_attach(&k, path.c_str(), err, sizeof err) != 0)
        _exit(2);
    card_lock(&k);
    if (touch != nullptr)
        touch(*k.card);
    char c = 'l';
    if (write(held, &c, 1) != 1)
        _exit(3);
    if (end == HOLDER_DIES_LOCKED) {
        raise(SIGKILL);
        _exit(4);
    }
    if (read(go, &c, 1) != 1)
        _exit(3);
    card_unlock(&k);
    _exit(write(held, &c, 1) == 1 ? 0 : 4);
}

}  // namespace

lock_holder hold_card_lock(const std::string &path, holder_end end, holder_touch touch)
{
    lock_holder h;
    int held[2], go[2];
    if (pipe(held) != 0)
        return h;
    if (pipe(go) != 0) {
        close(held[0]);
        close(held[1]);
        return h;
    }
    h.pid = fork();
    if (h.pid == 0) {
        close(held[0]);
        close(go[1]);
        hold(path, end, touch, held[1], go[0]);
    }
    // The parent must drop its copy of this write end: with it open, the read below would never
    // see end of file when the child ends without a message.
    close(held[1]);
    close(go[0]);
    h.held = held[0];
    h.go   = go[1];
    char c = 0;
    h.holding = h.pid > 0 && read(h.held, &c, 1) == 1;
    return h;
}

bool let_go(lock_holder &h)
{
    char c = 'g';
    return write(h.go, &c, 1) == 1 && read(h.held, &c, 1) == 1;
}

int reap(lock_holder &h)
{
    int status = -1;
    if (h.pid > 0)
        while (waitpid(h.pid, &status, 0) < 0 && errno == EINTR) {
        }
    for (int *fd : {&h.held, &h.go}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
    h.pid = -1;
    return status;
}
