// PCI discovery of the AMC carrier and the mapping of its BAR0.

#include "tanager_pci_card.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace {

// Identification of a carrier with this card (build settings).
constexpr uint16_t carrier_vendor_id    = TANAGER_PCI_VENDOR_ID;
// The build setting expands to a comma-separated list, so the array takes its length from it and
// the assertion below stops a build whose list isn't eight long.
constexpr uint16_t carrier_device_ids[] = {TANAGER_PCI_DEVICE_IDS};
constexpr uint16_t card_subsystem_id    = TANAGER_PCI_SUBSYSTEM_ID;
static_assert(sizeof carrier_device_ids / sizeof carrier_device_ids[0] == 8,
              "the carrier has eight device IDs");

constexpr unsigned fill_flags = PCI_FILL_IDENT | PCI_FILL_IRQ | PCI_FILL_BASES | PCI_FILL_ROM_BASE |
                                PCI_FILL_SIZES | PCI_FILL_CLASS | PCI_FILL_RESCAN;
// The six low flags make 0x3F and PCI_FILL_RESCAN adds 0x10000. map_bar depends on the bases and
// sizes requested here.
static_assert(fill_flags == 0x1003F);

bool is_carrier_device_id(uint16_t id)
{
    for (uint16_t known : carrier_device_ids) {
        if (id == known)
            return true;
    }
    return false;
}

}  // namespace

pciaddr_t bar0_address(const pci_dev *pdev)
{
    // For example, a raw value of 0xC000000C gives 0xC0000000.
    return pdev->base_addr[0] & PCI_ADDR_MEM_MASK;
}

int pci_setup_card(pci_card *card)
{
    // Cleared before the first step that can fail, so an early return leaves no stale pointers.
    card->pdev = nullptr;
    card->mem  = nullptr;
    card->bar  = nullptr;
    card->pacc = pci_alloc();
    if (card->pacc == nullptr) {
        std::fputs("tanager: Unable to allocate PCI structure\n", stderr);
        return 1;
    }
    pci_init(card->pacc);
    pci_scan_bus(card->pacc);

    for (pci_dev *dev = card->pacc->devices; dev != nullptr; dev = dev->next) {
        pci_fill_info(dev, fill_flags);
        // The subsystem ID comes straight from configuration space, since none of the fill flags
        // asks for it.
        uint16_t subsystem_id = pci_read_word(dev, PCI_SUBSYSTEM_ID);
        if (dev->vendor_id != carrier_vendor_id)
            continue;
        if (is_carrier_device_id(dev->device_id) && subsystem_id == card_subsystem_id) {
            card->pdev = dev;
            // The first match in list order wins; further carriers are not looked at.
            break;
        }
        // Reached when the vendor matches but the device or subsystem ID does not; the search goes
        // on.
        std::puts("found Zantrel board");
    }
    if (card->pdev == nullptr) {
        std::puts("tanager: Unable to find AMC Carrier board");
        pci_cleanup(card->pacc);
        card->pacc = nullptr;
        return 1;
    }
    std::printf("tanager: Found AMC Carrier board at %d:%d.%d\n", card->pdev->bus, card->pdev->dev,
                card->pdev->func);

    if (map_bar(&card->mem, &card->bar, card->pdev) == 0)
        return 0;
    // The device belongs to the list that pci_cleanup frees, so the pointer must not outlive it.
    card->pdev = nullptr;
    pci_cleanup(card->pacc);
    card->pacc = nullptr;
    return 1;
}

int map_bar(FILE **mem, void **bar, pci_dev *pdev)
{
    pciaddr_t start = bar0_address(pdev);
    pciaddr_t size  = pdev->size[0];
    std::printf("tanager: BAR%d start 0x%08llX size 0x%08llX\n", 0,
                static_cast<unsigned long long>(start), static_cast<unsigned long long>(size));

    // An I/O region's number, or the 0 of a region the firmware left
    // unassigned, is no memory address: mapping it would reach whatever
    // memory sits there.
    if ((pdev->base_addr[0] & PCI_BASE_ADDRESS_SPACE) == PCI_BASE_ADDRESS_SPACE_IO || start == 0) {
        std::fputs("tanager: BAR0 is not an assigned memory region\n", stderr);
        return 1;
    }

    *mem = std::fopen("/dev/mem", "r+");
    if (*mem == nullptr) {
        std::perror("tanager: Unable to open /dev/mem");
        return 1;
    }
    // The physical address serves as the file offset into /dev/mem. A size of 0 or a start off a
    // page boundary makes mmap fail with EINVAL, handled below.
    void *window = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fileno(*mem),
                        static_cast<off_t>(start));
    if (window == MAP_FAILED) {
        // Printing may change errno, so it is kept for the perror that follows.
        int err = errno;
        std::fprintf(stderr, "*** ERRNO %d ***\n", err);
        errno = err;
        std::perror("tanager: Unable to map BAR");
        std::fclose(*mem);
        *mem = nullptr;
        return 1;
    }
    *bar = window;
    return 0;
}

int unmap_bar(FILE *mem, void *bar, pci_dev *pdev)
{
    if (munmap(bar, pdev->size[0]) != 0)
        return 1;
    std::fclose(mem);
    return 0;
}

void pci_cleanup_card(pci_card *card)
{
    // Must come before pci_cleanup: unmap_bar reads the mapping's length from pdev, which that
    // call frees.
    unmap_bar(card->mem, card->bar, card->pdev);
    pci_cleanup(card->pacc);
}
