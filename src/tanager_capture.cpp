// ADC FIFO capture (c): both ADCs' sample FIFOs read out as text.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fpga_window.h"
#include "tanager.h"
#include "zt_platform.h"

namespace {

constexpr uint32_t FIFO_CTRL      = GPIO_BLOCK + GPIO_FIFO_CTRL;
constexpr uint32_t FIFO_STATUS    = GPIO_BLOCK + GPIO_FIFO_STATUS;
constexpr uint32_t FIFO_BOTH_FULL = ADC1_FIFO_FULL | ADC0_FIFO_FULL;

constexpr int ROWS_TO_STDOUT = 512;
constexpr int ROWS_TO_FILE   = 4096;

constexpr long FIFO_RESET_US  = 1;
constexpr long FIFO_SETTLE_US = 1000;  // 4096 words take about 4 us at 1 GSPS

constexpr char HEADER[] = "ADC0 A\tADC0 B\tADC1 A\tADC1 B\n";
static_assert(sizeof HEADER - 1 == 28);

// A capture that replaces an earlier one is written beside it, to
// ".FILE.capture-PID", and renamed over it once complete, so that an
// interrupted capture leaves the earlier one whole.
constexpr char   TEMP_INFIX[] = ".capture-";
constexpr size_t PATH_BYTES   = 4096;

// The folder part of path ("." for none) and the name part.
void split_path(const char *path, char *dir, size_t dir_len, const char **name)
{
    const char *slash = std::strrchr(path, '/');
    if (slash == nullptr) {
        std::snprintf(dir, dir_len, ".");
        *name = path;
    } else if (slash == path) {
        std::snprintf(dir, dir_len, "/");
        *name = slash + 1;
    } else {
        std::snprintf(dir, dir_len, "%.*s", static_cast<int>(slash - path), path);
        *name = slash + 1;
    }
}

// Removes what interrupted captures of the file called name left in dir:
// regular files named ".<name>.capture-<PID>" whose process is gone.
void remove_leftovers(const char *dir, const char *name)
{
    DIR *d = opendir(dir);
    if (d == nullptr)
        return;
    size_t name_len = std::strlen(name);
    // the 64-bit forms: on the carrier's 32-bit ABI the plain ones fail on
    // a large inode number or directory offset
    while (const dirent64 *e = readdir64(d)) {
        const char *n = e->d_name;
        if (n[0] != '.' || std::strncmp(n + 1, name, name_len) != 0 ||
            std::strncmp(n + 1 + name_len, TEMP_INFIX, sizeof TEMP_INFIX - 1) != 0)
            continue;
        const char *digits = n + 1 + name_len + sizeof TEMP_INFIX - 1;
        char       *end    = nullptr;
        long        pid    = std::strtol(digits, &end, 10);
        if (*digits < '1' || *digits > '9' || *end != '\0' || pid <= 0)
            continue;
        if (pid != getpid() && (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH))
            continue;  // a capture running now
        struct stat64 st{};
        if (fstatat64(dirfd(d), n, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_nlink == 1 && st.st_uid == geteuid())
            unlinkat(dirfd(d), n, 0);
    }
    closedir(d);
}

// Opens a temporary file beside path for a capture that replaces it, when
// path is an existing regular file with one link that can be opened for
// writing without truncating it, in a folder that takes a new file of
// path's owner and mode; its name goes to temp. Null otherwise: the
// capture then opens path itself.
std::FILE *open_replacement(const char *path, char *temp, size_t temp_len)
{
    struct stat64 st{};
    if (lstat64(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1)
        return nullptr;
    int in_place = open(path, O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (in_place < 0)
        return nullptr;
    close(in_place);

    char        dir[PATH_BYTES];
    const char *name = nullptr;
    split_path(path, dir, sizeof dir, &name);
    int n = std::snprintf(temp, temp_len, "%.*s.%s%s%ld",
                          static_cast<int>(name - path), path, name, TEMP_INFIX, static_cast<long>(getpid()));
    if (n < 0 || static_cast<size_t>(n) >= temp_len || std::strlen(name) + 32 > NAME_MAX)
        return nullptr;
    remove_leftovers(dir, name);

    int fdesc = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fdesc < 0)
        return nullptr;
    bool same = (st.st_uid == geteuid() && st.st_gid == getegid()) || fchown(fdesc, st.st_uid, st.st_gid) == 0;
    std::FILE *out = same && fchmod(fdesc, st.st_mode & 07777) == 0 ? fdopen(fdesc, "w") : nullptr;
    if (out == nullptr) {
        close(fdesc);
        unlink(temp);
    }
    return out;
}

}  // namespace

// One 16-bit half of a FIFO word: a 12-bit two's complement sample in bits
// 15..4 above 4 tail bits, which are dropped.
int capture_sample(uint32_t half)
{
    int u = static_cast<int>((half & 0xFFFF) >> 4);
    return u > 2047 ? u - 4096 : u;
}

int cmd_capture(int argc, char **argv)
{
    if (argc > 1)
        return 1;
    const char *path = argc == 1 ? argv[0] : nullptr;
    int         rows = path != nullptr ? ROWS_TO_FILE : ROWS_TO_STDOUT;

    write_reg32(fd, base, FIFO_CTRL, ADC_FIFO_RST);
    zt_delay(FIFO_RESET_US);
    write_reg32(fd, base, FIFO_CTRL, 0);
    zt_delay(FIFO_RESET_US);
    write_reg32(fd, base, FIFO_CTRL, ADC_FIFO_WR_EN);
    zt_delay(FIFO_SETTLE_US);

    uint32_t status = 0;  // a failed status read reads as "not full"
    read_reg32(fd, base, FIFO_STATUS, &status);
    if ((status & FIFO_BOTH_FULL) != FIFO_BOTH_FULL) {
        std::printf("ADC1 and ADC0 FIFOs are not full. FIFO status = 0x%X\n", status);
        return 0;
    }
    std::printf("start reading adc fifo \n");

    std::FILE *out = stdout;
    char       temp[PATH_BYTES + 64];
    bool       replacing = false;
    if (path != nullptr) {
        out       = open_replacement(path, temp, sizeof temp);
        replacing = out != nullptr;
        if (!replacing)
            out = std::fopen(path, "w");
        if (out == nullptr) {
            std::perror(path);
            return 0;
        }
        std::printf(">>> Recording to file '%s'\n", path);
    }

    std::fputs(HEADER, out);
    for (int row = 0; row < rows; ++row) {
        uint32_t adc0 = 0;  // a failed read gives a row of zeros
        uint32_t adc1 = 0;
        read_reg32(fd, base, ADC0_FIFO_PORT, &adc0);
        read_reg32(fd, base, ADC1_FIFO_PORT, &adc1);
        std::fprintf(out, "%d\t%d\t%d\t%d\n", capture_sample(adc0 >> 16),
                     capture_sample(adc0 & 0xFFFF), capture_sample(adc1 >> 16),
                     capture_sample(adc1 & 0xFFFF));
    }

    if (path != nullptr) {
        // A full disk must not pass for a complete recording.
        // A replacement takes the file's place only when whole; else the
        // earlier capture stays.
        bool failed = std::ferror(out) != 0;
        if (std::fclose(out) != 0 || failed || (replacing && rename(temp, path) != 0)) {
            std::perror(path);
            if (replacing)
                unlink(temp);
        }
    }
    return 0;
}
