// PCI discovery of the AMC carrier and the /dev/mem mapping of its BAR0
// (tanager-pci only).
#pragma once

#include <cstdio>

extern "C" {
#include <pci/pci.h>
}

// The discovery state of one run, owned by the entry point.
struct pci_card {
    pci_access *pacc;  // library state; released with pci_cleanup
    pci_dev    *pdev;  // the matched carrier, in the library's device list
    FILE       *mem;   // /dev/mem stream backing the mapping
    void       *bar;   // BAR0 mapped into the process
};

// 0: carrier found and BAR0 mapped, everything held. 1: nothing held.
int  pci_setup_card(pci_card *card);
// 0: *mem open and *bar mapped. 1: stream closed, nothing mapped.
int  map_bar(FILE **mem, void **bar, pci_dev *pdev);
// 0: unmapped and closed. 1: munmap failed, the stream stays open.
int  unmap_bar(FILE *mem, void *bar, pci_dev *pdev);
// Releases what a successful pci_setup_card holds.
void pci_cleanup_card(pci_card *card);

// Physical address of region 0 without the memory-type flags that libpci
// leaves in its low bits (64-bit, prefetchable).
pciaddr_t bar0_address(const pci_dev *pdev);
