// What /proc says about a process and the boot.

#include "card/proc_info.h"

#include <sys/sysmacros.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Reads a small /proc file whole; its length, or -1.
ssize_t read_small(const char *name, char *buf, size_t len)
{
    int fdesc = open(name, O_RDONLY | O_CLOEXEC);
    if (fdesc < 0)
        return -1;
    // One byte stays free for the terminator, so a file longer than len - 1 bytes is cut there and
    // still counts as read.
    ssize_t got = read(fdesc, buf, len - 1);
    close(fdesc);
    if (got >= 0)
        buf[got] = '\0';
    return got;
}

}  // namespace

void proc_boot_id(uint8_t out[16])
{
    std::memset(out, 0, 16);
    char text[64];
    if (read_small("/proc/sys/kernel/random/boot_id", text, sizeof text) <= 0)
        return;
    // n counts hex digits, two to a byte, high half first: "3f" makes out[0] 0x03, then 0x3F.
    // Dashes and the newline are skipped without counting.
    int n = 0;
    for (const char *p = text; *p != '\0' && n < 32; ++p) {
        int v = *p >= '0' && *p <= '9' ? *p - '0' : *p >= 'a' && *p <= 'f' ? *p - 'a' + 10 : -1;
        if (v < 0)
            continue;
        out[n / 2] = static_cast<uint8_t>(out[n / 2] << 4 | v);
        ++n;
    }
}

bool proc_read_stat(const char *name, proc_stat *out)
{
    char text[1024];
    if (read_small(name, text, sizeof text) <= 0)
        return false;
    char *open_paren = std::strchr(text, '(');
    // The name may itself hold spaces and parentheses, so it ends at the last ')': "7 (a) b) S"
    // gives "a) b".
    char *close_paren = std::strrchr(text, ')');
    if (open_paren == nullptr || close_paren == nullptr || close_paren < open_paren)
        return false;
    size_t n = std::min(static_cast<size_t>(close_paren - open_paren - 1), sizeof out->comm - 1);
    std::memcpy(out->comm, open_paren + 1, n);
    out->comm[n] = '\0';
    // after the name: field 3 (state) ... field 22 (start time)
    char *p = close_paren + 1;
    // The count starts at the name just passed, so the first pass takes field 3; a text that runs
    // out sooner leaves it short of 22 and the result false.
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

int proc_flock_holder(uint64_t dev, uint64_t ino)
{
    FILE *f = std::fopen("/proc/locks", "re");
    if (f == nullptr)
        return 0;
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; the device in hex
    char line[256];
    int  holder = 0;
    while (holder == 0 && std::fgets(line, sizeof line, f) != nullptr) {
        char kind[16], type[16], mode[16];
        int  pid = 0;
        unsigned maj = 0, min = 0;
        unsigned long long inode = 0;
        // The leading number is skipped and not counted, so a full match is 7. A waiter's line has
        // "->" before the kind, which shifts the fields and fails the match.
        if (std::sscanf(line, "%*d: %15s %15s %15s %d %x:%x:%llu", kind, type, mode, &pid, &maj, &min, &inode) == 7 &&
            std::strcmp(kind, "FLOCK") == 0 && inode == ino && makedev(maj, min) == dev)
            holder = pid;
    }
    std::fclose(f);
    return holder;
}
