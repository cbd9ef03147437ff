/*
 * Runs PCI programs against invented devices and an ordinary file in place of physical memory.
 * Each device list becomes a umockdev record, in which the sysfs attributes and the raw
 * configuration bytes are derived from the same fields and have to agree. The memory file is
 * indexed by physical address, so a test creates it first, seeds or inspects it by the same
 * addresses, and passes its path to the run. File helpers throw on failure, while program runs
 * hand back their result.
 */
#include "mock_pci.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace mock_pci {

namespace {

// Configuration space is little-endian: 0x1180 at 0x0A is stored as 80 then 11, which agrees with
// class=0x118000 in the record. The caller keeps at + 1 inside the vector.
void put16(std::vector<uint8_t> &cfg, size_t at, uint16_t v)
{
    cfg[at]     = static_cast<uint8_t>(v);
    cfg[at + 1] = static_cast<uint8_t>(v >> 8);
}

void put32(std::vector<uint8_t> &cfg, size_t at, uint32_t v)
{
    put16(cfg, at, static_cast<uint16_t>(v));
    put16(cfg, at + 2, static_cast<uint16_t>(v >> 16));
}

// Type-0 configuration header: identity, memory decoding on, class "signal
// processing controller", BAR0 with its type bits, subsystem identity.
std::string config_hex(const device &d)
{
    std::vector<uint8_t> cfg(256, 0);
    put16(cfg, 0x00, d.vendor);
    put16(cfg, 0x02, d.device_id);
    put16(cfg, 0x04, 0x0002);
    put16(cfg, 0x0A, 0x1180);
    // The low bits of a BAR carry its type: 0xC is 64-bit prefetchable memory, 0x1 is I/O, and 0
    // is plain 32-bit memory.
    uint32_t low_bits = 0;
    if (d.bar0_flags == RES_MEM64_PREF)
        low_bits = 0xC;
    else if (d.bar0_flags == RES_IO)
        low_bits = 0x1;
    // A 64-bit BAR spans two registers. A prefetchable start of 0x1F0000000 puts 0xF000000C at
    // 0x10 and 0x1 at 0x14.
    put32(cfg, 0x10, static_cast<uint32_t>(d.bar0_start) | low_bits);
    if (d.bar0_flags == RES_MEM64_PREF)
        put32(cfg, 0x14, static_cast<uint32_t>(d.bar0_start >> 32));
    put16(cfg, 0x2C, d.vendor);
    put16(cfg, 0x2E, d.subsystem);
    std::string hex;
    char byte[3];
    for (uint8_t b : cfg) {
        std::snprintf(byte, sizeof byte, "%02x", b);
        hex += byte;
    }
    return hex;
}

// The digit count is a minimum width, zero-padded: hex(0x2e, 4) gives 0x002e, and longer values
// are not cut.
std::string hex(uint64_t v, int digits)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%0*llx", digits, static_cast<unsigned long long>(v));
    return buf;
}

}  // namespace

std::string record(const std::vector<device> &devices)
{
    std::ostringstream r;
    for (const device &d : devices) {
        // The resource end is inclusive: start 0xF0000000 with size 0x1000 ends at 0xF0000FFF.
        // Size 0 is handled apart, since the subtraction would land below the start or wrap.
        uint64_t end = d.bar0_size == 0 ? 0 : d.bar0_start + d.bar0_size - 1;
        uint64_t flags = d.bar0_size == 0 ? 0 : d.bar0_flags;
        r << "P: /devices/pci0000:00/0000:00:1c.0/" << d.slot << "\n"
          << "E: SUBSYSTEM=pci\n"
          << "E: PCI_SLOT_NAME=" << d.slot << "\n"
          << "A: vendor=" << hex(d.vendor, 4) << "\n"
          << "A: device=" << hex(d.device_id, 4) << "\n"
          << "A: subsystem_vendor=" << hex(d.vendor, 4) << "\n"
          << "A: subsystem_device=" << hex(d.subsystem, 4) << "\n"
          << "A: class=0x118000\n"
          << "A: irq=0\n"
          << "A: resource=" << hex(d.bar0_start, 16) << " " << hex(end, 16) << " " << hex(flags, 16);
        // Six empty entries follow BAR0, for BARs 1 to 5 and the expansion ROM. The doubled
        // backslash writes a literal \n, because an attribute has to stay on one line of the
        // record.
        for (int i = 0; i < 6; ++i)
            r << "\\n0x0000000000000000 0x0000000000000000 0x0000000000000000";
        // The blank line ends this device's block, so the next P: line starts a new device.
        r << "\n"
          << "H: config=" << config_hex(d) << "\n\n";
    }
    return r.str();
}

std::string make_mem(const cli::temp_dir &dir, const std::vector<device> &devices)
{
    // The file reaches the end of the highest BAR, so a physical address serves directly as the
    // file offset. ftruncate fills it with zeros, and one page is the minimum even with no
    // devices.
    uint64_t size = 0x1000;
    for (const device &d : devices)
        size = std::max(size, d.bar0_start + d.bar0_size);
    std::string path = dir.file("mem");
    int f = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (f < 0 || ftruncate(f, static_cast<off_t>(size)) != 0)
        throw std::runtime_error("cannot make the stand-in /dev/mem");
    close(f);
    return path;
}

void put_bytes(const std::string &path, uint64_t at, const std::vector<uint8_t> &bytes)
{
    // Opened without O_CREAT, so make_mem has to have run first. A short write counts as failure
    // too.
    int f = open(path.c_str(), O_RDWR);
    bool ok = f >= 0 && pwrite(f, bytes.data(), bytes.size(), static_cast<off_t>(at)) ==
                            static_cast<ssize_t>(bytes.size());
    if (f >= 0)
        close(f);
    if (!ok)
        throw std::runtime_error("cannot write the stand-in /dev/mem");
}

std::vector<uint8_t> get_bytes(const std::string &path, uint64_t at, size_t n)
{
    std::vector<uint8_t> bytes(n, 0);
    int f = open(path.c_str(), O_RDONLY);
    // Reading past the end of the file gives a short count, which is reported as an error instead
    // of returning zero padding.
    bool ok = f >= 0 && pread(f, bytes.data(), n, static_cast<off_t>(at)) == static_cast<ssize_t>(n);
    if (f >= 0)
        close(f);
    if (!ok)
        throw std::runtime_error("cannot read the stand-in /dev/mem");
    return bytes;
}

namespace {

// umockdev redirects a path under /dev to $UMOCKDEV_DIR/dev only when the
// testbed has that entry; a missing entry reaches the system's own node. So
// every run gets an entry for /dev/mem before the program starts: a link to
// the stand-in file, or, without one, a folder, which no program can open
// for reading and writing.
cli::result run_mocked(const cli::temp_dir &dir, const std::vector<device> &devices,
                       const std::vector<std::string> &command, const std::string &mem)
{
    std::string bus = dir.file("bus.umockdev");
    cli::write_file(bus, record(devices));
    // In the inner shell "sh" becomes $0 and mem $1; shift drops mem, leaving the command in "$@".
    // exec replaces the shell, so the exit status is the program's own, and 99 marks a setup step
    // that failed.
    std::vector<std::string> argv = {
        "umockdev-run", "-d", bus, "--", "sh", "-c",
        "mkdir -p \"$UMOCKDEV_DIR/dev\" || exit 99; "
        "if [ -n \"$1\" ]; then ln -s \"$1\" \"$UMOCKDEV_DIR/dev/mem\" || exit 99; "
        "else mkdir \"$UMOCKDEV_DIR/dev/mem\" || exit 99; fi; shift; exec \"$@\"",
        "sh", mem};
    argv.insert(argv.end(), command.begin(), command.end());
    return cli::run_host(argv);
}

}  // namespace

cli::result run(const cli::temp_dir &dir, const std::vector<device> &devices,
                const std::vector<std::string> &args, const std::string &mem)
{
    std::vector<std::string> command = {cli::native().bin_dir + "/tanager-pci"};
    command.insert(command.end(), args.begin(), args.end());
    return run_mocked(dir, devices, command, mem);
}

// Returns the slots in the order setpci visits them. The filter is the vendor number without its
// 0x, followed by a colon to accept any device number; no memory file is needed, as only
// configuration space is read.
std::vector<std::string> library_order(const cli::temp_dir &dir, const std::vector<device> &devices)
{
    // "-v" echoes each access as "<domain:bus:dev.fn> @2e = <value>".
    cli::result r = run_mocked(dir, devices, {"setpci", "-v", "-d", hex(VENDOR_ID, 4).substr(2) + ":",
                                              "0x2e.w"}, "");
    std::vector<std::string> slots;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line))
        slots.push_back(line.substr(0, line.find(' ')));
    return slots;
}

}  // namespace mock_pci
