// The carrier's two FPGA drivers as a program meets them: the nodes, the
// request numbers and the request records. The card's side of the
// interface (the driver stand-in and the tests that read its trace) takes it
// from here; the tool states it on its own, and the two meet only on the
// wire.
#pragma once

#include <cstddef>
#include <cstdint>

// A Linux ioctl number in the PowerPC layout: 3 direction bits, 13 size
// bits, 8 type bits, 8 number bits. The number is the same on every build
// (the carrier's kernel decodes it), so it is made here, not by the host's
// _IO* macros.
inline constexpr uint32_t IOC_DIR_READ  = 2;
inline constexpr uint32_t IOC_DIR_WRITE = 4;

constexpr uint32_t ppc_ioctl(uint32_t dir, char type, uint32_t nr, uint32_t size)
{
    return dir << 29 | size << 16 | static_cast<uint32_t>(static_cast<unsigned char>(type)) << 8 | nr;
}

// Both records in the caller's native layout.
struct lb_reg16 {
    uint32_t offset;    // byte offset of the 16-bit half in the window
    uint16_t data;
    uint16_t reserved;
};
struct pcie_reg32 {
    uint32_t offset;    // byte offset of the register in the window
    uint32_t value;
};
static_assert(sizeof(lb_reg16) == 8 && sizeof(pcie_reg32) == 8);

// The local-bus driver: 16-bit halves.
inline constexpr uint32_t LB_IOC_GET_REG16 = ppc_ioctl(IOC_DIR_READ | IOC_DIR_WRITE, 'L', 2, sizeof(lb_reg16));
inline constexpr uint32_t LB_IOC_SET_REG16 = ppc_ioctl(IOC_DIR_WRITE, 'L', 3, sizeof(lb_reg16));
// The simple PCIe driver: 32-bit registers (the get is declared a read,
// yet takes the offset from the record).
inline constexpr uint32_t IOC_GET_REG32 = ppc_ioctl(IOC_DIR_READ, 'N', 2, sizeof(pcie_reg32));
inline constexpr uint32_t IOC_SET_REG32 = ppc_ioctl(IOC_DIR_WRITE, 'N', 3, sizeof(pcie_reg32));

enum node_kind : uint8_t { NODE_FREE, NODE_LB, NODE_PCIE, NODE_OTHER };

struct driver_node {
    const char *path;
    node_kind   kind;
};

// The local-bus node of each carrier model, and the PCIe driver's node.
inline constexpr driver_node DRIVER_NODES[] = {
    {"/dev/heron_fpga_lb",      NODE_LB},
    {"/dev/egret_fpga_lb",      NODE_LB},
    {"/dev/ibis_fpga_lb",       NODE_LB},
    {"/dev/zt_simple_pcie_drv", NODE_PCIE},
};
