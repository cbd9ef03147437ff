// A mocked PCI bus for tanager-pci: umockdev device records built from a few
// fields, and a stand-in /dev/mem (a sparse file in the test's folder) that
// the mocked run reaches instead of the system's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli.h"

namespace mock_pci {

// Linux resource flags (include/linux/ioport.h) of a BAR.
constexpr uint64_t RES_MEM32        = 0x00040200;  // IORESOURCE_MEM | SIZEALIGN
constexpr uint64_t RES_MEM64_PREF   = 0x0014220C;  // ... | PREFETCH | MEM_64; BAR type bits 0xC
constexpr uint64_t RES_IO           = 0x00040101;  // IORESOURCE_IO | SIZEALIGN

// The carrier identification the tool is built with.
constexpr uint16_t VENDOR_ID        = TANAGER_PCI_VENDOR_ID;
constexpr uint16_t DEVICE_IDS[]     = {TANAGER_PCI_DEVICE_IDS};
constexpr uint16_t SUBSYSTEM_ID     = TANAGER_PCI_SUBSYSTEM_ID;

struct device {
    std::string slot         = "0000:03:00.0";
    uint16_t    vendor       = VENDOR_ID;
    uint16_t    device_id    = DEVICE_IDS[0];
    uint16_t    subsystem    = SUBSYSTEM_ID;
    uint64_t    bar0_start   = 0xFE000000;
    uint64_t    bar0_size    = 0x10000;
    uint64_t    bar0_flags   = RES_MEM32;
};

// The umockdev record of the devices, in this order.
std::string record(const std::vector<device> &devices);

// A stand-in /dev/mem large enough for every BAR on the bus, in dir.
std::string make_mem(const cli::temp_dir &dir, const std::vector<device> &devices);
void        put_bytes(const std::string &path, uint64_t at, const std::vector<uint8_t> &bytes);
std::vector<uint8_t> get_bytes(const std::string &path, uint64_t at, size_t n);

// Runs tanager-pci with args on the mocked bus; mem is the stand-in file
// (empty: /dev/mem is a folder inside the run, never the system's node).
cli::result run(const cli::temp_dir &dir, const std::vector<device> &devices,
                const std::vector<std::string> &args, const std::string &mem);

// Slots of the maker's devices in the order the PCI library lists them (as
// setpci, built on the same library, walks them).
std::vector<std::string> library_order(const cli::temp_dir &dir, const std::vector<device> &devices);

}  // namespace mock_pci
