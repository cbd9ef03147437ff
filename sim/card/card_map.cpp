// The card file's mapping and its guard against truncation.

#include "card/card_map.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t PATH_LEN = 4096;

// The watched mappings of this process, looked up by a SIGBUS's address.
struct mapped_card {
    // Null marks a free slot: unwatch clears it and card_map_watch fills it again.
    const void *at;
    char        path[PATH_LEN];
};
mapped_card      mapped[4];  // the attachments of this process
// Slots used so far, holes included; it never goes down, so a scan up to it reaches every watched
// card.
int              mapped_count;
bool             watching;
struct sigaction before_us;  // SIGBUS's handling before the first attach

void on_sigbus(int sig, siginfo_t *info, void *)
{
    const char *p = static_cast<const char *>(info->si_addr);
    for (int i = 0; i < mapped_count; ++i) {
        const char *at = static_cast<const char *>(mapped[i].at);
        if (at != nullptr && p >= at && p < at + sizeof(card_state)) {
            // Done by hand because _exit below does not flush stdio.
            std::fflush(stdout);
            char msg[PATH_LEN + 200];
            int  n = std::snprintf(msg, sizeof msg,
                                   "%s: card state '%s' was cut short while in use (truncated or "
                                   "replaced in place); this run stops here\n",
                                   program_invocation_short_name, mapped[i].path);
            // snprintf returns the length the whole text would have had, so the count is capped at
            // what msg really holds.
            if (n > 0 && write(2, msg, std::min(static_cast<size_t>(n), sizeof msg - 1)) < 0) {
            }
            _exit(1);
        }
    }
    // not ours: the fault comes again, to the handler there was before
    sigaction(sig, &before_us, nullptr);
    // Lets the next card_map_watch install on_sigbus again.
    watching = false;
}

void unwatch(const card_state *card)
{
    for (int i = 0; i < mapped_count; ++i)
        if (mapped[i].at == card)
            mapped[i].at = nullptr;
}

}  // namespace

card_state *card_map(int fdesc, const char *path, char *err, size_t errlen)
{
    // Shared, so that stores reach the file and the other processes attached to it. The mapping
    // succeeds even on a file shorter than a card; only touching a page past its end faults.
    void *map = mmap(nullptr, sizeof(card_state), PROT_READ | PROT_WRITE, MAP_SHARED, fdesc, 0);
    if (map == MAP_FAILED) {
        std::snprintf(err, errlen, "cannot map card state '%s': %s", path, std::strerror(errno));
        return nullptr;
    }
    return static_cast<card_state *>(map);
}

void card_unmap(card_state *card)
{
    // Before munmap, since the system may give the same addresses to another mapping, whose faults
    // would then be blamed on this card.
    unwatch(card);
    munmap(card, sizeof(card_state));
}

void card_map_watch(const card_state *card, const char *path)
{
    int slot = 0;
    // The first hole, else the end: with slots 0 and 1 used and 0 cleared, slot 0 is taken and the
    // count stays 2.
    while (slot < mapped_count && mapped[slot].at != nullptr)
        ++slot;
    if (slot == static_cast<int>(sizeof mapped / sizeof mapped[0]))
        return;
    std::snprintf(mapped[slot].path, sizeof mapped[slot].path, "%s", path);
    mapped[slot].at = card;
    if (slot == mapped_count)
        ++mapped_count;
    // Installed once only: a second sigaction would save on_sigbus itself in before_us, and a
    // foreign fault would then come back to it endlessly.
    if (!watching) {
        struct sigaction sa{};
        sa.sa_sigaction = on_sigbus;
        sa.sa_flags     = SA_SIGINFO;
        sigemptyset(&sa.sa_mask);
        watching = sigaction(SIGBUS, &sa, &before_us) == 0;
    }
}
