// The yardstick of the bring-up bench: a program that does nothing but the
// sleeps another run made, one nanosleep each, in the same order and with
// the same timer slack as the tool. Its wall time is what any program that
// sleeps exactly so long, call by call, costs on this machine.
//
//   sleep_replay FILE    (FILE as written by the sleep meter)

#include <sys/prctl.h>

#include <cstdio>
#include <ctime>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: sleep_replay FILE\n");
        return 2;
    }
    FILE *f = std::fopen(argv[1], "r");
    if (f == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    unsigned long long calls = 0;
    long long requested = 0, inside = 0, span = 0;
    if (std::fscanf(f, "calls %llu requested_ns %lld inside_ns %lld span_ns %lld", &calls, &requested, &inside,
                    &span) != 4) {
        std::fprintf(stderr, "sleep_replay: %s: no sleep record\n", argv[1]);
        std::fclose(f);
        return 1;
    }
    std::vector<long long> sleeps;
    for (long long ns = 0; std::fscanf(f, "%lld", &ns) == 1;)
        sleeps.push_back(ns);
    std::fclose(f);

    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    for (long long ns : sleeps) {
        timespec req{};
        req.tv_sec  = static_cast<time_t>(ns / 1000000000);
        req.tv_nsec = static_cast<long>(ns % 1000000000);
        nanosleep(&req, nullptr);
    }
    return 0;
}
