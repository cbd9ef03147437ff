// The card's shared state file.

#include "card/state_file.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The file is the card_state record itself, every multi-byte field
// little-endian (util/le.h), mapped shared by every attached process and
// changed only under the card's lock, which lives in the record. A new card
// is built in a private file, its space reserved first, and linked into
// place, so no process ever sees a half-made one; an existing file is
// checked (magic, byte order mark, format, size) under an flock of the file
// before it is mapped and is never changed when it fails the check.

namespace {

// The leading fields of card_state, read with pread before anything is mapped.
struct card_header {
    le32 magic;
    le32 format;
    le32 size;
    le32 byte_order;
};
static_assert(offsetof(card_state, magic) == offsetof(card_header, magic));
static_assert(offsetof(card_state, format) == offsetof(card_header, format));
static_assert(offsetof(card_state, size) == offsetof(card_header, size));
static_assert(offsetof(card_state, byte_order) == offsetof(card_header, byte_order));

constexpr size_t PATH_LEN = 4096;

// For tests of the recovery: TANAGER_SIM_DIE_LOCKED=N makes the process kill
// itself (SIGKILL) right after it takes the lock for the Nth time; read at
// attach.
long die_at_lock;

// The default under /tmp is a name any user could have made first: it is
// opened without following a symbolic link and must belong to us.
const char *default_state_path(char *buf, size_t len, bool *shared_dir)
{
    *shared_dir = false;
    int n = 0;
    const char *env = std::getenv("TANAGER_SIM_STATE");
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (env != nullptr && *env != '\0') {
        n = std::snprintf(buf, len, "%s", env);
    } else if (runtime != nullptr && *runtime != '\0') {
        n = std::snprintf(buf, len, "%s/tanager-sim.card", runtime);
    } else {
        n = std::snprintf(buf, len, "/tmp/tanager-sim-%u.card", static_cast<unsigned>(getuid()));
        *shared_dir = true;
    }
    if (n < 0 || static_cast<size_t>(n) >= len)
        return nullptr;
    return buf;
}

// Puts a message in err; returns code.
[[gnu::format(printf, 4, 5)]] int fail(char *err, size_t errlen, int code, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(err, errlen, fmt, ap);
    va_end(ap);
    return code;
}

void lock_fd(int fdesc)
{
    while (flock(fdesc, LOCK_EX) != 0 && errno == EINTR) {
    }
}

// Checks a header read from a file of file_size bytes; returns 0 when it is
// a card of this build, else CARD_ERR_* with the reason in err.
int check_header(const char *path, const card_header &h, uint64_t file_size, char *err,
                 size_t errlen)
{
    constexpr const char *RESET = "; reset it with 'tanager-simctl reset'";
    if (file_size < sizeof h || (h.magic != CARD_MAGIC && __builtin_bswap32(h.magic) != CARD_MAGIC)) {
        std::snprintf(err, errlen,
                      "card state '%s' is not a simulated TANAGER card (damaged or foreign file); "
                      "remove it, or overwrite it with 'tanager-simctl reset --force'",
                      path);
        return CARD_ERR_FOREIGN;
    }
    // A magic in the other byte order: a card model from before the file had
    // one byte order for every build.
    if (h.magic != CARD_MAGIC)
        return fail(err, errlen, CARD_ERR_OTHER_CARD,
                    "card state '%s' was written by another version of the card model%s", path, RESET);
    if (h.byte_order != CARD_BYTE_ORDER)
        return fail(err, errlen, CARD_ERR_OTHER_CARD,
                    "card state '%s' has a damaged header (byte order mark)%s", path, RESET);
    if (h.format != CARD_FORMAT || h.size != sizeof(card_state))
        return fail(err, errlen, CARD_ERR_OTHER_CARD,
                    "card state '%s' was written by another version of the card model "
                    "(format %u, %u bytes; this one: format %u, %u bytes)%s",
                    path, static_cast<unsigned>(h.format), static_cast<unsigned>(h.size),
                    static_cast<unsigned>(CARD_FORMAT), static_cast<unsigned>(sizeof(card_state)), RESET);
    if (file_size != sizeof(card_state))
        return fail(err, errlen, CARD_ERR_OTHER_CARD,
                    "card state '%s' is damaged: %llu bytes, its header says %u%s", path,
                    static_cast<unsigned long long>(file_size), static_cast<unsigned>(h.size), RESET);
    return 0;
}

// Reserves the file's blocks for a whole card, so that no write through the
// mapping can find the file system full (a SIGBUS); 0, else the error.
int reserve(int fdesc)
{
    int rc = 0;
    while ((rc = posix_fallocate(fdesc, 0, sizeof(card_state))) == EINTR) {
    }
    return rc;
}

// Reserves and sizes an empty file to a card and powers the card on; the
// file is locked.
int init_in_place(int fdesc, const char *path, char *err, size_t errlen)
{
    if (int rc = reserve(fdesc); rc != 0)
        return fail(err, errlen, CARD_ERR_IO, "cannot make card state '%s': %s", path,
                    rc == ENOSPC ? "no space left on the file system" : std::strerror(rc));
    void *map = mmap(nullptr, sizeof(card_state), PROT_READ | PROT_WRITE, MAP_SHARED, fdesc, 0);
    if (map == MAP_FAILED)
        return fail(err, errlen, CARD_ERR_IO, "cannot map card state '%s': %s", path,
                    std::strerror(errno));
    card_power_on(*static_cast<card_state *>(map), wall_now_ns(), false);
    munmap(map, sizeof(card_state));
    return 0;
}

// Builds a card at power-on in a private file next to target; its name goes
// to tmp. Returns 0, or CARD_ERR_IO with the reason in err.
int build_new_card(const char *target, char *tmp, size_t tmplen, char *err, size_t errlen)
{
    int n = std::snprintf(tmp, tmplen, "%s.new-%ld", target, static_cast<long>(getpid()));
    if (n < 0 || static_cast<size_t>(n) >= tmplen)
        return fail(err, errlen, CARD_ERR_IO, "card state name '%s' is too long", target);
    int fdesc = open(tmp, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fdesc < 0)
        return fail(err, errlen, CARD_ERR_IO, "cannot create card state '%s': %s", target,
                    std::strerror(errno));
    int rc = init_in_place(fdesc, target, err, errlen);
    close(fdesc);
    if (rc != 0)
        unlink(tmp);
    return rc;
}

}  // namespace

const char *card_state_path(char *buf, size_t len)
{
    bool shared_dir = false;
    return default_state_path(buf, len, &shared_dir);
}

int card_attach(card_file *file, const char *path, char *err, size_t errlen)
{
    char buf[PATH_LEN];
    bool shared_dir = false;
    file->fd    = -1;
    file->card  = nullptr;
    file->depth = 0;
    if (path == nullptr) {
        path = default_state_path(buf, sizeof buf, &shared_dir);
        if (path == nullptr)
            return fail(err, errlen, CARD_ERR_IO, "the card state's file name is too long");
    }
    const int oflags = O_RDWR | O_CLOEXEC | (shared_dir ? O_NOFOLLOW : 0);

    int  fdesc   = open(path, oflags);
    bool created = false;  // an empty file made here, not one found empty
    if (fdesc < 0 && errno == ENOENT) {
        // Missing: link a finished card into place. If that cannot be done
        // (someone was quicker, a dangling link, a file system without
        // links), create the file empty and make the card in place below.
        // A card that cannot be built at all (no space, no folder) is the
        // answer: nothing is left behind.
        char tmp[PATH_LEN + 32];
        if (int rc = build_new_card(path, tmp, sizeof tmp, err, errlen); rc != 0)
            return rc;
        int linked = link(tmp, path);  // a failed link: made in place below
        unlink(tmp);
        fdesc = open(path, linked == 0 ? oflags : oflags | O_CREAT | O_EXCL, 0600);
        created = linked != 0 && fdesc >= 0;
        if (fdesc < 0 && linked != 0 && errno == EEXIST)
            fdesc = open(path, oflags);  // someone else's card came first
    }
    if (fdesc < 0)
        return fail(err, errlen, CARD_ERR_IO, "cannot open card state '%s': %s", path,
                    std::strerror(errno));
    if (fdesc < 3) {
        // keep the standard descriptors free for the program we live in
        int moved = fcntl(fdesc, F_DUPFD_CLOEXEC, 3);
        close(fdesc);
        if (moved < 0)
            return fail(err, errlen, CARD_ERR_IO, "cannot open card state '%s': %s", path,
                        std::strerror(errno));
        fdesc = moved;
    }

    lock_fd(fdesc);
    int rc = 0;
    struct stat st{};
    if (fstat(fdesc, &st) != 0) {
        rc = fail(err, errlen, CARD_ERR_IO, "cannot examine card state '%s': %s", path,
                  std::strerror(errno));
    } else if (!S_ISREG(st.st_mode)) {
        rc = fail(err, errlen, CARD_ERR_FOREIGN, "card state '%s' is not a regular file", path);
    } else if (shared_dir && st.st_uid != geteuid()) {
        rc = fail(err, errlen, CARD_ERR_FOREIGN,
                  "card state '%s' belongs to another user; set TANAGER_SIM_STATE", path);
    } else if (st.st_size == 0) {
        // made empty above, or cut to nothing: a new card, said aloud then
        rc = init_in_place(fdesc, path, err, errlen);
        if (rc == 0 && !created)
            std::fprintf(stderr, "%s: card state '%s' was empty: it now holds a new card at power-on\n",
                         program_invocation_short_name, path);
        else if (rc != 0 && created)
            unlink(path);
    } else {
        card_header h{};
        ssize_t got = pread(fdesc, &h, sizeof h, 0);
        if (got < 0)
            rc = fail(err, errlen, CARD_ERR_IO, "cannot read card state '%s': %s", path,
                      std::strerror(errno));
        else
            rc = check_header(path, h, got < static_cast<ssize_t>(sizeof h)
                                           ? static_cast<uint64_t>(got)
                                           : static_cast<uint64_t>(st.st_size),
                              err, errlen);
        // A card made by a model that only sized its file may have holes:
        // fill them now rather than die writing into one.
        if (rc == 0 && st.st_blocks * 512 < static_cast<off_t>(sizeof(card_state)))
            if (int e = reserve(fdesc); e != 0)
                rc = fail(err, errlen, CARD_ERR_IO, "cannot use card state '%s': %s", path,
                          e == ENOSPC ? "no space left on the file system" : std::strerror(e));
    }
    void *map = MAP_FAILED;
    if (rc == 0) {
        map = mmap(nullptr, sizeof(card_state), PROT_READ | PROT_WRITE, MAP_SHARED, fdesc, 0);
        if (map == MAP_FAILED)
            rc = fail(err, errlen, CARD_ERR_IO, "cannot map card state '%s': %s", path,
                      std::strerror(errno));
    }
    flock(fdesc, LOCK_UN);
    if (rc != 0) {
        close(fdesc);
        return rc;
    }
    file->fd    = fdesc;
    file->card  = static_cast<card_state *>(map);
    file->depth = 0;
    if (const char *die = std::getenv("TANAGER_SIM_DIE_LOCKED"); die != nullptr)
        die_at_lock = std::strtol(die, nullptr, 10);
    return 0;
}

void card_detach(card_file *file)
{
    if (file->card != nullptr && file->depth > 0) {
        file->depth = 1;
        card_unlock(file);
    }
    if (file->card != nullptr)
        munmap(file->card, sizeof(card_state));
    if (file->fd >= 0)
        close(file->fd);
    file->fd   = -1;
    file->card = nullptr;
}

int card_recreate(const char *path, char *err, size_t errlen)
{
    char buf[PATH_LEN];
    bool shared_dir = false;
    if (path == nullptr) {
        path = default_state_path(buf, sizeof buf, &shared_dir);
        if (path == nullptr)
            return fail(err, errlen, CARD_ERR_IO, "the card state's file name is too long");
    }
    // A symbolic link names where the card lives: replace its target, not
    // the link (except under /tmp, where a link is not ours to follow).
    char target[PATH_MAX];
    struct stat st{};
    if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
        if (shared_dir)
            return fail(err, errlen, CARD_ERR_IO, "card state '%s' is a symbolic link", path);
        if (realpath(path, target) == nullptr) {
            if (errno != ENOENT)
                return fail(err, errlen, CARD_ERR_IO, "cannot resolve card state '%s': %s", path,
                            std::strerror(errno));
            // a dangling link: create its target through it
            int fdesc = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fdesc < 0)
                return fail(err, errlen, CARD_ERR_IO, "cannot create card state '%s': %s", path,
                            std::strerror(errno));
            lock_fd(fdesc);
            int rc = init_in_place(fdesc, path, err, errlen);
            close(fdesc);
            return rc;
        }
        path = target;
    }
    if (lstat(path, &st) == 0 && !S_ISREG(st.st_mode))
        return fail(err, errlen, CARD_ERR_IO, "card state '%s' is not a regular file", path);

    char tmp[PATH_MAX + 32];
    if (int rc = build_new_card(path, tmp, sizeof tmp, err, errlen); rc != 0)
        return rc;
    if (rename(tmp, path) != 0) {
        int saved = errno;
        unlink(tmp);
        return fail(err, errlen, CARD_ERR_IO, "cannot replace card state '%s': %s", path,
                    std::strerror(saved));
    }
    return 0;
}

// ---- The card's lock ----------------------------------------------------------
//
// One 32-bit word in the card, little-endian like every field: 0 when free,
// else the holder's process ID with LOCK_WAITERS set once someone may sleep
// on it. Both byte orders read the same number through le32, and the atomic
// operations work on its raw bits, so native and emulated PowerPC processes
// share it (qemu-user does atomics on the host's memory and passes futexes
// through; it has no robust futex lists, hence the holder's ID in the word).
// A waiter sleeps on the word's futex (shared, not process-private: the
// processes share a file mapping) for at most LOCK_POLL_NS at a time and
// then looks whether the holder still lives.

namespace {

constexpr uint32_t LOCK_WAITERS = 0x80000000u;  // above every process ID (at most 2^22)
constexpr uint32_t LOCK_PID     = 0x3FFFFFFFu;
constexpr long     LOCK_POLL_NS = 20000000;     // 20 ms

// The caller's process ID, read once (and again in a forked child): getpid
// is a system call.
uint32_t self_id;

void forget_self_id() { self_id = 0; }

uint32_t my_id()
{
    if (self_id == 0) {
        static bool registered;
        if (!registered) {
            registered = true;
            pthread_atfork(nullptr, nullptr, forget_self_id);
        }
        self_id = static_cast<uint32_t>(getpid()) & LOCK_PID;
    }
    return self_id;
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
    return __atomic_compare_exchange_n(word, &expected_raw, desired_raw, false, __ATOMIC_ACQUIRE,
                                       __ATOMIC_RELAXED);
}

void futex_wait(uint32_t *word, uint32_t raw)
{
    timespec t{0, LOCK_POLL_NS};
    syscall(SYS_futex, word, FUTEX_WAIT, raw, &t, nullptr, 0);
}

void futex_wake(uint32_t *word)
{
    syscall(SYS_futex, word, FUTEX_WAKE, 1, nullptr, nullptr, 0);
}

bool holder_gone(uint32_t holder)
{
    return holder != 0 && kill(static_cast<pid_t>(holder), 0) != 0 && errno == ESRCH;
}

void lock_slow(card_state &card, uint32_t me)
{
    uint32_t *word = &card.lock.raw;
    for (;;) {
        uint32_t raw = __atomic_load_n(word, __ATOMIC_RELAXED);
        if (raw == 0) {
            // taken with the waiters mark: others may still sleep on it
            if (cas(word, raw, raw_of(me | LOCK_WAITERS)))
                return;
            continue;
        }
        uint32_t holder = value_of(raw) & LOCK_PID;
        if (holder_gone(holder)) {
            if (cas(word, raw, raw_of(me | LOCK_WAITERS))) {
                card.holder_died = card.holder_died + 1;  // whatever it was doing is half done
                return;
            }
            continue;
        }
        if ((value_of(raw) & LOCK_WAITERS) == 0) {
            uint32_t marked = raw_of(value_of(raw) | LOCK_WAITERS);
            if (!cas(word, raw, marked))
                continue;
            raw = marked;
        }
        futex_wait(word, raw);
    }
}

}  // namespace

void card_lock(card_file *file)
{
    if (file->depth++ > 0)
        return;
    uint32_t me  = my_id();
    uint32_t raw = 0;
    if (!cas(&file->card->lock.raw, raw, raw_of(me)))
        lock_slow(*file->card, me);
    if (die_at_lock > 0 && --die_at_lock == 0)
        raise(SIGKILL);
}

void card_unlock(card_file *file)
{
    if (file->depth == 0 || --file->depth > 0)
        return;
    uint32_t *word = &file->card->lock.raw;
    uint32_t  was  = __atomic_exchange_n(word, 0u, __ATOMIC_RELEASE);
    if ((value_of(was) & LOCK_WAITERS) != 0)
        futex_wake(word);
}

uint32_t card_read32_now(card_state &card, uint32_t offset)
{
    // the clock is read only when the read depends on it (else the time the
    // clock tree was last brought to stands in)
    bool     clock = card.time.mode != CARD_CLOCK_WALL || card_read_needs_time(card, offset);
    uint64_t now   = clock ? card_time_now(card.time) : card.view.at_ns.get();
    return card_read32(card, offset, now);
}

uint32_t card_file_read32(card_file *file, uint32_t offset)
{
    card_lock(file);
    card_state &c     = *file->card;
    uint32_t    value = card_read32_now(c, offset);
    card_time_advance(c.time, CARD_ACCESS_NS);
    card_unlock(file);
    return value;
}

void card_file_write32(card_file *file, uint32_t offset, uint32_t value)
{
    card_lock(file);
    card_state &c = *file->card;
    card_write32(c, offset, value, card_time_now(c.time));
    card_time_advance(c.time, CARD_ACCESS_NS);
    card_unlock(file);
}

bool card_file_sleep_us(card_file *file, long us)
{
    if (file->card == nullptr || file->card->time.mode != CARD_CLOCK_VIRTUAL)
        return false;
    card_lock(file);
    if (us >= 0 && us <= 999999)
        card_time_advance(file->card->time, static_cast<uint64_t>(us) * 1000);
    card_unlock(file);
    return true;
}
