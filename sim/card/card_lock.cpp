// The card's lock.

#include "card/card_lock.h"

#include "card/proc_info.h"
#include "card/state_file.h"

#include <linux/futex.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

// One 32-bit word in the card, little-endian like every field: 0 when free,
// else the holder's process ID. Both byte orders read the same number
// through le32, and the atomic operations work on its raw bits, so native
// and emulated PowerPC processes share it (qemu-user does atomics on the
// host's memory and passes futexes through; it has no robust futex lists,
// hence the holder's ID in the word).
//
// Right after it takes the word, the holder writes who it is beside it
// (card_state::holder: start time and boot id, then its ID last), so a
// waiter can tell the holder from a process that merely has its ID now: a
// PID reused after the holder died, or on another boot (the file outlives
// reboots), or a word no holder wrote at all (a damaged byte).
//
// A waiter spins briefly, then counts itself in holder.waiters and sleeps
// on the word's futex (shared, not process-private: the processes share a
// file mapping) for at most LOCK_TURN_NS at a time. Each time a sleep runs
// out with the same holder, the waiter looks at it: gone or not the holder,
// it takes the lock over; stopped or running, it waits, and after
// LOCK_TELL_NS says once on standard error whom it waits for.
//
// The lock is not handed on at every release: each change of holder moves
// the card's busy cache lines to another processor, which costs more than
// the access itself. A holder that releases and takes the lock again at
// once keeps it, and a release calls the kernel only for a waiter that has
// waited LOCK_TURN_NS: that one sets holder.hungry, and until it has the
// lock nobody else (the last holder included) takes it, unless it has
// waited its turn out as well. A hungry waiter that died leaves the flag to
// the next one that waits its turn, who clears it.

namespace {

constexpr uint32_t LOCK_PID      = 0x3FFFFFFFu;  // above every process ID (at most 2^22)
constexpr long     LOCK_POLL_NS  = 20000000;     // 20 ms: a hungry waiter's sleep (a release wakes it)
constexpr long     LOCK_TURN_NS  = 2000000;      // 2 ms: a waiter's turn, and its sleep until then
constexpr uint32_t HUNGRY        = 1;            // holder.hungry: a waiter's turn has come
constexpr uint32_t FREED         = 2;            // and a release has freed the word for it
constexpr uint64_t LOCK_TELL_NS  = 1000000000;   // a wait this long is told
constexpr uint64_t LOCK_STALE_NS = 1000000000;   // a word whose holder never wrote its record
constexpr int      LOCK_SPINS    = 1000;         // pauses spent looking at the word before sleeping
constexpr int      LOCK_RETAKE_PAUSES = 64;      // a spinner's wait on a free word for its holder to retake it
constexpr uint32_t PID_LIMIT     = 4194304;      // the kernel's largest pid_max

// For tests of the recovery (card_lock_read_test_env): the lock taken this
// many more times before the process kills (SIGKILL) or stops (SIGSTOP)
// itself, right after taking it; 0: never.
long die_at_lock;
long stop_at_lock;

// Who this process is, read once (and again in a forked child): the
// reads are system calls, and emulated ones under qemu-user.
struct self_identity {
    uint32_t pid;
    uint64_t start;
    uint8_t  boot[16];
};
self_identity self;

void forget_self() { self.pid = 0; }

// The monotonic clock at its cheapest (no system call where the vDSO has
// it; a few milliseconds' resolution is plenty for how long a lock is held).
uint64_t coarse_now_ns()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ULL + static_cast<uint64_t>(ts.tv_nsec);
}

// This process's identity, read the first time it is asked for.
const self_identity &me()
{
    if (self.pid == 0) {
        static bool registered;
        if (!registered) {
            registered = true;
            pthread_atfork(nullptr, nullptr, forget_self);
        }
        pid_t pid = getpid();
        // Not /proc/self/stat: qemu-user answers that one itself, with a
        // start time of its own making; the task's file is the kernel's.
        char name[64];
        std::snprintf(name, sizeof name, "/proc/%d/task/%d/stat", static_cast<int>(pid),
                      static_cast<int>(pid));
        proc_stat st{};
        self.start = proc_read_stat(name, &st) ? st.start : 0;
        proc_boot_id(self.boot);
        self.pid = static_cast<uint32_t>(pid) & LOCK_PID;
    }
    return self;
}

uint32_t raw_of(uint32_t v) { return le32(v).raw; }
uint32_t value_of(uint32_t raw)
{
    le32 w;
    w.raw = raw;
    return w;
}

bool cas(uint32_t *word, uint32_t &expected_raw, uint32_t desired_raw)
{
    return __atomic_compare_exchange_n(word, &expected_raw, desired_raw, false, __ATOMIC_SEQ_CST,
                                       __ATOMIC_RELAXED);
}

// Adds delta to the waiters' count (a little-endian number: no plain fetch-add).
void count_waiter(card_state &card, int delta)
{
    uint32_t *count = &card.holder.waiters.raw;
    uint32_t  raw   = __atomic_load_n(count, __ATOMIC_RELAXED);
    while (!cas(count, raw, raw_of(value_of(raw) + static_cast<uint32_t>(delta)))) {
    }
}

// Sleeps while the word holds raw, at most ns; false when the time ran out.
bool futex_wait(uint32_t *word, uint32_t raw, long ns)
{
    timespec t{0, ns};
    return syscall(SYS_futex, word, FUTEX_WAIT, raw, &t, nullptr, 0) == 0 || errno != ETIMEDOUT;
}

// Wakes every sleeper on the word (the hungry waiters, on the turn flag).
void futex_wake(uint32_t *word)
{
    syscall(SYS_futex, word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

// Writes this process into the holder's record; the caller holds the word.
void note_holder(card_state &card, const self_identity &id)
{
    card_lock_holder &h = card.holder;
    h.start    = id.start;
    h.taken_ns = coarse_now_ns();
    std::memcpy(h.boot, id.boot, sizeof h.boot);
    __atomic_store_n(&h.pid.raw, raw_of(id.pid), __ATOMIC_RELEASE);
}

// What the word's raw value says about its holder, looked at now.
card_lock_view look_at(const card_state &card, uint32_t raw)
{
    card_lock_view v{};
    v.pid = value_of(raw);
    if (raw == 0) {
        v.state = CARD_LOCK_FREE;
        return v;
    }
    const card_lock_holder &h = card.holder;
    uint32_t rec_pid = value_of(__atomic_load_n(&h.pid.raw, __ATOMIC_ACQUIRE));
    uint64_t start   = h.start;
    uint64_t taken   = h.taken_ns;
    uint8_t  boot[16];
    std::memcpy(boot, h.boot, sizeof boot);
    bool current = rec_pid == v.pid && value_of(__atomic_load_n(&h.pid.raw, __ATOMIC_ACQUIRE)) == v.pid &&
                   __atomic_load_n(&card.lock.raw, __ATOMIC_ACQUIRE) == raw;

    proc_stat st{};
    char name[48];
    std::snprintf(name, sizeof name, "/proc/%u/stat", static_cast<unsigned>(v.pid));
    bool alive = (v.pid & ~LOCK_PID) == 0 && v.pid != 0 &&
                 (kill(static_cast<pid_t>(v.pid), 0) == 0 || errno != ESRCH);
    if (!alive) {
        v.state = CARD_LOCK_GONE;
        return v;
    }
    bool seen = proc_read_stat(name, &st);
    if (seen)
        std::snprintf(v.name, sizeof v.name, "%s", st.comm);
    if (!current) {
        v.state = CARD_LOCK_UNWRITTEN;
        return v;
    }
    if (std::memcmp(boot, me().boot, sizeof boot) != 0 || (seen && st.start != start)) {
        v.state = CARD_LOCK_NOT_HOLDER;
        return v;
    }
    v.state   = seen && (st.state == 'T' || st.state == 't') ? CARD_LOCK_STOPPED : CARD_LOCK_RUNNING;
    uint64_t now = coarse_now_ns();
    v.held_ns = now > taken ? now - taken : 0;
    v.timed   = true;
    return v;
}

// Takes the word over from a holder that is no more (raw still in it);
// whatever that one was doing is half done.
bool take_over(card_state &card, uint32_t raw, uint32_t me_raw)
{
    if (!cas(&card.lock.raw, raw, me_raw))
        return false;
    card.holder_died = card.holder_died + 1;
    return true;
}

void tell_wait(const card_lock_view &v)
{
    char who[160];
    card_lock_describe(v, who, sizeof who);
    std::fprintf(stderr, "%s: waiting for the card's lock: its holder is %s; 'tanager-simctl unlock%s' takes it\n",
                 program_invocation_short_name, who, v.state == CARD_LOCK_RUNNING ? " --force" : "");
}

// Whether this process may take a free word now: nobody is hungry, or it
// is (then it takes the flag down with it).
bool my_turn(const card_state &card, bool hungry)
{
    return hungry || __atomic_load_n(&card.holder.hungry.raw, __ATOMIC_RELAXED) == 0;
}

bool take_free(card_state &card, uint32_t me_raw, bool hungry)
{
    uint32_t free_raw = 0;
    if (!my_turn(card, hungry) || !cas(&card.lock.raw, free_raw, me_raw))
        return false;
    if (hungry)
        __atomic_store_n(&card.holder.hungry.raw, 0u, __ATOMIC_RELAXED);
    return true;
}

void relax(int pauses)
{
#if defined(__x86_64__) || defined(__i386__)
    for (int k = 0; k < pauses; ++k)
        __builtin_ia32_pause();
#else
    (void)pauses;
#endif
}

// Looks at the word a while (a plain load, the exchange only once it is
// free), taking it should it come free; true when it did.
bool spin(card_state &card, uint32_t me_raw, bool hungry)
{
    uint32_t *word = &card.lock.raw;
    // looks ever further apart (up to 16 pauses)
    for (int i = 0, gap = 1; i < LOCK_SPINS; i += gap, gap = gap < 16 ? gap * 2 : gap) {
        uint32_t raw = __atomic_load_n(word, __ATOMIC_RELAXED);
        if (raw == 0 && !hungry) {
            // a holder between two accesses takes it again at once: let it
            relax(LOCK_RETAKE_PAUSES);
            raw = __atomic_load_n(word, __ATOMIC_RELAXED);
        }
        if (raw == 0 && take_free(card, me_raw, hungry))
            return true;
        relax(gap);
    }
    return false;
}

void lock_slow(card_state &card, uint32_t me_raw)
{
    uint32_t *word = &card.lock.raw;
    if (spin(card, me_raw, false))
        return;
    uint64_t began     = coarse_now_ns();
    bool     hungry    = false; // waited its turn out
    uint32_t *turn     = &card.holder.hungry.raw;
    uint32_t last      = 0;     // the holder the sleeps below ran out on
    uint64_t since     = 0;     // when it was first seen so
    uint64_t looked    = 0;     // when it was last looked at
    int      strikes   = 0;     // looks in a row that found it no holder
    bool     told      = false;
    for (;;) {
        if (!hungry && coarse_now_ns() - began >= static_cast<uint64_t>(LOCK_TURN_NS))
            hungry = true;
        uint32_t idle = 0;
        if (hungry)
            cas(turn, idle, raw_of(HUNGRY));  // (a release's "free" left as it is)
        count_waiter(card, +1);
        uint32_t raw = __atomic_load_n(word, __ATOMIC_SEQ_CST);
        if (raw == 0) {
            count_waiter(card, -1);
            if (take_free(card, me_raw, hungry))
                return;
            if (!my_turn(card, hungry))
                futex_wait(word, 0, LOCK_TURN_NS);  // another's turn: until it takes it, or ours comes
            continue;
        }
        // a hungry waiter sleeps on the turn flag, which a release changes
        // for it; any other on the word, until its turn
        bool woken = hungry ? futex_wait(turn, raw_of(HUNGRY), LOCK_POLL_NS) : futex_wait(word, raw, LOCK_TURN_NS);
        count_waiter(card, -1);
        if (woken || __atomic_load_n(word, __ATOMIC_RELAXED) != raw) {
            if (spin(card, me_raw, hungry))
                return;
            continue;
        }
        // a whole poll with the same holder: look at it (every LOCK_POLL_NS)
        uint64_t now = coarse_now_ns();
        if (raw != last) {
            last    = raw;
            since   = now;
            strikes = 0;
            looked  = 0;
        }
        if (looked != 0 && now - looked < static_cast<uint64_t>(LOCK_POLL_NS))
            continue;
        looked = now;
        card_lock_view v = look_at(card, raw);
        bool no_holder = v.state == CARD_LOCK_GONE ||
                         (v.state == CARD_LOCK_NOT_HOLDER && ++strikes >= 2) ||
                         (v.state == CARD_LOCK_UNWRITTEN && now - since >= LOCK_STALE_NS);
        if (no_holder) {
            if (take_over(card, raw, me_raw))
                return;
            continue;
        }
        if (!told && now - since >= LOCK_TELL_NS &&
            (v.state == CARD_LOCK_RUNNING || v.state == CARD_LOCK_STOPPED)) {
            tell_wait(v);
            told = true;
        }
    }
}

void release(card_state &card, uint32_t raw)
{
    uint32_t *word = &card.lock.raw;
    // Not an exchange: a word taken from this process (it was stopped, and
    // 'tanager-simctl unlock' took it) now belongs to another.
    if (!cas(word, raw, 0))
        return;
    uint32_t *turn   = &card.holder.hungry.raw;
    uint32_t  hungry = raw_of(HUNGRY);
    if (__atomic_load_n(turn, __ATOMIC_SEQ_CST) == hungry &&
        __atomic_load_n(&card.holder.waiters.raw, __ATOMIC_SEQ_CST) != 0 && cas(turn, hungry, raw_of(FREED)))
        futex_wake(turn);
}

}  // namespace

void card_lock_read_test_env()
{
    if (const char *die = std::getenv("TANAGER_SIM_DIE_LOCKED"); die != nullptr)
        die_at_lock = std::strtol(die, nullptr, 10);
    if (const char *stop = std::getenv("TANAGER_SIM_STOP_LOCKED"); stop != nullptr)
        stop_at_lock = std::strtol(stop, nullptr, 10);
}

bool card_lock_in_range(const card_state &card)
{
    return !(value_of(card.lock.raw) > PID_LIMIT || card.holder.waiters > PID_LIMIT);
}

void card_lock(card_file *file)
{
    if (file->depth++ > 0)
        return;
    const self_identity &id  = me();
    uint32_t             raw = 0;
    uint32_t             mine = raw_of(id.pid);
    if (!my_turn(*file->card, false) || !cas(&file->card->lock.raw, raw, mine))
        lock_slow(*file->card, mine);
    note_holder(*file->card, id);
    if (die_at_lock > 0 && --die_at_lock == 0)
        raise(SIGKILL);
    if (stop_at_lock > 0 && --stop_at_lock == 0)
        raise(SIGSTOP);
}

void card_unlock(card_file *file)
{
    if (file->depth == 0 || --file->depth > 0)
        return;
    release(*file->card, raw_of(me().pid));
}

card_lock_view card_lock_look(const card_state &card)
{
    return look_at(card, __atomic_load_n(&card.lock.raw, __ATOMIC_ACQUIRE));
}

card_lock_view card_lock_break(card_state &card, bool force, int *taken)
{
    *taken = 0;
    uint32_t       raw = __atomic_load_n(&card.lock.raw, __ATOMIC_ACQUIRE);
    card_lock_view v   = look_at(card, raw);
    bool may = v.state == CARD_LOCK_GONE || v.state == CARD_LOCK_NOT_HOLDER ||
               v.state == CARD_LOCK_UNWRITTEN || v.state == CARD_LOCK_STOPPED ||
               (force && v.state == CARD_LOCK_RUNNING);
    if (v.state == CARD_LOCK_FREE || !may)
        return v;
    uint32_t mine = raw_of(me().pid);
    if (!take_over(card, raw, mine))
        return card_lock_look(card);  // it changed hands meanwhile: say how it is now
    note_holder(card, me());
    release(card, mine);
    *taken = 1;
    return v;
}

void card_lock_describe(const card_lock_view &v, char *buf, size_t len)
{
    static constexpr const char *STATE[] = {"free", "running", "stopped", "gone",
                                            "not its holder: another process has its ID now",
                                            "not its holder: it never said so"};
    const char *state = STATE[v.state];
    char held[32] = "";
    if (v.timed)
        std::snprintf(held, sizeof held, ", held %.1f s", static_cast<double>(v.held_ns) / 1e9);
    std::snprintf(buf, len, "process %u (%s%s%s%s)", static_cast<unsigned>(v.pid), v.name,
                  v.name[0] != '\0' ? ", " : "", state, held);
}
