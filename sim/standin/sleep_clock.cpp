// The program's sleeps and monotonic clock on the card's virtual clock.

#include "standin/sleep_clock.h"

#include <dlfcn.h>
#include <time.h>

#include <cerrno>

namespace {

using nanosleep_fn = int (*)(const timespec *, timespec *);
using cnsleep_fn   = int (*)(clockid_t, int, const timespec *, timespec *);
using gettime_fn   = int (*)(clockid_t, timespec *);

nanosleep_fn libc_nanosleep_p;
cnsleep_fn   libc_clock_nanosleep_p;
gettime_fn   libc_clock_gettime_p;

template <typename Fn>
Fn next_fn(Fn &slot, const char *name)
{
    // RTLD_NEXT looks past this library; a plain call to nanosleep would land in the definition
    // below and recurse.
    if (slot == nullptr)
        slot = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
    return slot;
}

// Only the pointer is kept, so the card_file must outlive every later sleep or clock reading.
card_file *attached;

bool on_virtual_clock()
{
    return attached != nullptr && attached->card != nullptr && attached->card->time.mode == CARD_CLOCK_VIRTUAL;
}

uint64_t ns_of(const timespec &t)
{
    return static_cast<uint64_t>(t.tv_sec) * 1000000000ULL + static_cast<uint64_t>(t.tv_nsec);
}

// A sleep on the virtual clock: to an absolute card time, or for a while.
// (The card's lock nests: a library may hold it already, between the two
// halves of a local-bus access.)
int virtual_sleep(const timespec *req, bool absolute)
{
    // Checked before ns_of, whose cast would turn negative seconds into a huge unsigned time.
    if (req == nullptr || req->tv_nsec < 0 || req->tv_nsec >= 1000000000L || req->tv_sec < 0)
        return EINVAL;
    card_lock(attached);
    card_time &t   = attached->card->time;
    uint64_t   now = card_time_now(t), want = ns_of(*req);
    // With now 5000 and want 8000, an absolute sleep advances 3000 and a relative one 8000. A
    // deadline already past advances 0, where the unsigned subtraction would wrap.
    card_time_advance(t, absolute ? (want > now ? want - now : 0) : want);
    card_unlock(attached);
    return 0;
}

}  // namespace

void sleep_clock_use(card_file *file)
{
    attached = file;
}

extern "C" {

int nanosleep(const timespec *req, timespec *rem)
{
    if (!on_virtual_clock())
        return next_fn(libc_nanosleep_p, "nanosleep")(req, rem);
    // virtual_sleep returns the error number, which nanosleep has to pass on through errno;
    // clock_nanosleep returns it directly. rem is left unwritten on this path.
    int rc = virtual_sleep(req, false);
    if (rc != 0) {
        errno = rc;
        return -1;
    }
    return 0;
}

int clock_nanosleep(clockid_t clock, int flags, const timespec *req, timespec *rem)
{
    // Other clocks, such as CLOCK_REALTIME, go to the C library even in virtual mode.
    if (!on_virtual_clock() || clock != CLOCK_MONOTONIC)
        return next_fn(libc_clock_nanosleep_p, "clock_nanosleep")(clock, flags, req, rem);
    return virtual_sleep(req, (flags & TIMER_ABSTIME) != 0);
}

int clock_gettime(clockid_t clock, timespec *t) noexcept
{
    if (!on_virtual_clock() || clock != CLOCK_MONOTONIC)
        return next_fn(libc_clock_gettime_p, "clock_gettime")(clock, t);
    // One lock spans the reading and the advance; the caller gets the time from before the
    // advance.
    card_lock(attached);
    card_time &ct  = attached->card->time;
    uint64_t   now = card_time_now(ct);
    card_time_advance(ct, SLEEP_CLOCK_READ_NS);
    card_unlock(attached);
    t->tv_sec  = static_cast<time_t>(now / 1000000000ULL);
    t->tv_nsec = static_cast<long>(now % 1000000000ULL);
    return 0;
}

}  // extern "C"
