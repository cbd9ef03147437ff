// The card's lock under contention: P processes (1, 2, 4, 8, 16, 32) each
// writing GPIO SCRATCH of one card as fast as they can for a while, their
// writes a second together, and that against one process alone. Each
// write is one lock, one model write and one unlock (card_file_write32).
// It prints figures; nothing here is a test.
//
//   lock_bench [seconds per figure, default 0.5]

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_support.h"
#include "card/state_file.h"

namespace {

constexpr uint32_t SCRATCH = 0x5FF4;

struct shared_counts {
    volatile int go;       // 1: start writing, 2: stop
    long         done[64]; // each writer's writes
};

// Writes a second by procs processes together.
double writes_per_s(const std::string &card, int procs, double seconds, shared_counts *s)
{
    s->go = 0;
    for (int k = 0; k < procs; ++k) {
        if (fork() == 0) {
            card_file f{};
            char err[4400];
            if (card_attach(&f, card.c_str(), err, sizeof err) != 0)
                _exit(2);
            long n = 0;
            while (__atomic_load_n(&s->go, __ATOMIC_ACQUIRE) == 0) {
            }
            while (__atomic_load_n(&s->go, __ATOMIC_ACQUIRE) == 1)
                card_file_write32(&f, SCRATCH, static_cast<uint32_t>(++n));
            s->done[k] = n;
            card_detach(&f);
            _exit(0);
        }
    }
    usleep(100000);  // every writer attached
    double t0 = bench::now_ns();
    __atomic_store_n(&s->go, 1, __ATOMIC_RELEASE);
    usleep(static_cast<useconds_t>(seconds * 1e6));
    __atomic_store_n(&s->go, 2, __ATOMIC_RELEASE);
    double t1 = bench::now_ns();
    long total = 0;
    for (int k = 0; k < procs; ++k) {
        wait(nullptr);
        total += s->done[k];
    }
    return static_cast<double>(total) / ((t1 - t0) / 1e9);
}

}  // namespace

int main(int argc, char **argv)
{
    double seconds = argc > 1 ? std::atof(argv[1]) : 0.5;
    const std::string dir = bench::scratch_dir("lock-bench");
    const std::string card = dir + "/card";
    card_file f{};
    bench::attach_card(f, card);  // the card made, at power-on
    card_detach(&f);
    void *map = mmap(nullptr, sizeof(shared_counts), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED)
        return 2;
    auto *s = static_cast<shared_counts *>(map);
    std::printf("processes   writes/s      against one   (%ld processors online)\n", sysconf(_SC_NPROCESSORS_ONLN));
    double one = 0;
    for (int procs : {1, 2, 4, 8, 16, 32}) {
        double w = writes_per_s(card, procs, seconds, s);
        if (procs == 1)
            one = w;
        std::printf("%9d %12.0f %12.2fx\n", procs, w, w / one);
    }
    bench::remove_dir(dir);
    return 0;
}
