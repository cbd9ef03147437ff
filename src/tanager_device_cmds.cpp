// The chip register commands (dd, wd, rd, rs).
#include <cstdio>
#include <cstring>

#include "tanager.h"

namespace {

// Compares the key exactly, case included, and gives null when no record matches, so callers test
// the result before using it.
spi_dev *find_device(const char *key)
{
    for (spi_dev *dev : p_devices)
        if (std::strcmp(dev->key, key) == 0)
            return dev;
    return nullptr;
}

// LMK04828 0x147: CLKin_SEL_POL 0, CLKin_SEL_MODE 0 (CLKin0, the FPGA's
// 10 MHz) or 1 (CLKin1, the front panel), both CLKin output muxes 2.
constexpr uint32_t LMK_CLKIN_SEL   = 0x147;
// 0x0A is 2 << 2 | 2, the two mux fields with mode 0; the panel value adds 1 << 4, which is mode
// 1.
constexpr uint32_t CLKIN_SEL_FPGA  = 0x0A;
constexpr uint32_t CLKIN_SEL_PANEL = 0x1A;

}  // namespace

int cmd_dump_dev(int argc, char **argv)
{
    if (argc != 1 && argc != 2)
        return 1;
    const int chan = (argc == 2) ? static_cast<int>(to_u32(argv[1])) : 0;
    spi_dev *dev = find_device(argv[0]);
    // Returning 1 makes main print the usage text and exit, so an unknown key shows both this
    // message and the usage.
    if (dev == nullptr) {
        std::printf("Nothing to dump.... \n");
        return 1;
    }
    std::printf("found device name = %s\n", dev->key);
    // The channel goes into the record before the call, because dump receives nothing else;
    // without the argument the record keeps the channel it already holds.
    if (argc == 2)
        dev->chan = chan;
    dev->dump(dev);
    return 0;
}

int cmd_write_dev(int argc, char **argv)
{
    if (argc != 3 && argc != 4)
        return 1;
    // Base 0 parsing makes 0x147 and 327 the same register, and text that does not start with a
    // number becomes 0.
    const uint32_t addr  = to_u32(argv[1]);
    const uint32_t value = to_u32(argv[2]);
    const int      chan  = (argc == 4) ? static_cast<int>(to_u32(argv[3])) : 0;
    spi_dev *dev = find_device(argv[0]);
    if (dev == nullptr) {
        flush_stdout();
        return 1;
    }
    if (argc == 4)
        dev->chan = chan;
    dev->write(dev, addr, value);
    std::printf("Wrote 0x%X @ 0x%X to device %s\n", value, addr, dev->key);
    flush_stdout();
    return 0;
}

int cmd_read_dev(int argc, char **argv)
{
    if (argc != 2 && argc != 3)
        return 1;
    const uint32_t addr = to_u32(argv[1]);
    const int      chan = (argc == 3) ? static_cast<int>(to_u32(argv[2])) : 0;
    spi_dev *dev = find_device(argv[0]);
    if (dev == nullptr) {
        flush_stdout();
        return 1;
    }
    if (argc == 3)
        dev->chan = chan;
    uint32_t value = 0;  // shown as 0 when the read fails
    dev->read(dev, addr, &value);
    std::printf("Read value = 0x%X @ register address 0x%X from device %s\n", value, addr,
                dev->key);
    flush_stdout();
    return 0;
}

int cmd_ref_clk_sel(int argc, char **argv)
{
    if (argc != 1)
        return 1;
    uint32_t value;
    if (std::strcmp(argv[0], "fpga") == 0)
        value = CLKIN_SEL_FPGA;
    else if (std::strcmp(argv[0], "fp") == 0)
        value = CLKIN_SEL_PANEL;
    else
        return 1;
    // The record carries its own fd and base, which main fills through update_dev_base before it
    // runs a handler.
    dev_lmk.write(&dev_lmk, LMK_CLKIN_SEL, value);
    flush_stdout();
    return 0;
}
