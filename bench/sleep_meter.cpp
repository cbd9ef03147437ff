// A library preloaded into an unmodified program (LD_PRELOAD): it passes
// every nanosleep and clock_nanosleep on to the C library and measures
// them. At exit it writes to the file named by SLEEP_METER_OUT:
//
//   calls <n> requested_ns <sum> inside_ns <sum> span_ns <ns>
//   <requested ns of call 1>
//   ...
//
// "inside" is the monotonic time from entering to leaving the system's
// sleep, so a run's wall time minus it is the time the program spent on its
// own. span is the monotonic time from this library's start to its report:
// the run without the process's creation, loading and reaping. An absolute
// clock_nanosleep counts as requested up to its deadline.

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

using nanosleep_fn       = int (*)(const timespec *, timespec *);
using clock_nanosleep_fn = int (*)(clockid_t, int, const timespec *, timespec *);

constexpr unsigned MAX_LOGGED = 1u << 16;

int64_t  logged_ns[MAX_LOGGED];
uint64_t calls;
int64_t  requested_ns;
int64_t  inside_ns;

int64_t ns(const timespec &t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

int64_t now_ns(clockid_t clock = CLOCK_MONOTONIC)
{
    timespec t{};
    clock_gettime(clock, &t);
    return ns(t);
}

void record(int64_t req, int64_t t0, int64_t t1)
{
    if (calls < MAX_LOGGED)
        logged_ns[calls] = req;
    ++calls;
    requested_ns += req;
    inside_ns += t1 - t0;
}

struct report {
    int64_t start_ns = now_ns();

    ~report()
    {
        const char *path = std::getenv("SLEEP_METER_OUT");
        if (path == nullptr)
            return;
        int64_t span = now_ns() - start_ns;
        FILE *f = std::fopen(path, "w");
        if (f == nullptr)
            return;
        std::fprintf(f, "calls %llu requested_ns %lld inside_ns %lld span_ns %lld\n",
                     static_cast<unsigned long long>(calls), static_cast<long long>(requested_ns),
                     static_cast<long long>(inside_ns), static_cast<long long>(span));
        for (uint64_t i = 0; i < calls && i < MAX_LOGGED; ++i)
            std::fprintf(f, "%lld\n", static_cast<long long>(logged_ns[i]));
        std::fclose(f);
    }
} at_exit;

}  // namespace

extern "C" int nanosleep(const timespec *req, timespec *rem)
{
    static auto real = reinterpret_cast<nanosleep_fn>(dlsym(RTLD_NEXT, "nanosleep"));
    int64_t t0 = now_ns();
    int rc = real(req, rem);
    int64_t t1 = now_ns();
    record(req != nullptr ? ns(*req) : 0, t0, t1);
    return rc;
}

extern "C" int clock_nanosleep(clockid_t clock, int flags, const timespec *req, timespec *rem)
{
    static auto real = reinterpret_cast<clock_nanosleep_fn>(dlsym(RTLD_NEXT, "clock_nanosleep"));
    int64_t until = (flags & TIMER_ABSTIME) != 0 && req != nullptr ? ns(*req) - now_ns(clock) : 0;
    int64_t t0 = now_ns();
    int rc = real(clock, flags, req, rem);
    int64_t t1 = now_ns();
    record((flags & TIMER_ABSTIME) != 0 ? until : req != nullptr ? ns(*req) : 0, t0, t1);
    return rc;
}
