// The preloaded libraries' shared part.

#include "standin/preload.h"

#include <fcntl.h>

#include <cstdio>

#include "standin/sleep_clock.h"

namespace {

using fcntl_fn = int (*)(int, int, ...);
using close_fn = int (*)(int);

// Past the library's own: the stand-in defines fcntl and close itself.
fcntl_fn libc_fcntl_p;
close_fn libc_close_p;

}  // namespace

bool preload_attach(card_file *file, const char *me)
{
    if (file->card != nullptr)
        return true;
    char err[4400];
    if (card_attach(file, nullptr, err, sizeof err) != 0) {
        std::fprintf(stderr, "%s: %s\n", me, err);
        return false;
    }
    // Takes the lowest free descriptor from 512 up. Both calls go through preload_next because a
    // plain call would reach the library's own fcntl and close.
    int high = preload_next(libc_fcntl_p, "fcntl")(file->fd, F_DUPFD_CLOEXEC, PRELOAD_CARD_FD);
    // When no such descriptor can be had, the card keeps its first one and the attach still
    // succeeds.
    if (high >= 0) {
        preload_next(libc_close_p, "close")(file->fd);
        file->fd = high;
    }
    sleep_clock_use(file);
    return true;
}

bool preload_list_has(const char *list, const char *item, size_t item_len)
{
    bool found = false;
    preload_for_each_item(list, [&](const char *p, size_t len) {
        // Lengths are compared first, so "ab" does not match "abc" and memcmp stays within item.
        found = len == item_len && len != 0 && std::memcmp(p, item, len) == 0;
        return found;
    });
    return found;
}

int preload_check_list(const char *me, const char *var, const char *list,
                       bool (*known)(const char *item, size_t len))
{
    int bad = 0;
    preload_for_each_item(list, [&](const char *p, size_t len) {
        if (!known(p, len)) {
            std::fprintf(stderr, "%s: %s: unknown item '%.*s'\n", me, var, static_cast<int>(len), p);
            ++bad;
        }
        // False keeps the walk going, so one call reports every unknown item.
        return false;
    });
    return bad;
}
