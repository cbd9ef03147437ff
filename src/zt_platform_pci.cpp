// Register access of tanager-pci: BAR0 of the carrier mapped from /dev/mem.
#include "zt_platform.h"
#include "zt_platform_direct.h"

int write_reg32(int, void *base, uint32_t offset, uint32_t value) { return zt_direct::write32(base, offset, value); }
int read_reg32(int, void *base, uint32_t offset, uint32_t *out) { return zt_direct::read32(base, offset, out); }
int zt_transport_open() { return 1; }
void zt_transport_close() {}
