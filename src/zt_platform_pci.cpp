// Register access of tanager-pci: BAR0 of the carrier mapped from /dev/mem.
// Every access is direct; the handle stays 0.

#include <cstdio>

#include "tanager_pci_card.h"
#include "zt_platform.h"
#include "zt_platform_direct.h"

namespace {

pci_card card{};
uint64_t bar_size = 0;  // bytes of BAR0 mapped at base

// The direct path would reach outside the mapping (a fault, or another
// process's memory) or make a split bus access; such an offset is refused
// before any access.
bool offset_in_bar(uint32_t offset)
{
    if (static_cast<uint64_t>(offset) + 4 > bar_size) {
        std::fprintf(stderr, "tanager: offset 0x%04X is outside BAR0 (size 0x%08llX)\n", offset,
                     static_cast<unsigned long long>(bar_size));
        return false;
    }
    if (offset % 4 != 0) {
        std::fprintf(stderr, "tanager: offset 0x%04X is not a multiple of 4\n", offset);
        return false;
    }
    return true;
}

}  // namespace

int write_reg32(int, void *base, uint32_t offset, uint32_t value)
{
    if (!offset_in_bar(offset))
        return 1;
    return zt_direct::write32(base, offset, value);
}

int read_reg32(int, void *base, uint32_t offset, uint32_t *out)
{
    if (!offset_in_bar(offset))
        return 1;
    return zt_direct::read32(base, offset, out);
}

int zt_transport_open()
{
    if (pci_setup_card(&card) != 0) {
        std::fputs("Failed to map PCIe address", stderr);
        return 1;
    }
    base     = card.bar;
    bar_size = card.pdev->size[0];
    return 0;
}

void zt_transport_close()
{
    pci_cleanup_card(&card);
}
