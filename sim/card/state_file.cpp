// The card's shared state file: where it lives, a new card made in it, and
// the checks of a file before and after it is mapped (the mapping is
// card/card_map.cpp's, the lock card/card_lock.cpp's).

#include "card/state_file.h"

#include "card/card_map.h"
#include "card/proc_info.h"

#include <fcntl.h>
#include <sys/file.h>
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
#include <ctime>
#include <string>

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

// The attach's lock of the file, held while a process checks, creates or
// maps it (milliseconds). A holder that keeps it (a process stopped there)
// is named on standard error after ATTACH_NOTICE_MS and given up on after
// $TANAGER_SIM_ATTACH_WAIT seconds (default ATTACH_WAIT_S): no program waits
// on it without a word. The waits are the kernel's own, not the program's
// sleeps (which the card's virtual clock may take over).
constexpr int ATTACH_POLL_MS   = 10;
constexpr int ATTACH_NOTICE_MS = 2000;
constexpr int ATTACH_WAIT_S    = 30;

void real_sleep_ms(int ms)
{
    timespec t{0, ms * 1000000L};
    while (syscall(SYS_clock_nanosleep, CLOCK_MONOTONIC, 0, &t, &t) != 0 && errno == EINTR) {
    }
}

// Who holds the file's lock: "process 1234 (tanager-sim, stopped)", or "another process".
std::string lock_holder_of(int fdesc)
{
    struct stat st;
    int pid = fstat(fdesc, &st) == 0 ? proc_flock_holder(st.st_dev, st.st_ino) : 0;
    proc_stat ps{};
    char      name[32];
    std::snprintf(name, sizeof name, "/proc/%d/stat", pid);
    if (pid <= 0 || !proc_read_stat(name, &ps))
        return "another process";
    return "process " + std::to_string(pid) + " (" + ps.comm + (ps.state == 'T' || ps.state == 't' ? ", stopped)" : ")");
}

int lock_fd(int fdesc, const char *path, char *err, size_t errlen)
{
    const char *limit = std::getenv("TANAGER_SIM_ATTACH_WAIT");
    long        wait_ms = (limit != nullptr ? std::strtol(limit, nullptr, 10) : ATTACH_WAIT_S) * 1000L;
    for (long waited = 0;; waited += ATTACH_POLL_MS) {
        if (flock(fdesc, LOCK_EX | LOCK_NB) == 0)
            return 0;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return fail(err, errlen, CARD_ERR_IO, "cannot lock card state '%s': %s", path, std::strerror(errno));
        if (waited == ATTACH_NOTICE_MS)
            std::fprintf(stderr, "tanager-sim: waiting for card state '%s', which %s holds while attaching\n", path,
                         lock_holder_of(fdesc).c_str());
        if (waited >= wait_ms)
            return fail(err, errlen, CARD_ERR_IO,
                        "card state '%s' is held by %s while attaching, for %ld s now: continue that process or end it", path,
                        lock_holder_of(fdesc).c_str(), waited / 1000);
        real_sleep_ms(ATTACH_POLL_MS);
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
    card_state *card = card_map(fdesc, path, err, errlen);
    if (card == nullptr)
        return CARD_ERR_IO;
    card_power_on(*card, wall_now_ns(), false);
    card_unmap(card);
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

// ---- The card's body ------------------------------------------------------------

// Why a field is out of its range, or null: every field of the card with a
// bounded range (the lock word's form, time base, bench settings, scenarios
// and faults), each checked beside its record.
const char *field_out_of_range(const card_state &c)
{
    if (!card_lock_in_range(c))
        return "lock word";
    if (!card_time_in_range(c.time))
        return "time base";
    return bench_out_of_range(c.bench);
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

    if (int rc = lock_fd(fdesc, path, err, errlen); rc != 0) {
        close(fdesc);
        return rc;
    }
    card_state *card = nullptr;
    int         rc   = check_card_file(fdesc, path, guarded, created, err, errlen);
    if (rc == 0 && (card = card_map(fdesc, path, err, errlen)) == nullptr)
        rc = CARD_ERR_IO;
    if (rc == 0 && (rc = check_card_body(*card, path, err, errlen)) != 0)
        card_unmap(card);
    flock(fdesc, LOCK_UN);
    if (rc != 0) {
        close(fdesc);
        return rc;
    }
    file->fd   = fdesc;
    file->card = card;
    card_map_watch(card, path);
    card_lock_read_test_env();
    return 0;
}

void card_detach(card_file *file)
{
    if (file->card != nullptr && file->depth > 0) {
        file->depth = 1;
        card_unlock(file);
    }
    if (file->card != nullptr)
        card_unmap(file->card);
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
            int rc = lock_fd(fdesc, path, err, errlen);
            if (rc == 0)
                rc = init_in_place(fdesc, path, err, errlen);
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

