// The card's shared state file.

#include "card/state_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The file is the card_state record itself, mapped shared by every attached
// process and changed only under an exclusive flock of the file. A new card
// is built in a private file and linked into place, so no process ever sees
// a half-made one; an existing file is checked (magic, byte order, format,
// size) before it is mapped and is never changed when it fails the check.

namespace {

// The leading fields of card_state, read with pread before anything is mapped.
struct card_header {
    uint32_t magic;
    uint32_t format;
    uint32_t size;
    uint32_t byte_order;
};
static_assert(offsetof(card_state, magic) == offsetof(card_header, magic));
static_assert(offsetof(card_state, format) == offsetof(card_header, format));
static_assert(offsetof(card_state, size) == offsetof(card_header, size));
static_assert(offsetof(card_state, byte_order) == offsetof(card_header, byte_order));

constexpr size_t PATH_LEN = 4096;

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

uint32_t swap32(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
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
    if (file_size < sizeof h || (h.magic != CARD_MAGIC && swap32(h.magic) != CARD_MAGIC)) {
        std::snprintf(err, errlen,
                      "card state '%s' is not a simulated TANAGER card (damaged or foreign file); "
                      "remove it, or overwrite it with 'tanager-simctl reset --force'",
                      path);
        return CARD_ERR_FOREIGN;
    }
    if (h.magic != CARD_MAGIC)
        return fail(err, errlen, CARD_ERR_OTHER_CARD,
                    "card state '%s' was written by a card model of the other byte order%s", path,
                    RESET);
    if (h.byte_order != CARD_BYTE_ORDER)
        return fail(err, errlen, CARD_ERR_OTHER_CARD,
                    "card state '%s' has a damaged header (byte order mark)%s", path, RESET);
    if (h.format != CARD_FORMAT || h.size != sizeof(card_state) || file_size != sizeof(card_state)) {
        std::snprintf(err, errlen,
                      "card state '%s' was written by another version of the card model "
                      "(format %u, %llu bytes; this one: format %u, %u bytes)%s",
                      path, static_cast<unsigned>(h.format),
                      static_cast<unsigned long long>(file_size), static_cast<unsigned>(CARD_FORMAT),
                      static_cast<unsigned>(sizeof(card_state)), RESET);
        return CARD_ERR_OTHER_CARD;
    }
    return 0;
}

// Sizes an empty file to a card and powers the card on; the file is locked.
int init_in_place(int fdesc, const char *path, char *err, size_t errlen)
{
    if (ftruncate(fdesc, sizeof(card_state)) != 0)
        return fail(err, errlen, CARD_ERR_IO, "cannot size card state '%s': %s", path,
                    std::strerror(errno));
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
        return fail(err, errlen, CARD_ERR_IO, "cannot create card state '%s': %s", tmp,
                    std::strerror(errno));
    int rc = init_in_place(fdesc, tmp, err, errlen);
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
    file->fd   = -1;
    file->card = nullptr;
    if (path == nullptr) {
        path = default_state_path(buf, sizeof buf, &shared_dir);
        if (path == nullptr)
            return fail(err, errlen, CARD_ERR_IO, "the card state's file name is too long");
    }
    const int oflags = O_RDWR | O_CLOEXEC | (shared_dir ? O_NOFOLLOW : 0);

    int fdesc = open(path, oflags);
    if (fdesc < 0 && errno == ENOENT) {
        // Missing: link a finished card into place. If that cannot be done
        // (someone was quicker, a dangling link, a file system without
        // links), create the file empty and make the card in place below.
        char tmp[PATH_LEN + 32];
        char ignored[8];
        if (build_new_card(path, tmp, sizeof tmp, ignored, sizeof ignored) == 0) {
            int linked = link(tmp, path);  // a failed link: made in place below
            (void)linked;
            unlink(tmp);
        }
        fdesc = open(path, oflags | O_CREAT, 0600);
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
        rc = init_in_place(fdesc, path, err, errlen);  // made empty by hand, or by the O_CREAT above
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
    file->fd   = fdesc;
    file->card = static_cast<card_state *>(map);
    return 0;
}

void card_detach(card_file *file)
{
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

void card_lock(card_file *file)
{
    lock_fd(file->fd);
}

void card_unlock(card_file *file)
{
    flock(file->fd, LOCK_UN);
}

uint32_t card_file_read32(card_file *file, uint32_t offset)
{
    card_lock(file);
    card_state &c     = *file->card;
    uint32_t    value = card_read32(c, offset, card_time_now(c.time));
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
