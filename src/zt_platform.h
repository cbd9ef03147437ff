// FPGA register access, the microsecond delay and the transport of the build.
//
// One variant of this module exists per program: zt_platform_lb.cpp,
// zt_platform_drv.cpp, zt_platform_pci.cpp and, for the simulated card,
// zt_platform_sim.cpp (with zt_delay_sim.cpp).
#pragma once

#include <cstdint>

// The transport pair. fd: driver handle (0 = none); base: mapped window
// (null = none). A handle <= 0 selects one direct 32-bit access at base.
extern int   fd;
extern void *base;

int  write_reg32(int fd, void *base, uint32_t offset, uint32_t value);
int  read_reg32(int fd, void *base, uint32_t offset, uint32_t *out);
void zt_delay(long us);

// Opens the transport of the build and sets fd or base. On failure prints
// the build's message and returns non-zero (the exit status).
int  zt_transport_open();
// Releases what zt_transport_open took.
void zt_transport_close();
