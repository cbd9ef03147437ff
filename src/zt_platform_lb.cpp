// Register access through the carrier's local-bus FPGA driver (tanager-lb).
// The driver exposes the window as 16-bit registers: every 32-bit access is
// two requests, the low half (offset A) first, then the high half (A + 2).

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "zt_fd.h"
#include "zt_platform.h"
#include "zt_platform_direct.h"

const char *get_lb_dev_name();

namespace {

// One node per carrier model, probed in this order.
constexpr const char *lb_nodes[] = {
    "/dev/heron_fpga_lb",
    "/dev/egret_fpga_lb",
    "/dev/ibis_fpga_lb",
};

// The driver's ABI: the PowerPC ioctl numbers, the same on every build.
constexpr unsigned long LB_IOC_GET_REG16 = 0xC0084C02;  // _IOWR('L', 2, lb_reg16)
constexpr unsigned long LB_IOC_SET_REG16 = 0x80084C03;  // _IOW('L', 3, lb_reg16)

struct lb_reg16 {
    uint32_t offset;
    uint16_t data;
    uint16_t reserved;
};
static_assert(sizeof(lb_reg16) == 8);

// One request on a record filled afresh: offset, data, reserved bits 0. A
// failed request is reported on standard error, one line naming the request
// and the half's offset, e.g.
//   "Error in calling LB_IOC_GET_REG16 @ 0x5FFA: Input/output error"
// so that a half value the caller goes on to print is not taken for a read.
int lb_request(int fd, unsigned long code, const char *code_name, uint32_t offset, uint16_t data,
               uint16_t *out)
{
    lb_reg16 reg{};
    reg.offset = offset;
    reg.data   = data;
    if (ioctl(fd, code, &reg) != 0) {
        int request_error = errno;
        char what[64];
        std::snprintf(what, sizeof what, "Error in calling %s @ 0x%04X", code_name, offset);
        errno = request_error;
        perror(what);
        errno = request_error;
        return 1;
    }
    if (out != nullptr)
        *out = reg.data;
    return 0;
}

int lb_set(int fd, uint32_t offset, uint16_t data)
{
    return lb_request(fd, LB_IOC_SET_REG16, "LB_IOC_SET_REG16", offset, data, nullptr);
}

int lb_get(int fd, uint32_t offset, uint16_t *out)
{
    return lb_request(fd, LB_IOC_GET_REG16, "LB_IOC_GET_REG16", offset, 0, out);
}

}  // namespace

const char *get_lb_dev_name()
{
    for (const char *name : lb_nodes) {
        if (access(name, F_OK) != -1)
            return name;
    }
    return nullptr;
}

int write_reg32(int fd, void *base, uint32_t offset, uint32_t value)
{
    if (fd <= 0)
        return zt_direct::write32(base, offset, value);
    if (lb_set(fd, offset, static_cast<uint16_t>(value & 0xFFFF)) != 0)
        return 1;
    if (lb_set(fd, offset + 2, static_cast<uint16_t>(value >> 16)) != 0)
        return 1;
    return 0;
}

int read_reg32(int fd, void *base, uint32_t offset, uint32_t *out)
{
    if (fd <= 0)
        return zt_direct::read32(base, offset, out);
    uint16_t half = 0;
    if (lb_get(fd, offset, &half) != 0)
        return 1;
    *out = half;
    if (lb_get(fd, offset + 2, &half) != 0)
        return 1;
    *out += static_cast<uint32_t>(half) << 16;
    return 0;
}

int zt_transport_open()
{
    const char *name = get_lb_dev_name();
    if (name == nullptr) {
        // No node at all: the open of a missing name fails with EFAULT, and
        // that error text is all the report says.
        errno = EFAULT;
        fd    = -1;
        perror(nullptr);
        return 1;
    }
    fd = zt_open_node(name);
    if (fd < 0) {
        // The name is asked of the probe again; its failed existence tests
        // of the nodes before the chosen one must not replace the open's
        // error in the report.
        int open_error = errno;
        const char *again = get_lb_dev_name();
        errno = open_error;
        perror(again);
        return 1;
    }
    return 0;
}

void zt_transport_close()
{
    if (fd != 0)
        close(fd);
}
