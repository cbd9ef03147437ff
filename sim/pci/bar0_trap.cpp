// The carrier's BAR0 on a mocked PCI bus, backed by the simulated card: a
// library preloaded (LD_PRELOAD) into the unmodified tanager-pci, inside a
// umockdev testbed that lists the carrier and holds a stand-in /dev/mem
// ($UMOCKDEV_DIR/dev/mem, where the testbed sends the program's open).
//
// Where the program maps BAR0 from the stand-in, it gets an inaccessible
// window (PROT_NONE) instead. Each load or store it makes there faults; the
// SIGSEGV handler decodes the instruction (x86_access_decode.h), makes the
// 32-bit access on the card under the card's lock, writes the destination
// register or takes the source from the signal context, and resumes after
// the instruction. So every access reaches the card in program order, with
// its side effects, one fault per access.
//
// This library must precede umockdev's in LD_PRELOAD: umockdev calls the C
// library directly, so nothing behind it sees the program's fopen.
//
// Environment (the simulation's own; the tool reads none of it):
//   TANAGER_SIM_STATE    the card's state file (as for every attachment)
//   TANAGER_SIMPCI_BAR0  <start>:<size> of the carrier's BAR0, as the
//                        testbed's record gives them (e.g. 0xFE000000:0x10000);
//                        a mapping of the stand-in anywhere else is refused
//   TANAGER_SIMPCI_FAIL  comma list: open (fopen of /dev/mem fails, EACCES),
//                        map (the BAR0 mapping fails, EPERM, as on a kernel
//                        that restricts /dev/mem)
//   TANAGER_SIMPCI_TRACE a file; one line is appended per card access:
//                          r <offset> <value>   or   w <offset> <value>
//
// On the card's virtual clock the program's sleeps and monotonic clock are
// the card's (standin/sleep_clock.h), from the BAR0 mapping on.
//
// Outside a umockdev testbed (no UMOCKDEV_DIR) the library refuses to open
// /dev/mem at all, so a program run with it never reaches the system's.
//
// An access the handler cannot make exactly (an instruction it does not
// decode, an address that is not the decoded one, a word not inside the
// window) stops the program with a message naming the instruction.

#undef _FORTIFY_SOURCE

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "card/state_file.h"
#include "standin/preload.h"
#include "x86_access_decode.h"

namespace {

constexpr const char *ME = "tanager-simpci";

// ---- The card: the only code here that knows its interface -------------------

card_file sim_card{-1, nullptr, 0};

// Attaches on the first BAR0 mapping.
bool card_attach_once()
{
    return preload_attach(&sim_card, ME);
}

uint32_t card_load(uint32_t offset)
{
    uint32_t v = card_file_read32(&sim_card, offset);
    return v;
}

void card_store(uint32_t offset, uint32_t value)
{
    card_file_write32(&sim_card, offset, value);
}

// ---- The C library's functions -------------------------------------------------

using fopen_fn  = FILE *(*)(const char *, const char *);
using mmap_fn   = void *(*)(void *, size_t, int, int, int, off_t);
using munmap_fn = int (*)(void *, size_t);

fopen_fn  libc_fopen_p, libc_fopen64_p;
mmap_fn   libc_mmap_p, libc_mmap64_p;
munmap_fn libc_munmap_p;

// ---- Environment -----------------------------------------------------------------

const char *fail_list()
{
    const char *list = std::getenv("TANAGER_SIMPCI_FAIL");
    return list != nullptr ? list : "";
}

bool fail_has(const char *item)
{
    return preload_list_has(fail_list(), item, std::strlen(item));
}

bool fail_item_known(const char *p, size_t len)
{
    return (len == 4 && std::memcmp(p, "open", 4) == 0) || (len == 3 && std::memcmp(p, "map", 3) == 0);
}

// Reports items of TANAGER_SIMPCI_FAIL that mean nothing, once.
void check_fail_list()
{
    static bool checked;
    if (checked)
        return;
    checked = true;
    preload_check_list(ME, "TANAGER_SIMPCI_FAIL", fail_list(), fail_item_known);
}

struct bar_spec {
    bool     valid;
    uint64_t start;
    uint64_t size;
};

bar_spec env_bar()
{
    const char *v = std::getenv("TANAGER_SIMPCI_BAR0");
    bar_spec b{};
    if (v == nullptr)
        return b;
    char *end = nullptr;
    b.start = std::strtoull(v, &end, 0);
    if (end == v || *end != ':')
        return b;
    const char *s = end + 1;
    b.size  = std::strtoull(s, &end, 0);
    b.valid = end != s && *end == '\0' && b.size != 0;
    return b;
}

// Whether fdesc is the testbed's stand-in for /dev/mem.
bool is_mem_standin(int fdesc)
{
    const char *dir = std::getenv("UMOCKDEV_DIR");
    if (fdesc < 0 || dir == nullptr)
        return false;
    char path[4096];
    if (std::snprintf(path, sizeof path, "%s/dev/mem", dir) >= static_cast<int>(sizeof path))
        return false;
    struct stat want{}, got{};
    return stat(path, &want) == 0 && fstat(fdesc, &got) == 0 && want.st_dev == got.st_dev &&
           want.st_ino == got.st_ino;
}

// ---- Trace -----------------------------------------------------------------------

int trace_fd = -1;

void trace_open()
{
    const char *file = std::getenv("TANAGER_SIMPCI_TRACE");
    if (trace_fd >= 0 || file == nullptr || *file == '\0')
        return;
    int t = open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (t < 0) {
        std::fprintf(stderr, "%s: TANAGER_SIMPCI_TRACE: cannot write '%s': %s; no trace\n", ME, file,
                     std::strerror(errno));
        return;
    }
    trace_fd = fcntl(t, F_DUPFD_CLOEXEC, 512);
    close(t);
}

void trace_access(char kind, uint32_t offset, uint32_t value)
{
    if (trace_fd < 0)
        return;
    char line[40];
    int n = std::snprintf(line, sizeof line, "%c 0x%04" PRIX32 " 0x%08" PRIX32 "\n", kind, offset, value);
    ssize_t w = write(trace_fd, line, static_cast<size_t>(n));
    (void)w;
}

// ---- The window and its fault handler ------------------------------------------

struct window {
    uintptr_t base;    // 0: none
    size_t    length;  // bytes the program asked for
};

window           bar0;
struct sigaction previous_segv;
bool             handler_installed;

// gregs index of each register number of the encoding.
constexpr int GREG_OF[16] = {REG_RAX, REG_RCX, REG_RDX, REG_RBX, REG_RSP, REG_RBP, REG_RSI, REG_RDI,
                             REG_R8,  REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15};

// Hands a fault that is not ours to whoever handled SIGSEGV before.
void chain(int sig, siginfo_t *info, void *ctx)
{
    if ((previous_segv.sa_flags & SA_SIGINFO) != 0 && previous_segv.sa_sigaction != nullptr) {
        previous_segv.sa_sigaction(sig, info, ctx);
        return;
    }
    if (previous_segv.sa_handler != SIG_DFL && previous_segv.sa_handler != SIG_IGN) {
        previous_segv.sa_handler(sig);
        return;
    }
    // The default action: returning re-runs the instruction, which faults
    // again and ends the process as without this library.
    signal(SIGSEGV, SIG_DFL);
}

[[noreturn]] void refuse(uintptr_t rip, uintptr_t addr, const char *why)
{
    char bytes[3 * x86_access::MAX_LENGTH + 1] = "";
    const auto *code = reinterpret_cast<const uint8_t *>(rip);
    // at most the bytes a decoder could have looked at; the code page is mapped
    for (size_t i = 0; i < 8; ++i)
        std::snprintf(bytes + 3 * i, 4, " %02X", code[i]);
    std::fprintf(stderr,
                 "%s: access to BAR0 offset 0x%" PRIXPTR " at 0x%" PRIXPTR
                 " (bytes%s ...) not made: %s\n",
                 ME, addr - bar0.base, rip, bytes, why);
    std::abort();
}

void on_segv(int sig, siginfo_t *info, void *ctx)
{
    auto *uc = static_cast<ucontext_t *>(ctx);
    const auto addr = reinterpret_cast<uintptr_t>(info->si_addr);
    if (bar0.base == 0 || addr < bar0.base || addr - bar0.base >= bar0.length) {
        chain(sig, info, ctx);
        return;
    }
    int saved_errno = errno;
    greg_t *gregs = uc->uc_mcontext.gregs;
    const auto rip = static_cast<uintptr_t>(gregs[REG_RIP]);

    x86_access::mem_access a{};
    if (const char *why = x86_access::decode(reinterpret_cast<const uint8_t *>(rip), x86_access::MAX_LENGTH, &a))
        refuse(rip, addr, why);
    uint64_t regs[16];
    for (int i = 0; i < 16; ++i)
        regs[i] = static_cast<uint64_t>(gregs[GREG_OF[i]]);
    if (x86_access::effective_address(a, regs, rip) != addr)
        refuse(rip, addr, "the decoded address is not the faulting address");
    const uintptr_t offset = addr - bar0.base;
    if (offset % 4 != 0 || offset + 4 > bar0.length)
        refuse(rip, addr, "not a whole aligned word of the window");

    if (a.op == x86_access::OP_LOAD) {
        uint32_t v = card_load(static_cast<uint32_t>(offset));
        trace_access('r', static_cast<uint32_t>(offset), v);
        x86_access::complete_load(a, regs, v);
        gregs[GREG_OF[a.reg]] = static_cast<greg_t>(regs[a.reg]);
    } else {
        uint32_t v = x86_access::store_value(a, regs);
        card_store(static_cast<uint32_t>(offset), v);
        trace_access('w', static_cast<uint32_t>(offset), v);
    }
    gregs[REG_RIP] = static_cast<greg_t>(rip + a.length);
    errno = saved_errno;
}

// Installed with the first window, after every runtime that takes SIGSEGV
// at start-up (a sanitizer's), whose handler then gets the other faults.
bool install_handler()
{
    if (handler_installed)
        return true;
    struct sigaction sa{};
    sa.sa_sigaction = on_segv;
    sa.sa_flags     = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    if (sigaction(SIGSEGV, &sa, &previous_segv) != 0) {
        std::fprintf(stderr, "%s: cannot take SIGSEGV: %s\n", ME, std::strerror(errno));
        return false;
    }
    handler_installed = true;
    return true;
}

// The program's mapping of the stand-in /dev/mem.
void *map_bar0(mmap_fn real, void *addr, size_t length, int flags, off_t offset)
{
    check_fail_list();
    if (fail_has("map")) {
        errno = EPERM;
        return MAP_FAILED;
    }
    bar_spec bar = env_bar();
    if (!bar.valid) {
        std::fprintf(stderr, "%s: TANAGER_SIMPCI_BAR0 does not give the carrier's BAR0 as <start>:<size>\n", ME);
        errno = EINVAL;
        return MAP_FAILED;
    }
    if (static_cast<uint64_t>(offset) != bar.start || length == 0 || length > bar.size) {
        std::fprintf(stderr,
                     "%s: mapping of /dev/mem at 0x%llX length 0x%zX is not inside the carrier's BAR0 "
                     "(0x%llX size 0x%llX)\n",
                     ME, static_cast<unsigned long long>(offset), length,
                     static_cast<unsigned long long>(bar.start), static_cast<unsigned long long>(bar.size));
        errno = EINVAL;
        return MAP_FAILED;
    }
    if (bar0.base != 0) {
        std::fprintf(stderr, "%s: BAR0 is mapped already\n", ME);
        errno = EBUSY;
        return MAP_FAILED;
    }
    if (!card_attach_once() || !install_handler()) {
        errno = EIO;
        return MAP_FAILED;
    }
    void *w = real(addr, length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | (flags & MAP_FIXED),
                   -1, 0);
    if (w == MAP_FAILED)
        return w;
    trace_open();
    bar0 = window{reinterpret_cast<uintptr_t>(w), length};
    return w;
}

void *mmap_any(mmap_fn real, void *addr, size_t length, int prot, int flags, int fdesc, off_t offset)
{
    if ((flags & MAP_ANONYMOUS) == 0 && is_mem_standin(fdesc))
        return map_bar0(real, addr, length, flags, offset);
    return real(addr, length, prot, flags, fdesc, offset);
}

FILE *fopen_any(fopen_fn real, const char *path, const char *mode)
{
    if (path != nullptr && std::strcmp(path, "/dev/mem") == 0) {
        check_fail_list();
        if (std::getenv("UMOCKDEV_DIR") == nullptr) {
            std::fprintf(stderr, "%s: no mocked PCI bus (UMOCKDEV_DIR): the system's /dev/mem stays closed\n", ME);
            errno = ENOENT;
            return nullptr;
        }
        if (fail_has("open")) {
            errno = EACCES;
            return nullptr;
        }
    }
    return real(path, mode);
}

}  // namespace

// ---- The intercepted functions ---------------------------------------------------

extern "C" {

FILE *fopen(const char *path, const char *mode)
{
    return fopen_any(preload_next(libc_fopen_p, "fopen"), path, mode);
}

FILE *fopen64(const char *path, const char *mode)
{
    return fopen_any(preload_next(libc_fopen64_p, "fopen64"), path, mode);
}

void *mmap(void *addr, size_t length, int prot, int flags, int fdesc, off_t offset) noexcept
{
    return mmap_any(preload_next(libc_mmap_p, "mmap"), addr, length, prot, flags, fdesc, offset);
}

void *mmap64(void *addr, size_t length, int prot, int flags, int fdesc, off_t offset) noexcept
{
    return mmap_any(preload_next(libc_mmap64_p, "mmap64"), addr, length, prot, flags, fdesc, offset);
}

int munmap(void *addr, size_t length) noexcept
{
    if (bar0.base != 0 && reinterpret_cast<uintptr_t>(addr) == bar0.base)
        bar0 = window{};
    return preload_next(libc_munmap_p, "munmap")(addr, length);
}

}  // extern "C"
