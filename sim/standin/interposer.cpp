// The carrier's two FPGA drivers, stood in for by the simulated card: a
// library preloaded (LD_PRELOAD) into the unmodified tanager-lb and
// tanager-drv. It answers the probe (access), open, ioctl and close of the
// driver nodes and hands every other call to the C library. Its settings and
// trace are standin/config.h's; the trace has one line per intercepted call:
//   access <path> <rc>
//   open <path> <fd>        or  open <path> -1 <ERRNAME>
//   ioctl 0x<CODE> <8 record bytes in memory order> <rc>
//   close <fd>
// (a request the node does not know, or one without a record, traces "-"
// for the bytes and fails, ENOTTY or EFAULT; an open that finds the card
// state unusable says why on standard error and fails with EIO).
//
// Local bus: the node's registers are 16 bits wide and the carrier's bridge
// (standin/lb_bridge.h) makes the 32-bit FPGA access; its latches live in the
// card. The card stays locked from the low half of an access to its high
// half, so that concurrent runs do not interleave halves on the one bridge; a
// run that stops after a low half frees the card at its next request, at
// close or at exit.
//
// PCIe: one 32-bit card access per request.
//
// On the card's virtual clock (card/time_base.h) every request advances the
// card's time by CARD_ACCESS_NS, and the program's sleeps and monotonic
// clock readings are the card's (standin/sleep_clock.h).
//
// The tool is single-threaded; so is this library.

// This file defines the C library's own entry points: the fortified inline
// wrappers of <fcntl.h> would clash with them.
#undef _FORTIFY_SOURCE

// This library defines open and open64 (and their relatives) each by its own
// name; with 64-bit file offsets the C library's headers would make open
// another name of open64.
#undef _FILE_OFFSET_BITS

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "card/state_file.h"
#include "standin/config.h"
#include "standin/driver_abi.h"
#include "standin/lb_bridge.h"
#include "standin/preload.h"

namespace {

// ---- The C library's functions --------------------------------------------

using open_fn   = int (*)(const char *, int, ...);
using openat_fn = int (*)(int, const char *, int, ...);
using open2_fn  = int (*)(const char *, int);
using oat2_fn   = int (*)(int, const char *, int);
using access_fn = int (*)(const char *, int);
using ioctl_fn  = int (*)(int, unsigned long, ...);
using close_fn  = int (*)(int);
using fcntl_fn  = int (*)(int, int, ...);
using dup_fn    = int (*)(int);
using dup2_fn   = int (*)(int, int);
using dup3_fn   = int (*)(int, int, int);

open_fn   libc_open_p, libc_open64_p;
openat_fn libc_openat_p, libc_openat64_p;
open2_fn  libc_open_2_p, libc_open64_2_p;
oat2_fn   libc_openat_2_p, libc_openat64_2_p;
access_fn libc_access_p;
ioctl_fn  libc_ioctl_p;
close_fn  libc_close_p;
fcntl_fn  libc_fcntl_p, libc_fcntl64_p;
dup_fn    libc_dup_p;
dup2_fn   libc_dup2_p;
dup3_fn   libc_dup3_p;

}  // namespace

int standin_libc_open(const char *path, int flags, unsigned mode)
{
    return preload_next(libc_open_p, "open")(path, flags, mode);
}

int standin_libc_close(int fdesc)
{
    return preload_next(libc_close_p, "close")(fdesc);
}

namespace {

int libc_open(const char *path, int flags, mode_t mode = 0) { return standin_libc_open(path, flags, mode); }
int libc_close(int fdesc) { return standin_libc_close(fdesc); }

const driver_node *known(const char *path)
{
    for (const driver_node &n : DRIVER_NODES)
        if (std::strcmp(n.path, path) == 0)
            return &n;
    return nullptr;
}

// Whether the path is ours to answer: a node that exists or one of the
// drivers' names (absent unless listed).
bool ours(const char *path)
{
    return path != nullptr && (known(path) != nullptr || standin_node_exists(path));
}

// ---- Open nodes and the card ------------------------------------------------

struct open_node {
    int       fd;
    node_kind kind;
};

constexpr int MAX_OPEN = 64;
open_node open_nodes[MAX_OPEN];
int       open_count;

card_file card{-1, nullptr, 0};
bool      card_locked;      // held from a low half to its high half
uint32_t  requests[2];      // get, set requests of this process

open_node *find_node(int fdesc)
{
    for (int i = 0; i < open_count; ++i)
        if (open_nodes[i].fd == fdesc)
            return &open_nodes[i];
    return nullptr;
}

bool remember(int fdesc, node_kind kind)
{
    if (open_node *n = find_node(fdesc); n != nullptr) {
        n->kind = kind;
        return true;
    }
    if (open_count == MAX_OPEN)
        return false;
    open_nodes[open_count++] = open_node{fdesc, kind};
    return true;
}

void release_card()
{
    if (card_locked) {
        card_unlock(&card);
        card_locked = false;
    }
}

// A program that ends between the two halves of an access lets go of the
// card as it exits (only a process that dies keeps it, until the next one
// that wants it finds it dead).
[[gnu::destructor]] void release_at_exit()
{
    release_card();
}

void forget(int fdesc)
{
    for (int i = 0; i < open_count; ++i) {
        if (open_nodes[i].fd == fdesc) {
            open_nodes[i] = open_nodes[--open_count];
            break;
        }
    }
    if (open_count == 0)
        release_card();
}

// Whether the card's state would be a driver's node: one of ours (the card
// would open it through this library again, without end) or any device.
bool state_is_a_node(const char *path)
{
    struct stat st;
    return ours(path) || (stat(path, &st) == 0 && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)));
}

// Attaches to the card on the first open of a node; never to a state that
// is itself a node.
bool attach_card()
{
    if (card.card == nullptr) {
        char buf[4096];
        const char *path = card_state_path(buf, sizeof buf);
        if (path != nullptr && state_is_a_node(path)) {
            std::fprintf(stderr,
                         "tanager-simdrv: card state '%s' is a device node, not a card's file: set "
                         "TANAGER_SIM_STATE to a file of its own\n",
                         path);
            return false;
        }
    }
    return preload_attach(&card, "tanager-simdrv");
}

// open, open64, openat, ... of a path that is ours.
int open_ours(const char *path, int flags)
{
    const driver_node *k = known(path);
    if (!standin_node_exists(path)) {
        standin_trace("open %s -1 ENOENT", path);
        errno = ENOENT;
        return -1;
    }
    if (standin_node_denied(path)) {
        standin_trace("open %s -1 EACCES", path);
        errno = EACCES;
        return -1;
    }
    int node = libc_open("/dev/null", O_RDONLY | (flags & O_CLOEXEC));
    if (node < 0) {
        int e = errno;
        standin_trace("open %s -1 %s", path, standin_errname(e));
        errno = e;
        return -1;
    }
    if (!attach_card() || !remember(node, k != nullptr ? k->kind : NODE_OTHER)) {
        libc_close(node);
        standin_trace("open %s -1 EIO", path);
        errno = EIO;
        return -1;
    }
    standin_trace("open %s %d", path, node);
    return node;
}

mode_t mode_arg(int flags, va_list ap)
{
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE)
        return static_cast<mode_t>(va_arg(ap, unsigned int));
    return 0;
}

// Whether this request (kind 0 get, 1 set) is one TANAGER_SIMDRV_FAIL fails.
bool injected_failure(int kind)
{
    return standin_fails(kind, ++requests[kind]);
}

// Reports items of TANAGER_SIMDRV_FAIL that mean nothing, once per process:
// a misspelt fault would otherwise let a test pass without its fault.
void check_fail_list()
{
    static bool checked;
    if (checked)
        return;
    checked = true;
    standin_check_fail_list(standin_fail_list());
}

void lock_card()
{
    if (!card_locked) {
        card_lock(&card);
        card_locked = true;
    }
}

uint32_t bus_read32(void *ctx, uint32_t offset)
{
    return card_read32_now(*static_cast<card_state *>(ctx), offset);
}

void bus_write32(void *ctx, uint32_t offset, uint32_t value)
{
    card_state &c = *static_cast<card_state *>(ctx);
    card_write32(c, offset, value, card_time_now(c.time));
}

void bus_mismatch(void *ctx) { ++static_cast<card_state *>(ctx)->bad_accesses; }

// One request of the local-bus protocol on the bridge.
void lb_request(bool set, lb_reg16 &rec)
{
    card_state &c = *card.card;
    lock_card();
    lb_bus bus{&c, bus_read32, bus_write32, bus_mismatch};
    bool half = lb_bridge_request(c.bridge, bus, set, rec.offset, &rec.data);
    card_time_advance(c.time, CARD_ACCESS_NS);
    if (!half)
        release_card();  // else the card stays locked for the high half
}

void pcie_request(bool set, pcie_reg32 &rec)
{
    bool held = card_locked;
    if (!held)
        card_lock(&card);
    card_state &c = *card.card;
    if (set)
        card_write32(c, rec.offset, rec.value, card_time_now(c.time));
    else
        rec.value = card_read32_now(c, rec.offset);
    card_time_advance(c.time, CARD_ACCESS_NS);
    if (!held)
        card_unlock(&card);
}

// A request's trace line, formatted only when tracing.
void trace_request(uint32_t code, const void *arg, int rc)
{
    if (!standin_tracing())
        return;
    char hex[17];
    standin_record_hex(arg, hex);
    standin_trace("ioctl 0x%08X %s %d", static_cast<unsigned>(code), hex, rc);
}

int ioctl_ours(const open_node &node, uint32_t code, void *arg)
{
    bool lb   = node.kind == NODE_LB && (code == LB_IOC_GET_REG16 || code == LB_IOC_SET_REG16);
    bool pcie = node.kind == NODE_PCIE && (code == IOC_GET_REG32 || code == IOC_SET_REG32);
    if (!lb && !pcie) {
        standin_trace("ioctl 0x%08X - -1", static_cast<unsigned>(code));
        errno = ENOTTY;
        return -1;
    }
    if (arg == nullptr) {
        standin_trace("ioctl 0x%08X - -1", static_cast<unsigned>(code));
        errno = EFAULT;
        return -1;
    }
    check_fail_list();
    bool set = code == LB_IOC_SET_REG16 || code == IOC_SET_REG32;
    if (injected_failure(set ? 1 : 0)) {
        release_card();  // the access is abandoned: no half of it follows
        trace_request(code, arg, -1);
        errno = EIO;
        return -1;
    }
    if (lb) {
        lb_reg16 rec;
        std::memcpy(&rec, arg, sizeof rec);
        if ((rec.offset & 1u) != 0) {
            // the bridge has no odd 16-bit halves
            trace_request(code, arg, -1);
            errno = EINVAL;
            return -1;
        }
        lb_request(set, rec);
        std::memcpy(arg, &rec, sizeof rec);
    } else {
        pcie_reg32 rec;
        std::memcpy(&rec, arg, sizeof rec);
        pcie_request(set, rec);
        std::memcpy(arg, &rec, sizeof rec);
    }
    trace_request(code, arg, 0);
    return 0;
}

// A descriptor duplicated from a node is the same node.
int duplicated(int from, int to)
{
    if (to < 0)
        return to;
    if (open_node *n = find_node(from); n != nullptr) {
        node_kind kind = n->kind;
        if (!remember(to, kind)) {
            libc_close(to);
            errno = EMFILE;
            return -1;
        }
    }
    return to;
}

int fcntl_any(fcntl_fn fn, int fdesc, int cmd, void *arg)
{
    int rc = fn(fdesc, cmd, arg);
    if (cmd == F_DUPFD || cmd == F_DUPFD_CLOEXEC)
        return duplicated(fdesc, rc);
    return rc;
}

// Every open variant: a node is opened here, any other name by the C
// library's function of the variant's name (or its fallback) with the
// caller's arguments.
template <typename Fn, typename... Args>
int open_variant(const char *path, int flags, Fn &slot, const char *name, const char *fallback, Args... args)
{
    if (ours(path))
        return open_ours(path, flags);
    return preload_next(slot, name, fallback)(args...);
}

}  // namespace

// ---- The intercepted functions ---------------------------------------------

extern "C" {

int __open_2(const char *path, int flags);
int __open64_2(const char *path, int flags);
int __openat_2(int dirfd, const char *path, int flags);
int __openat64_2(int dirfd, const char *path, int flags);

int access(const char *path, int mode) noexcept
{
    if (!ours(path))
        return preload_next(libc_access_p, "access")(path, mode);
    int rc = 0;
    if (!standin_node_exists(path)) {
        rc = -1;
        errno = ENOENT;
    } else if (mode != F_OK && standin_node_denied(path)) {
        rc = -1;
        errno = EACCES;
    }
    standin_trace("access %s %d", path, rc);
    return rc;
}

int open(const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    return open_variant(path, flags, libc_open_p, "open", nullptr, path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    return open_variant(path, flags, libc_open64_p, "open64", "open", path, flags, mode);
}

int __open_2(const char *path, int flags)
{
    return open_variant(path, flags, libc_open_2_p, "__open_2", nullptr, path, flags);
}

int __open64_2(const char *path, int flags)
{
    return open_variant(path, flags, libc_open64_2_p, "__open64_2", "__open_2", path, flags);
}

// The nodes are absolute names; a relative name is never one of them.
int openat(int dirfd, const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    return open_variant(path, flags, libc_openat_p, "openat", nullptr, dirfd, path, flags, mode);
}

int openat64(int dirfd, const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    return open_variant(path, flags, libc_openat64_p, "openat64", "openat", dirfd, path, flags, mode);
}

int __openat_2(int dirfd, const char *path, int flags)
{
    return open_variant(path, flags, libc_openat_2_p, "__openat_2", nullptr, dirfd, path, flags);
}

int __openat64_2(int dirfd, const char *path, int flags)
{
    return open_variant(path, flags, libc_openat64_2_p, "__openat64_2", "__openat_2", dirfd, path, flags);
}

int ioctl(int fdesc, unsigned long request, ...) noexcept
{
    va_list ap;
    va_start(ap, request);
    void *arg = va_arg(ap, void *);
    va_end(ap);
    if (const open_node *n = find_node(fdesc); n != nullptr)
        return ioctl_ours(*n, static_cast<uint32_t>(request), arg);  // the kernel takes 32 bits
    return preload_next(libc_ioctl_p, "ioctl")(fdesc, request, arg);
}

int close(int fdesc)
{
    if (find_node(fdesc) == nullptr)
        return libc_close(fdesc);
    forget(fdesc);
    standin_trace("close %d", fdesc);
    return libc_close(fdesc);
}

int fcntl(int fdesc, int cmd, ...)
{
    va_list ap;
    va_start(ap, cmd);
    void *arg = va_arg(ap, void *);
    va_end(ap);
    return fcntl_any(preload_next(libc_fcntl_p, "fcntl"), fdesc, cmd, arg);
}

int fcntl64(int fdesc, int cmd, ...)
{
    va_list ap;
    va_start(ap, cmd);
    void *arg = va_arg(ap, void *);
    va_end(ap);
    return fcntl_any(preload_next(libc_fcntl64_p, "fcntl64", "fcntl"), fdesc, cmd, arg);
}

int dup(int fdesc) noexcept
{
    return duplicated(fdesc, preload_next(libc_dup_p, "dup")(fdesc));
}

int dup2(int from, int to) noexcept
{
    int rc = preload_next(libc_dup2_p, "dup2")(from, to);
    if (rc >= 0 && from != to && find_node(to) != nullptr)
        forget(to);
    return duplicated(from, rc);
}

int dup3(int from, int to, int flags) noexcept
{
    int rc = preload_next(libc_dup3_p, "dup3")(from, to, flags);
    if (rc >= 0 && find_node(to) != nullptr)
        forget(to);
    return duplicated(from, rc);
}

}  // extern "C"
