// The card's state file: one card shared by every process until it is
// reset, refused (and left alone) when it is not a card of this build, and
// consistent under concurrent read-modify-write from many processes.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "card/state_file.h"
#include "files.h"
#include "lock_holder.h"

namespace {

constexpr uint32_t SCRATCH = 0x5FF4;  // GPIO SCRATCH, read-write
constexpr uint32_t VER     = 0x5FF8;  // GPIO VER, the FPGA version in [31:24]

using cli::temp_dir;

// The bytes of a card at power-on, as this build writes them.
std::string card_image()
{
    static card_state card;
    card_power_on(card, 0, false);
    return std::string(reinterpret_cast<const char *>(&card), sizeof card);
}

uint32_t swap32(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

// The file's fields are little-endian in every build.
void put32(std::string &image, size_t at, uint32_t v)
{
    le32 w = v;
    std::memcpy(image.data() + at, &w, 4);
}

TEST(CardState, AttachCreatesAPoweredOnCardThatLaterAttachesShare)
{
    temp_dir dir;
    std::string path = dir.file("card");
    char err[512] = "";
    card_file a{};
    // A missing file becomes a card at power-on: VER carries version 0x12.
    ASSERT_EQ(card_attach(&a, path.c_str(), err, sizeof err), 0) << err;
    EXPECT_EQ(card_file_read32(&a, VER), 0x12000000u);
    EXPECT_EQ(std::filesystem::file_size(path), sizeof(card_state));

    // A write through one attachment is seen by another one at once ...
    card_file b{};
    ASSERT_EQ(card_attach(&b, path.c_str(), err, sizeof err), 0) << err;
    card_file_write32(&a, SCRATCH, 0xCAFE0001);
    EXPECT_EQ(card_file_read32(&b, SCRATCH), 0xCAFE0001u);
    card_detach(&a);
    card_detach(&b);
    EXPECT_EQ(a.fd, -1);

    // ... and by the next one after every process has let go.
    card_file c{};
    ASSERT_EQ(card_attach(&c, path.c_str(), err, sizeof err), 0) << err;
    EXPECT_EQ(card_file_read32(&c, SCRATCH), 0xCAFE0001u);
    card_detach(&c);
}

TEST(CardState, AnEmptyFileBecomesACard)
{
    temp_dir dir;
    std::string path = dir.file("card");
    cli::write_file(path, "");
    char err[512] = "";
    card_file f{};
    ASSERT_EQ(card_attach(&f, path.c_str(), err, sizeof err), 0) << err;
    EXPECT_EQ(card_file_read32(&f, VER), 0x12000000u);
    card_detach(&f);
}

TEST(CardState, FilesThatAreNotACardOfThisBuildAreRefusedAndLeftAlone)
{
    const std::string good = card_image();
    std::string other_order = good;
    for (size_t at : {offsetof(card_state, magic), offsetof(card_state, format),
                      offsetof(card_state, size), offsetof(card_state, byte_order)}) {
        le32 v{};
        std::memcpy(&v, good.data() + at, 4);
        put32(other_order, at, swap32(v));
    }
    std::string bad_magic = good;
    put32(bad_magic, offsetof(card_state, magic), 0x12345678);
    std::string bad_format = good;
    put32(bad_format, offsetof(card_state, format), CARD_FORMAT + 1);
    std::string bad_mark = good;
    put32(bad_mark, offsetof(card_state, byte_order), 0x01020305);
    // the size field changed: the message gives the field's value
    std::string bad_size = good;
    put32(bad_size, offsetof(card_state, size), sizeof(card_state) + 8);
    const std::string other_size = "(format " + std::to_string(CARD_FORMAT) + ", " +
                                   std::to_string(sizeof(card_state) + 8) + " bytes; this one: format " +
                                   std::to_string(CARD_FORMAT) + ", " + std::to_string(sizeof(card_state)) +
                                   " bytes)";
    const std::string cut = "is damaged: 4096 bytes, its header says " + std::to_string(sizeof(card_state));

    struct {
        const char *what;
        std::string bytes;
        int         rc;
        std::string message;
    } cases[] = {
        // an older model kept the header in its host's byte order
        {"swapped header",   other_order,           CARD_ERR_OTHER_CARD, "another version of the card model;"},
        {"wrong magic",      bad_magic,             CARD_ERR_FOREIGN,    "is not a simulated TANAGER card"},
        {"other format",     bad_format,            CARD_ERR_OTHER_CARD, "another version of the card model"},
        {"damaged mark",     bad_mark,              CARD_ERR_OTHER_CARD, "damaged header"},
        {"other size field", bad_size,              CARD_ERR_OTHER_CARD, other_size},
        {"too long",         good + "x",            CARD_ERR_OTHER_CARD, "is damaged: " + std::to_string(sizeof(card_state) + 1) + " bytes"},
        {"truncated",        good.substr(0, 4096),  CARD_ERR_OTHER_CARD, cut},
        {"shorter than a header", "TGN",            CARD_ERR_FOREIGN,    "is not a simulated TANAGER card"},
        {"a text file",      "hello, world\n",      CARD_ERR_FOREIGN,    "is not a simulated TANAGER card"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        std::string path = dir.file("card");
        cli::write_file(path, c.bytes);
        char err[512] = "";
        card_file f{};
        EXPECT_EQ(card_attach(&f, path.c_str(), err, sizeof err), c.rc);
        EXPECT_NE(std::strstr(err, c.message.c_str()), nullptr) << err;
        EXPECT_NE(std::strstr(err, path.c_str()), nullptr) << err;
        EXPECT_EQ(f.card, nullptr);
        EXPECT_EQ(f.fd, -1);
        EXPECT_TRUE(cli::read_file(path) == c.bytes) << "the file was changed";
    }
}

// A card whose header is right but whose body is damaged is refused like
// a damaged header, and left as it was: a field out of its range, or a
// bench that is not the one its checksum was made for.
TEST(CardState, ADamagedBodyIsRefusedAndLeftAlone)
{
    const std::string good = card_image();
    const size_t bench = offsetof(card_state, bench);
    auto changed = [&](size_t at, uint32_t v) {
        std::string image = good;
        put32(image, at, v);
        return image;
    };
    std::string nan_freq = good;
    const uint64_t nan_bits = 0x7FF8000000000000ull;  // a quiet NaN, little-endian in the file
    for (int i = 0; i < 8; ++i)
        nan_freq[bench + offsetof(bench_state, input) + static_cast<size_t>(i)] =
            static_cast<char>(nan_bits >> (8 * i));
    struct {
        const char *what;
        std::string bytes;
        const char *why;
    } cases[] = {
        {"a strap of 1475130840", changed(bench + offsetof(bench_state, ordering_option_b), 1475130840),
         "bench settings out of range"},
        {"an FPGA version above 255", changed(bench + offsetof(bench_state, fpga_version), 256),
         "bench settings out of range"},
        {"an unknown converter", changed(bench + offsetof(bench_state, converter), 2), "bench settings out of range"},
        {"a data-path fault on bit 12", changed(bench + offsetof(bench_state, bit_fault) + 4, 12),
         "data-path faults out of range"},
        {"a frequency that is no number", nan_freq, "analog inputs out of range"},
        {"an unknown FIFO fault", changed(bench + offsetof(bench_state, fifo), 3), "FIFO faults out of range"},
        {"an unknown SPI fault bit", changed(bench + offsetof(bench_state, spi_fault) + 8, 4),
         "SPI and chip faults out of range"},
        {"an unknown PLL scenario", changed(bench + offsetof(bench_state, clocks), 8), "clock scenarios out of range"},
        {"a clock mode of 2", changed(offsetof(card_state, time), 2), "time base out of range"},
        {"a lock word with a high byte", changed(offsetof(card_state, lock), 0x01000000), "lock word out of range"},
        {"another seed, in range", changed(bench + offsetof(bench_state, seed), 77), "bench checksum"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        std::string path = dir.file("card");
        cli::write_file(path, c.bytes);
        char err[512] = "";
        card_file f{};
        EXPECT_EQ(card_attach(&f, path.c_str(), err, sizeof err), CARD_ERR_FOREIGN);
        EXPECT_EQ(std::string(err), "card state '" + path + "' is damaged (" + c.why +
                                        "); reset it with 'tanager-simctl reset --force'");
        EXPECT_EQ(f.card, nullptr);
        EXPECT_TRUE(cli::read_file(path) == c.bytes) << "the file was changed";
    }
}

TEST(CardState, OnlyRegularFilesHoldACard)
{
    temp_dir dir;
    char err[512] = "";
    card_file f{};
    // a device is never sized, mapped or written
    EXPECT_EQ(card_attach(&f, "/dev/null", err, sizeof err), CARD_ERR_FOREIGN);
    EXPECT_NE(std::strstr(err, "not a regular file"), nullptr) << err;
    EXPECT_EQ(card_recreate("/dev/null", err, sizeof err), CARD_ERR_IO);
    // a folder cannot be opened for writing
    EXPECT_EQ(card_attach(&f, dir.path.c_str(), err, sizeof err), CARD_ERR_IO);
    // a folder that does not exist cannot hold the file
    EXPECT_EQ(card_attach(&f, dir.file("none/card").c_str(), err, sizeof err), CARD_ERR_IO);
    EXPECT_NE(std::strstr(err, "No such file or directory"), nullptr) << err;
}

TEST(CardState, RecreateReplacesAnUnusableFileAndLeavesOldAttachmentsTheirCard)
{
    temp_dir dir;
    std::string path = dir.file("card");
    char err[512] = "";
    card_file old{};
    ASSERT_EQ(card_attach(&old, path.c_str(), err, sizeof err), 0) << err;
    old.card->bench.fpga_version = 0x33;  // a bench setting that the new card does not keep
    card_file_write32(&old, SCRATCH, 0x0BAD);

    ASSERT_EQ(card_recreate(path.c_str(), err, sizeof err), 0) << err;
    card_file fresh{};
    ASSERT_EQ(card_attach(&fresh, path.c_str(), err, sizeof err), 0) << err;
    EXPECT_EQ(card_file_read32(&fresh, SCRATCH), 0u);
    EXPECT_EQ(fresh.card->bench.fpga_version, 0x12u);
    // the process that held the old file still works on its own card
    EXPECT_EQ(card_file_read32(&old, SCRATCH), 0x0BADu);
    card_detach(&old);
    card_detach(&fresh);

    cli::write_file(path, "not a card");
    ASSERT_EQ(card_recreate(path.c_str(), err, sizeof err), 0) << err;
    EXPECT_EQ(card_attach(&fresh, path.c_str(), err, sizeof err), 0) << err;
    card_detach(&fresh);
    // no temporary file is left next to the card
    int files = 0;
    for ([[maybe_unused]] auto &e : std::filesystem::directory_iterator(dir.path))
        ++files;
    EXPECT_EQ(files, 1);
}

TEST(CardState, RecreateThroughALinkReplacesItsTarget)
{
    temp_dir dir;
    std::string target = dir.file("target"), link = dir.file("link");
    cli::write_file(target, "junk");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    char err[512] = "";
    ASSERT_EQ(card_recreate(link.c_str(), err, sizeof err), 0) << err;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::file_size(target), sizeof(card_state));
}

TEST(CardState, StatePath)
{
    char buf[64];
    setenv("TANAGER_SIM_STATE", "/somewhere/card", 1);
    EXPECT_STREQ(card_state_path(buf, sizeof buf), "/somewhere/card");
    // a name that does not fit is no name, never a shorter one
    EXPECT_EQ(card_state_path(buf, 8), nullptr);
    unsetenv("TANAGER_SIM_STATE");
    setenv("XDG_RUNTIME_DIR", "/run/user/77", 1);
    EXPECT_STREQ(card_state_path(buf, sizeof buf), "/run/user/77/tanager-sim.card");
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(std::string(card_state_path(buf, sizeof buf)),
              "/tmp/tanager-sim-" + std::to_string(getuid()) + ".card");
}

// A dangling link at the card's path: the card is made where it points.
TEST(CardState, ADanglingLinkGetsItsTargetMade)
{
    temp_dir dir;
    std::string target = dir.file("target"), link = dir.file("link");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    char err[512] = "";
    card_file f{};
    ASSERT_EQ(card_attach(&f, link.c_str(), err, sizeof err), 0) << err;
    EXPECT_EQ(card_file_read32(&f, VER), 0x12000000u);
    card_detach(&f);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::file_size(target), sizeof(card_state));
}

// The default place in the runtime folder is guarded as the one in /tmp: a
// symbolic link there is not followed, a file of two names (a hard link)
// is refused, and what they point at is left as it was.
TEST(CardState, TheRuntimeFolderCardIsNeitherFollowedNorSharedByName)
{
    temp_dir dir;
    const std::string run = dir.file("run"), elsewhere = dir.file("elsewhere");
    ASSERT_EQ(mkdir(run.c_str(), 0700), 0);
    const std::string card = run + "/tanager-sim.card";
    unsetenv("TANAGER_SIM_STATE");
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    char err[512] = "";
    card_file f{};
    struct shape {
        const char *what;
        bool        soft;
        std::string err;
    } shapes[] = {
        {"a symbolic link", true,
         "card state '" + card + "' is a symbolic link, which is not followed here; remove it or set "
                                 "TANAGER_SIM_STATE"},
        {"a hard link", false, "card state '" + card + "' has another name (a hard link); set TANAGER_SIM_STATE"},
    };
    for (const shape &c : shapes) {
        SCOPED_TRACE(c.what);
        cli::write_file(elsewhere, "someone's file\n");
        ASSERT_EQ(c.soft ? symlink(elsewhere.c_str(), card.c_str()) : link(elsewhere.c_str(), card.c_str()), 0);
        EXPECT_NE(card_attach(&f, nullptr, err, sizeof err), 0);
        EXPECT_EQ(std::string(err), c.err);
        EXPECT_EQ(cli::read_file(elsewhere), "someone's file\n");
        unlink(card.c_str());
    }
    // a dangling link is not followed there either
    ASSERT_EQ(symlink(elsewhere.c_str(), card.c_str()), 0);
    unlink(elsewhere.c_str());
    EXPECT_EQ(card_attach(&f, nullptr, err, sizeof err), CARD_ERR_IO);
    EXPECT_FALSE(cli::file_exists(elsewhere));
    unlink(card.c_str());
    ASSERT_EQ(card_attach(&f, nullptr, err, sizeof err), 0) << err;
    card_detach(&f);
    unsetenv("XDG_RUNTIME_DIR");
}

// Many processes, each attached by itself, increment one register M times
// with a read-modify-write under the card lock. They start together on a
// card that does not exist yet, so they also race to create it.
TEST(CardState, ConcurrentProcessesLoseNoUpdate)
{
    constexpr int N = 8;
    constexpr int M = 400;
    temp_dir dir;
    std::string path = dir.file("card");
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    pid_t kids[N];
    for (int k = 0; k < N; ++k) {
        kids[k] = fork();
        ASSERT_GE(kids[k], 0);
        if (kids[k] == 0) {
            close(go[1]);
            char c;
            if (read(go[0], &c, 1) != 0)  // wait until the parent lets all go
                _exit(3);
            char err[512];
            card_file f{};
            if (card_attach(&f, path.c_str(), err, sizeof err) != 0)
                _exit(2);
            for (int i = 0; i < M; ++i) {
                card_lock(&f);
                uint32_t v = card_read32(*f.card, SCRATCH, wall_now_ns());
                card_write32(*f.card, SCRATCH, v + 1, wall_now_ns());
                card_unlock(&f);
            }
            card_detach(&f);
            _exit(0);
        }
    }
    close(go[0]);
    close(go[1]);
    for (pid_t kid : kids) {
        int status = 0;
        ASSERT_EQ(waitpid(kid, &status, 0), kid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    char err[512] = "";
    card_file f{};
    ASSERT_EQ(card_attach(&f, path.c_str(), err, sizeof err), 0) << err;
    EXPECT_EQ(card_file_read32(&f, SCRATCH), static_cast<uint32_t>(N * M));
    EXPECT_EQ(f.card->accesses, static_cast<uint64_t>(2 * N * M + 1));
    card_detach(&f);
}

}  // namespace

namespace {

// A process killed while it holds the card's lock does not wedge the card:
// the next one to want it finds the holder gone, takes the lock over and
// marks the card as possibly inconsistent, until a power-on.
TEST(CardState, AHolderKilledWithTheLockIsRecoveredAndFlagged)
{
    temp_dir dir;
    std::string path = dir.file("card");
    char err[512] = "";
    card_file f{};
    ASSERT_EQ(card_attach(&f, path.c_str(), err, sizeof err), 0) << err;
    card_file_write32(&f, SCRATCH, 7);
    lock_holder kid = hold_card_lock(path, HOLDER_DIES_LOCKED, [](card_state &card) {
        card.gpio.reg[(SCRATCH & 0xFFF) / 4] = 8;  // half of some change
    });
    ASSERT_TRUE(kid.holding);  // the child held the lock
    int status = reap(kid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(f.card->holder_died, 0u);

    EXPECT_EQ(card_file_read32(&f, SCRATCH), 8u);  // the lock is taken over
    EXPECT_EQ(f.card->holder_died, 1u);
    card_file_write32(&f, SCRATCH, 9);  // and then works as ever
    EXPECT_EQ(card_file_read32(&f, SCRATCH), 9u);
    EXPECT_EQ(f.card->holder_died, 1u);

    card_lock(&f);
    card_power_on(*f.card, wall_now_ns(), true);
    card_unlock(&f);
    EXPECT_EQ(f.card->holder_died, 0u);
    EXPECT_EQ(card_file_read32(&f, SCRATCH), 0u);
    card_detach(&f);
}

// The lock nests within one attachment, and a detach lets go of it.
TEST(CardState, TheLockNestsAndADetachReleasesIt)
{
    temp_dir dir;
    std::string path = dir.file("card");
    char err[512] = "";
    card_file a{}, b{};
    ASSERT_EQ(card_attach(&a, path.c_str(), err, sizeof err), 0) << err;
    ASSERT_EQ(card_attach(&b, path.c_str(), err, sizeof err), 0) << err;
    card_lock(&a);
    card_lock(&a);
    card_file_write32(&a, SCRATCH, 5);  // takes the lock it holds
    card_unlock(&a);
    EXPECT_NE(a.card->lock.raw, 0u);  // still held once
    card_detach(&a);
    EXPECT_EQ(b.card->lock.raw, 0u);
    EXPECT_EQ(card_file_read32(&b, SCRATCH), 5u);
    card_detach(&b);
}


// The start time (clock ticks after boot) of a process, from the kernel's
// own file: field 22, counted after the name's closing parenthesis.
uint64_t start_of(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22; ++i)
        fields >> field;
    return std::stoull(field);
}

// A child that lives until killed, doing nothing with the card.
pid_t idle_child()
{
    pid_t kid = fork();
    if (kid == 0) {
        for (;;)
            pause();
    }
    return kid;
}

void put_le32(le32 &field, uint32_t v) { field = v; }

// A lock word that names a process which is not the lock's holder does not
// wedge the card: the next process that wants the lock takes it over and
// marks the card, whatever made the word (an ID no process has, a process
// that never took the lock, an ID the holder had before it died and another
// process has now, a holder of an earlier boot: the file outlives reboots).
TEST(CardState, ALockWordNamingNoHolderIsTakenOver)
{
    temp_dir dir;
    std::string path = dir.file("card");
    char err[512] = "";
    card_file f{};
    ASSERT_EQ(card_attach(&f, path.c_str(), err, sizeof err), 0) << err;
    pid_t live = idle_child();
    ASSERT_GT(live, 0);
    pid_t dead = fork();
    if (dead == 0)
        _exit(0);
    ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
    uint8_t this_boot[16];
    {
        // the boot's id, as 16 bytes of its hex digits
        std::ifstream in("/proc/sys/kernel/random/boot_id");
        std::string id, hex;
        in >> id;
        for (char c : id)
            if (c != '-')
                hex += c;
        ASSERT_EQ(hex.size(), 32u);
        for (int i = 0; i < 16; ++i)
            this_boot[i] = static_cast<uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    }
    struct form {
        const char *what;
        uint32_t    word;
        uint32_t    record_pid;
        uint64_t    record_start;
        bool        other_boot;
    };
    const uint64_t live_start = start_of(live);
    const form forms[] = {
        {"an ID no process has", static_cast<uint32_t>(dead), static_cast<uint32_t>(dead), 0, false},
        {"a live process that never took it", static_cast<uint32_t>(live), 0, 0, false},
        {"a live process with a dead holder's ID", static_cast<uint32_t>(live), static_cast<uint32_t>(live),
         live_start + 1, false},
        {"a holder of an earlier boot", static_cast<uint32_t>(live), static_cast<uint32_t>(live), live_start,
         true},
    };
    for (const form &c : forms) {
        SCOPED_TRACE(c.what);
        card_lock(&f);
        card_power_on(*f.card, wall_now_ns(), true);  // holder_died to 0
        card_file_write32(&f, SCRATCH, 0x600D);
        put_le32(f.card->holder.pid, c.record_pid);
        f.card->holder.start = c.record_start;
        std::memcpy(f.card->holder.boot, this_boot, 16);
        f.card->holder.boot[3] ^= c.other_boot ? 0x40 : 0;
        put_le32(f.card->lock, c.word);
        f.depth = 0;  // as though this process had never taken it

        EXPECT_EQ(card_file_read32(&f, SCRATCH), 0x600Du);
        EXPECT_EQ(f.card->holder_died, 1u);
        EXPECT_EQ(f.card->lock.get(), 0u);
    }
    kill(live, SIGKILL);
    waitpid(live, nullptr, 0);
    card_detach(&f);
}

// A live holder, running or stopped, keeps the lock: a waiter waits for
// it. 'unlock' takes it from a stopped one, and from a running one only
// when forced; the holder, once it goes on, does not free the lock that
// another process now holds.
TEST(CardState, ALiveHolderIsNamedAndOnlyAStoppedOneOrAForcedBreakLosesIt)
{
    temp_dir dir;
    std::string path = dir.file("card");
    char err[512] = "";
    card_file f{};
    ASSERT_EQ(card_attach(&f, path.c_str(), err, sizeof err), 0) << err;
    for (bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "running");
        // the holder unlocks when let go, the lock another's by then
        lock_holder holder = hold_card_lock(path, HOLDER_UNLOCKS_ON_GO);
        ASSERT_TRUE(holder.holding);
        const pid_t kid = holder.pid;
        if (stop) {
            kill(kid, SIGSTOP);
            // until the kernel shows it stopped
            for (int i = 0; i < 1000; ++i) {
                std::ifstream in("/proc/" + std::to_string(kid) + "/stat");
                std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                if (text.substr(text.rfind(')') + 2, 1) == "T")
                    break;
                usleep(1000);
            }
        }
        card_lock_view v = card_lock_look(*f.card);
        EXPECT_EQ(v.pid, static_cast<uint32_t>(kid));
        EXPECT_EQ(v.state, stop ? CARD_LOCK_STOPPED : CARD_LOCK_RUNNING);
        EXPECT_TRUE(v.timed);
        EXPECT_LT(v.held_ns, 60000000000ull);
        char who[160];
        card_lock_describe(v, who, sizeof who);
        EXPECT_EQ(std::string(who).rfind("process " + std::to_string(kid) + " (", 0), 0u) << who;
        EXPECT_NE(std::string(who).find(stop ? ", stopped, held " : ", running, held "), std::string::npos)
            << who;

        int taken = 0;
        card_lock_break(*f.card, false, &taken);
        EXPECT_EQ(taken, stop ? 1 : 0);
        if (!stop) {
            EXPECT_EQ(f.card->lock.get(), static_cast<uint32_t>(kid));
            card_lock_break(*f.card, true, &taken);
            EXPECT_EQ(taken, 1);
        }
        EXPECT_EQ(f.card->lock.get(), 0u);
        EXPECT_EQ(f.card->holder_died, 1u);

        card_lock(&f);
        if (stop)
            kill(kid, SIGCONT);
        ASSERT_TRUE(let_go(holder));  // the child has unlocked
        EXPECT_EQ(f.card->lock.get(), static_cast<uint32_t>(getpid()));
        card_power_on(*f.card, wall_now_ns(), true);
        card_unlock(&f);
        EXPECT_EQ(reap(holder), 0);
    }
    card_detach(&f);
}

}  // namespace
