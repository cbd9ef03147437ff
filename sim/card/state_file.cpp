// The card's shared state file.

#include "card/state_file.h"

#include "models/spi_line.h"
#include "fpga/spi_controller.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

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

constexpr uint32_t PID_LIMIT  = 4194304;       // the kernel's largest pid_max
constexpr int64_t  TIME_LIMIT = 1LL << 62;     // card times stay far from 2^64 ns

uint32_t value_of_le(const le32 &v) { return v; }

// For tests of the recovery: TANAGER_SIM_DIE_LOCKED=N makes the process kill
// itself (SIGKILL) right after it takes the lock for the Nth time; read at
// attach. TANAGER_SIM_STOP_LOCKED=N stops it (SIGSTOP) there instead: a
// holder stopped by Ctrl-Z or a debugger.
long die_at_lock;
long stop_at_lock;

// The default places are not named by the user: under /tmp a name any user
// could have made first, in the runtime folder one that a root run with the
// user's environment (sudo -E) would find. Either is opened without
// following a symbolic link, must belong to us and have no other name (a
// hard link): the card is never written into a file elsewhere.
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
        *shared_dir = true;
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

namespace {

// Opens the card's file at path, making a card at power-on when there is
// none: a finished card linked into place, or, where that cannot be done
// (someone was quicker, a dangling link, a file system without links), an
// empty file made here (*created) for the card to be built in place. A card
// that cannot be built at all (no space, no folder) is the answer: nothing
// is left behind. Returns the descriptor, or -1 with the reason in err.
int open_card_file(const char *path, bool guarded, bool *created, char *err, size_t errlen)
{
    const int oflags = O_RDWR | O_CLOEXEC | (guarded ? O_NOFOLLOW : 0);
    *created  = false;
    int fdesc = open(path, oflags);
    if (fdesc < 0 && errno == ENOENT) {
        char tmp[PATH_LEN + 32];
        if (build_new_card(path, tmp, sizeof tmp, err, errlen) != 0)
            return -1;
        int linked = link(tmp, path);  // a failed link: made in place below
        unlink(tmp);
        fdesc = open(path, linked == 0 ? oflags : oflags | O_CREAT | O_EXCL, 0600);
        *created = linked != 0 && fdesc >= 0;
        if (fdesc < 0 && linked != 0 && errno == EEXIST) {
            fdesc = open(path, oflags);  // someone else's card came first
            if (fdesc < 0 && errno == ENOENT && !guarded) {
                // a dangling link: the card is made where it points
                fdesc    = open(path, oflags | O_CREAT, 0600);
                *created = fdesc >= 0;
            }
        }
    }
    if (fdesc < 0 && errno == ELOOP && guarded) {
        fail(err, errlen, CARD_ERR_IO,
             "card state '%s' is a symbolic link, which is not followed here; remove it or set "
             "TANAGER_SIM_STATE", path);
        return -1;
    }
    if (fdesc < 0) {
        fail(err, errlen, CARD_ERR_IO, "cannot open card state '%s': %s", path, std::strerror(errno));
        return -1;
    }
    if (fdesc < 3) {
        // keep the standard descriptors free for the program we live in
        int moved = fcntl(fdesc, F_DUPFD_CLOEXEC, 3);
        int saved = errno;
        close(fdesc);
        if (moved < 0) {
            if (*created)
                unlink(path);
            fail(err, errlen, CARD_ERR_IO, "cannot open card state '%s': %s", path, std::strerror(saved));
        }
        fdesc = moved;
    }
    return fdesc;
}

// Checks the open file (locked) and makes it usable: a regular file, in a
// default place ours and of one name; an empty one becomes a card at
// power-on (said aloud, unless made here); else its header must be this
// build's, and any holes are filled. 0, or CARD_ERR_* with the reason in err.
int check_card_file(int fdesc, const char *path, bool guarded, bool created, char *err, size_t errlen)
{
    struct stat st{};
    if (fstat(fdesc, &st) != 0)
        return fail(err, errlen, CARD_ERR_IO, "cannot examine card state '%s': %s", path,
                    std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        return fail(err, errlen, CARD_ERR_FOREIGN, "card state '%s' is not a regular file", path);
    if (guarded && st.st_uid != geteuid())
        return fail(err, errlen, CARD_ERR_FOREIGN,
                    "card state '%s' belongs to another user; set TANAGER_SIM_STATE", path);
    if (guarded && st.st_nlink != 1)
        return fail(err, errlen, CARD_ERR_FOREIGN,
                    "card state '%s' has another name (a hard link); set TANAGER_SIM_STATE", path);
    if (st.st_size == 0) {
        // made empty above, or cut to nothing: a new card, said aloud then
        int rc = init_in_place(fdesc, path, err, errlen);
        if (rc == 0 && !created)
            std::fprintf(stderr, "%s: card state '%s' was empty: it now holds a new card at power-on\n",
                         program_invocation_short_name, path);
        else if (rc != 0 && created)
            unlink(path);
        return rc;
    }
    card_header h{};
    ssize_t got = pread(fdesc, &h, sizeof h, 0);
    if (got < 0)
        return fail(err, errlen, CARD_ERR_IO, "cannot read card state '%s': %s", path, std::strerror(errno));
    uint64_t size = got < static_cast<ssize_t>(sizeof h) ? static_cast<uint64_t>(got)
                                                         : static_cast<uint64_t>(st.st_size);
    if (int rc = check_header(path, h, size, err, errlen); rc != 0)
        return rc;
    // A card made by a model that only sized its file may have holes:
    // fill them now rather than die writing into one.
    if (st.st_blocks * 512 < static_cast<off_t>(sizeof(card_state)))
        if (int e = reserve(fdesc); e != 0)
            return fail(err, errlen, CARD_ERR_IO, "cannot use card state '%s': %s", path,
                        e == ENOSPC ? "no space left on the file system" : std::strerror(e));
    return 0;
}

// ---- A file cut short under the program --------------------------------------
//
// A card file truncated while mapped (a restore with cp does it) makes the
// next access fault (SIGBUS). The attachment catches it, lets the program's
// buffered output out, says what happened and ends the program with status
// 1; a fault elsewhere goes to the handler there was before (the program's,
// a sanitizer's, or the default).

struct mapped_card {
    const void *at;
    char        path[PATH_LEN];
};
mapped_card      mapped[4];  // the attachments of this process
int              mapped_count;
bool             watching;
struct sigaction before_us;  // SIGBUS's handling before the first attach

void on_sigbus(int sig, siginfo_t *info, void *)
{
    const char *p = static_cast<const char *>(info->si_addr);
    for (int i = 0; i < mapped_count; ++i) {
        const char *at = static_cast<const char *>(mapped[i].at);
        if (at != nullptr && p >= at && p < at + sizeof(card_state)) {
            std::fflush(stdout);
            char msg[PATH_LEN + 200];
            int  n = std::snprintf(msg, sizeof msg,
                                   "%s: card state '%s' was cut short while in use (truncated or "
                                   "replaced in place); this run stops here\n",
                                   program_invocation_short_name, mapped[i].path);
            if (n > 0 && write(2, msg, std::min(static_cast<size_t>(n), sizeof msg - 1)) < 0) {
            }
            _exit(1);
        }
    }
    // not ours: the fault comes again, to the handler there was before
    sigaction(sig, &before_us, nullptr);
    watching = false;
}

void watch_for_truncation(const card_state *card, const char *path)
{
    int slot = 0;
    while (slot < mapped_count && mapped[slot].at != nullptr)
        ++slot;
    if (slot == static_cast<int>(sizeof mapped / sizeof mapped[0]))
        return;
    std::snprintf(mapped[slot].path, sizeof mapped[slot].path, "%s", path);
    mapped[slot].at = card;
    if (slot == mapped_count)
        ++mapped_count;
    if (!watching) {
        struct sigaction sa{};
        sa.sa_sigaction = on_sigbus;
        sa.sa_flags     = SA_SIGINFO;
        sigemptyset(&sa.sa_mask);
        watching = sigaction(SIGBUS, &sa, &before_us) == 0;
    }
}

void unwatch(const card_state *card)
{
    for (int i = 0; i < mapped_count; ++i)
        if (mapped[i].at == card)
            mapped[i].at = nullptr;
}

// ---- The card's body ------------------------------------------------------------

// Why a field is out of its range, or null: every field of the card with a
// bounded range (bench settings, time base, scenarios and faults, the lock
// word's form).
const char *field_out_of_range(const card_state &c)
{
    const bench_state &b = c.bench;
    auto flag = [](uint32_t v) { return v > 1; };
    if (value_of_le(c.lock) > PID_LIMIT || c.holder.waiters > PID_LIMIT)
        return "lock word";
    if (c.time.mode > CARD_CLOCK_VIRTUAL || c.time.wall_offset_ns > TIME_LIMIT ||
        c.time.wall_offset_ns < -TIME_LIMIT || c.time.virtual_ns > static_cast<uint64_t>(TIME_LIMIT))
        return "time base";
    if (flag(b.ordering_option_b) || b.fpga_version > 255 || flag(b.ref_fpga_present) || flag(b.ref_fp_present) ||
        flag(b.ext_clk_present) || flag(b.phase_fixed) || b.converter > CONVERTER_DATASHEET)
        return "bench settings";
    for (const auto &adc : b.bit_fault)
        for (const fifo_bit_fault &f : adc)
            if (f.kind > BIT_FAULT_SWAP || f.bit > 11 || f.other > 11)
                return "data-path faults";
    for (const analog_input &in : b.input)
        if (!(in.freq_hz >= 0.0 && in.freq_hz < 1e12) || !(in.amplitude >= 0.0 && in.amplitude < 1e9) ||
            !(in.noise_rms >= 0.0 && in.noise_rms < 1e9) || !(in.phase_deg > -1e12 && in.phase_deg < 1e12))
            return "analog inputs";
    for (const fifo_bench &f : b.fifo)
        if (f.fault > FIFO_FAULT_TEST_WORDS || f.test_word_count > FIFO_TEST_WORDS_MAX ||
            (f.fault == FIFO_FAULT_TEST_WORDS && f.test_word_count == 0))
            return "FIFO faults";
    for (int i = 0; i < 4; ++i)
        if ((b.spi_fault[i] & ~(SPI_FAULT_NEVER_DONE | SPI_FAULT_CTRL_MISMATCH)) != 0 ||
            b.chip_fault[i] > CHIP_FAULT_ZEROS)
            return "SPI and chip faults";
    const clock_scenario &k = b.clocks;
    if ((k.pll_never_lock & ~(NEVER_PLL1 | NEVER_PLL2 | NEVER_HMC)) != 0 || k.lmk_one_ld > 2 ||
        flag(k.link_never[0]) || flag(k.link_never[1]) || k.link_reruns[0] > 1000000 || k.link_reruns[1] > 1000000)
        return "clock scenarios";
    return nullptr;
}

// Checks the mapped card's body: its bounded fields, and the bench against
// its checksum (judged only while nobody holds the lock: a bench change may
// be under way). 0, or CARD_ERR_FOREIGN with the reason in err.
int check_card_body(const card_state &c, const char *path, char *err, size_t errlen)
{
    constexpr const char *FIX = "; reset it with 'tanager-simctl reset --force'";
    if (const char *what = field_out_of_range(c))
        return fail(err, errlen, CARD_ERR_FOREIGN, "card state '%s' is damaged (%s out of range)%s", path, what,
                    FIX);
    for (int tries = 0; c.bench_sum != card_bench_sum(c.bench); ++tries) {
        if (tries == 50)
            return 0;  // held all along: not to be judged now
        if (tries > 0 || __atomic_load_n(&c.lock.raw, __ATOMIC_ACQUIRE) != 0) {
            timespec t{0, 2000000};
            nanosleep(&t, nullptr);
            continue;
        }
        return fail(err, errlen, CARD_ERR_FOREIGN, "card state '%s' is damaged (bench checksum)%s", path, FIX);
    }
    return 0;
}

// Maps the checked file; the card, or null with the reason in err.
card_state *map_card(int fdesc, const char *path, char *err, size_t errlen)
{
    void *map = mmap(nullptr, sizeof(card_state), PROT_READ | PROT_WRITE, MAP_SHARED, fdesc, 0);
    if (map == MAP_FAILED) {
        fail(err, errlen, CARD_ERR_IO, "cannot map card state '%s': %s", path, std::strerror(errno));
        return nullptr;
    }
    return static_cast<card_state *>(map);
}

}  // namespace

int card_attach(card_file *file, const char *path, char *err, size_t errlen)
{
    char buf[PATH_LEN];
    bool guarded = false;
    file->fd    = -1;
    file->card  = nullptr;
    file->depth = 0;
    if (path == nullptr) {
        path = default_state_path(buf, sizeof buf, &guarded);
        if (path == nullptr)
            return fail(err, errlen, CARD_ERR_IO, "the card state's file name is too long");
    }
    bool created = false;  // an empty file made here, not one found empty
    int  fdesc   = open_card_file(path, guarded, &created, err, errlen);
    if (fdesc < 0)
        return CARD_ERR_IO;

    lock_fd(fdesc);
    card_state *card = nullptr;
    int         rc   = check_card_file(fdesc, path, guarded, created, err, errlen);
    if (rc == 0 && (card = map_card(fdesc, path, err, errlen)) == nullptr)
        rc = CARD_ERR_IO;
    if (rc == 0 && (rc = check_card_body(*card, path, err, errlen)) != 0)
        munmap(card, sizeof(card_state));
    flock(fdesc, LOCK_UN);
    if (rc != 0) {
        close(fdesc);
        return rc;
    }
    file->fd   = fdesc;
    file->card = card;
    watch_for_truncation(card, path);
    if (const char *die = std::getenv("TANAGER_SIM_DIE_LOCKED"); die != nullptr)
        die_at_lock = std::strtol(die, nullptr, 10);
    if (const char *stop = std::getenv("TANAGER_SIM_STOP_LOCKED"); stop != nullptr)
        stop_at_lock = std::strtol(stop, nullptr, 10);
    return 0;
}

void card_detach(card_file *file)
{
    if (file->card != nullptr && file->depth > 0) {
        file->depth = 1;
        card_unlock(file);
    }
    if (file->card != nullptr) {
        unwatch(file->card);
        munmap(file->card, sizeof(card_state));
    }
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

// Reads a small /proc file whole; its length, or -1.
ssize_t read_small(const char *name, char *buf, size_t len)
{
    int fdesc = open(name, O_RDONLY | O_CLOEXEC);
    if (fdesc < 0)
        return -1;
    ssize_t got = read(fdesc, buf, len - 1);
    close(fdesc);
    if (got >= 0)
        buf[got] = '\0';
    return got;
}

void read_boot_id(uint8_t out[16])
{
    std::memset(out, 0, 16);
    char text[64];
    if (read_small("/proc/sys/kernel/random/boot_id", text, sizeof text) <= 0)
        return;
    int n = 0;
    for (const char *p = text; *p != '\0' && n < 32; ++p) {
        int v = *p >= '0' && *p <= '9' ? *p - '0' : *p >= 'a' && *p <= 'f' ? *p - 'a' + 10 : -1;
        if (v < 0)
            continue;
        out[n / 2] = static_cast<uint8_t>(out[n / 2] << 4 | v);
        ++n;
    }
}

// A process as /proc/<pid>/stat (or the stat file named) shows it.
struct proc_stat {
    char     state;     // 'R', 'S', 'T', ...
    uint64_t start;     // clock ticks after boot
    char     comm[20];  // its name, as the kernel keeps it (at most 15 bytes)
};

bool read_stat(const char *name, proc_stat *out)
{
    char text[1024];
    if (read_small(name, text, sizeof text) <= 0)
        return false;
    char *open_paren = std::strchr(text, '(');
    char *close_paren = std::strrchr(text, ')');
    if (open_paren == nullptr || close_paren == nullptr || close_paren < open_paren)
        return false;
    size_t n = std::min(static_cast<size_t>(close_paren - open_paren - 1), sizeof out->comm - 1);
    std::memcpy(out->comm, open_paren + 1, n);
    out->comm[n] = '\0';
    // after the name: field 3 (state) ... field 22 (start time)
    char *p = close_paren + 1;
    int field = 2;
    out->state = '?';
    out->start = 0;
    while (*p != '\0' && field < 22) {
        while (*p == ' ')
            ++p;
        ++field;
        if (field == 3)
            out->state = *p;
        else if (field == 22)
            out->start = std::strtoull(p, nullptr, 10);
        while (*p != '\0' && *p != ' ')
            ++p;
    }
    return field == 22;
}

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
        self.start = read_stat(name, &st) ? st.start : 0;
        read_boot_id(self.boot);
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
    bool seen = read_stat(name, &st);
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
