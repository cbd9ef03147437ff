// The card: window decoding, power-on, and the shared state file.

#include "card.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

// Routes 32-bit accesses in the card's window to the core models and keeps the whole card in one
// file that processes map shared. card_attach opens or creates the file and powers a new card on;
// card_file_read32 and card_file_write32 then take the file lock, read the monotonic clock and
// call card_read32 or card_write32, which pick the core by 4 KiB block. The file calls use the
// descriptor and mapping unchecked, so card_attach must have succeeded first, and card_detach ends
// their use.
uint64_t card_now_ns()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ULL + static_cast<uint64_t>(ts.tv_nsec);
}

void card_power_on(card_state &card, uint64_t now_ns, bool keep_bench)
{
    // The bench lives inside the card, so it is copied out before the memset wipes it. The access
    // counters are not kept.
    bench_state bench = card.bench;
    std::memset(&card, 0, sizeof card);
    card.magic       = CARD_MAGIC;
    card.format      = CARD_FORMAT;
    card.size        = sizeof(card_state);
    card.byte_order  = CARD_BYTE_ORDER;
    card.power_on_ns = now_ns;
    // The bench is in place again before the first model's power-on runs.
    if (keep_bench)
        card.bench = bench;
    else
        bench_defaults(card.bench);

    gpio_power_on(card, now_ns);
    for (int i = 0; i < 4; ++i)
        spi_controller_power_on(card, i, now_ns);
    for (int i = 0; i < 2; ++i) {
        jesd204_power_on(card, i, now_ns);
        fifo_power_on(card, i, now_ns);
        hmc835_power_on(card, i, now_ns);
        ad9234_power_on(card, i, now_ns);
    }
    lmk04828_power_on(card, now_ns);
    clock_tree_power_on(card, now_ns);
}

// Window map: one 4 KiB block per core.
uint32_t card_read32(card_state &card, uint32_t offset, uint64_t now_ns)
{
    ++card.accesses;
    // Offset 0x3064 gives block 3 and reg 0x064: the status register of the SPI controller with
    // index 2, as the index counts from block 1.
    uint32_t block = offset >> 12;
    uint32_t reg   = offset & 0xFFF;
    // A misaligned read is counted in both counters and reaches no core, so it has no side effect
    // on a model's registers.
    if ((offset & 3) != 0) {
        ++card.bad_accesses;
        return 0xFFFFFFFF;
    }
    switch (block) {
    case 1: case 2: case 3: case 4:
        return spi_controller_read(card, static_cast<int>(block - 1), reg, now_ns);
    case 5:
        return gpio_read(card, reg, now_ns);
    case 6: case 7:
        return jesd204_read(card, static_cast<int>(block - 6), reg, now_ns);
    case 8: case 9:
        return fifo_read(card, static_cast<int>(block - 8), reg, now_ns);
    default:
        ++card.bad_accesses;
        return 0xFFFFFFFF;  // nothing decodes the address: the bus floats high
    }
}

void card_write32(card_state &card, uint32_t offset, uint32_t value, uint64_t now_ns)
{
    ++card.accesses;
    uint32_t block = offset >> 12;
    uint32_t reg   = offset & 0xFFF;
    // A misaligned write is dropped whole; the caller learns of it only through bad_accesses.
    if ((offset & 3) != 0) {
        ++card.bad_accesses;
        return;
    }
    switch (block) {
    case 1: case 2: case 3: case 4:
        spi_controller_write(card, static_cast<int>(block - 1), reg, value, now_ns);
        break;
    case 5:
        gpio_write(card, reg, value, now_ns);
        break;
    case 6: case 7:
        jesd204_write(card, static_cast<int>(block - 6), reg, value, now_ns);
        break;
    case 8: case 9:
        fifo_write(card, static_cast<int>(block - 8), reg, value, now_ns);
        break;
    default:
        ++card.bad_accesses;
        break;
    }
}

// ---- The state file -------------------------------------------------------

const char *card_state_path(char *buf, size_t len)
{
    const char *env = std::getenv("TANAGER_SIM_STATE");
    // A variable set to the empty string counts as unset, here and for the runtime folder below.
    if (env != nullptr && *env != '\0') {
        std::snprintf(buf, len, "%s", env);
        return buf;
    }
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != '\0')
        std::snprintf(buf, len, "%s/tanager-sim.card", runtime);
    else
        std::snprintf(buf, len, "/tmp/tanager-sim-%u.card", static_cast<unsigned>(getuid()));
    // The result is the caller's buffer, cut to len if the path is longer, and lives only as long
    // as that buffer.
    return buf;
}

namespace {

uint32_t swap32(uint32_t v)
{
    // Reverses the four bytes: 0x11223344 becomes 0x44332211.
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

// Checks the header of a mapped state; returns null when it is a card of
// this build, else what is wrong with it.
const char *check_header(const card_state &card)
{
    // The magic is tested first: a byte-swapped magic means the other fields are swapped too, so
    // comparing them would give a misleading reason.
    if (card.magic != CARD_MAGIC) {
        if (swap32(card.magic) == CARD_MAGIC)
            return "was written by a card model of the other byte order";
        return "is not a simulated TANAGER card (damaged or foreign file)";
    }
    if (card.byte_order != CARD_BYTE_ORDER)
        return "has a damaged header (byte order mark)";
    // This is the size recorded in the header; card_attach has already compared the file's own
    // length.
    if (card.format != CARD_FORMAT || card.size != sizeof(card_state))
        return "was written by another version of the card model";
    return nullptr;
}

}  // namespace

int card_attach(card_file *file, const char *path, char *err, size_t errlen)
{
    char buf[4096];
    if (path == nullptr)
        path = card_state_path(buf, sizeof buf);
    // Set before anything can fail, so card_detach does nothing on a file whose attach returned 1.
    file->fd   = -1;
    file->card = nullptr;

    int fdesc = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fdesc < 0) {
        std::snprintf(err, errlen, "cannot open card state '%s': %s", path, std::strerror(errno));
        return 1;
    }
    if (fdesc < 3) {
        // keep standard descriptors free for the program we live in
        int moved = fcntl(fdesc, F_DUPFD_CLOEXEC, 3);
        close(fdesc);
        fdesc = moved;
    }
    // The lock is held from the size check to the end of power-on, so a process attaching
    // meanwhile waits instead of finding a half-built card.
    flock(fdesc, LOCK_EX);
    struct stat st{};
    fstat(fdesc, &st);
    bool fresh = st.st_size == 0;
    // An empty file is a new card. It must get its full length before it is mapped, as touching
    // pages beyond the end of a file raises SIGBUS.
    if (fresh && ftruncate(fdesc, sizeof(card_state)) != 0) {
        std::snprintf(err, errlen, "cannot size card state '%s': %s", path, std::strerror(errno));
        flock(fdesc, LOCK_UN);
        close(fdesc);
        return 1;
    }
    if (!fresh && static_cast<uint64_t>(st.st_size) != sizeof(card_state)) {
        std::snprintf(err, errlen,
                      "card state '%s' is not a simulated TANAGER card of this build (size %lld, "
                      "expected %u); reset it with 'tanager-simctl reset'",
                      path, static_cast<long long>(st.st_size),
                      static_cast<unsigned>(sizeof(card_state)));
        flock(fdesc, LOCK_UN);
        close(fdesc);
        return 1;
    }
    // MAP_SHARED carries each register change to the file and to the other processes attached to
    // it.
    void *map = mmap(nullptr, sizeof(card_state), PROT_READ | PROT_WRITE, MAP_SHARED, fdesc, 0);
    if (map == MAP_FAILED) {
        std::snprintf(err, errlen, "cannot map card state '%s': %s", path, std::strerror(errno));
        flock(fdesc, LOCK_UN);
        close(fdesc);
        return 1;
    }
    auto *card = static_cast<card_state *>(map);
    if (fresh) {
        // The new file holds only zeros, so there is no bench to keep and the defaults are used.
        card_power_on(*card, card_now_ns(), false);
    } else if (const char *why = check_header(*card); why != nullptr) {
        std::snprintf(err, errlen, "card state '%s' %s; reset it with 'tanager-simctl reset'",
                      path, why);
        munmap(map, sizeof(card_state));
        flock(fdesc, LOCK_UN);
        close(fdesc);
        return 1;
    }
    // Only the lock is released; the descriptor stays open because card_lock needs it for later
    // accesses.
    flock(fdesc, LOCK_UN);
    file->fd   = fdesc;
    file->card = card;
    return 0;
}

void card_detach(card_file *file)
{
    if (file->card != nullptr)
        munmap(file->card, sizeof(card_state));
    if (file->fd >= 0)
        close(file->fd);
    // Resetting both fields makes a second detach harmless.
    file->fd   = -1;
    file->card = nullptr;
}

void card_lock(card_file *file)
{
    // A signal can interrupt the wait for the lock, in which case the call is repeated.
    while (flock(file->fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

void card_unlock(card_file *file)
{
    flock(file->fd, LOCK_UN);
}

uint32_t card_file_read32(card_file *file, uint32_t offset)
{
    card_lock(file);
    // The clock is read after the lock is held, so time spent waiting counts and successive
    // accesses from different processes reach the models in time order.
    uint32_t value = card_read32(*file->card, offset, card_now_ns());
    card_unlock(file);
    return value;
}

void card_file_write32(card_file *file, uint32_t offset, uint32_t value)
{
    card_lock(file);
    card_write32(*file->card, offset, value, card_now_ns());
    card_unlock(file);
}
