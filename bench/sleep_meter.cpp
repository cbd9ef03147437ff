// Linked into a metered twin of a program (-Wl,--wrap of zt_delay): sums the
// sleeps the tool asks for and, at exit, appends "<sum_us> <count>\n" to the
// file named by SLEEP_METER_OUT. The twin is the production program's own
// objects; only its calls of zt_delay pass through here.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" void __real__Z8zt_delayl(long us);  // void zt_delay(long)

namespace {

uint64_t sum_us;
uint64_t count;

struct report {
    ~report()
    {
        const char *path = std::getenv("SLEEP_METER_OUT");
        if (path == nullptr)
            return;
        if (FILE *f = std::fopen(path, "a")) {
            std::fprintf(f, "%llu %llu\n", static_cast<unsigned long long>(sum_us),
                         static_cast<unsigned long long>(count));
            std::fclose(f);
        }
    }
} at_exit;

}  // namespace

extern "C" void __wrap__Z8zt_delayl(long us)
{
    sum_us += static_cast<uint64_t>(us);
    ++count;
    __real__Z8zt_delayl(us);
}
