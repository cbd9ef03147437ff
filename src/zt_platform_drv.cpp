// Register access through the simple PCIe character driver (tanager-drv).

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "zt_fd.h"
#include "zt_platform.h"
#include "zt_platform_direct.h"

namespace {

constexpr const char *PCIE_DRV_NODE = "/dev/zt_simple_pcie_drv";

// The driver's ABI: the PowerPC ioctl numbers, the same on every build.
constexpr unsigned long IOC_GET_REG32 = 0x40084E02;  // _IOR('N', 2, pcie_reg32)
constexpr unsigned long IOC_SET_REG32 = 0x80084E03;  // _IOW('N', 3, pcie_reg32)

struct pcie_reg32 {
    uint32_t offset;
    uint32_t value;
};
static_assert(sizeof(pcie_reg32) == 8);

// perror may itself change errno (glibc's reopens standard error, which
// fails on a write-only pipe): the callers that report the failure again
// must still see the request's error.
void report(const char *what)
{
    int request_error = errno;
    perror(what);
    errno = request_error;
}

}  // namespace

int write_reg32(int fd, void *base, uint32_t offset, uint32_t value)
{
    if (fd <= 0)
        return zt_direct::write32(base, offset, value);
    pcie_reg32 reg{offset, value};
    if (ioctl(fd, IOC_SET_REG32, &reg) != 0) {
        report("Error in calling IOC_SET_REG32 in function write_reg32");
        return 1;
    }
    return 0;
}

int read_reg32(int fd, void *base, uint32_t offset, uint32_t *out)
{
    if (fd <= 0)
        return zt_direct::read32(base, offset, out);
    pcie_reg32 reg{offset, 0};
    if (ioctl(fd, IOC_GET_REG32, &reg) != 0) {
        report("Error in calling IOC_GET_REG32 in function read_reg32");
        return 1;
    }
    *out = reg.value;
    return 0;
}

int zt_transport_open()
{
    fd = zt_open_node(PCIE_DRV_NODE);
    if (fd < 0) {
        perror(PCIE_DRV_NODE);
        return 1;
    }
    return 0;
}

void zt_transport_close()
{
    if (fd != 0)
        close(fd);
}
