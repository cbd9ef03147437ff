// tanager-pci on a mocked PCI bus (umockdev): finding the carrier, mapping
// its BAR0 from a stand-in /dev/mem, and register accesses landing at the
// right bytes of it; and on this machine's own bus.

#include <gtest/gtest.h>

#include <cstdio>

#include "cli.h"
#include "mock_pci.h"

namespace {

using mock_pci::device;

constexpr const char *NOT_FOUND  = "tanager: Unable to find AMC Carrier board\n";
constexpr const char *MAKER      = "found Zantrel board\n";
constexpr const char *MAP_FAILED = "Failed to map PCIe address";
constexpr const char *NO_MEM     = "tanager: Unable to open /dev/mem: Is a directory\n";

std::string found(const char *position)
{
    return std::string("tanager: Found AMC Carrier board at ") + position + "\n";
}

std::string bar_line(uint64_t start, uint64_t size)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "tanager: BAR0 start 0x%08llX size 0x%08llX\n",
                  static_cast<unsigned long long>(start), static_cast<unsigned long long>(size));
    return buf;
}

device carrier(const char *slot, uint16_t device_id = mock_pci::DEVICE_IDS[0])
{
    device d;
    d.slot      = slot;
    d.device_id = device_id;
    return d;
}

device maker_board(const char *slot, uint16_t device_id, uint16_t subsystem)
{
    device d = carrier(slot, device_id);
    d.subsystem = subsystem;
    return d;
}

// The little-endian word at a byte of the stand-in /dev/mem.
uint32_t word_at(const std::string &mem, uint64_t at)
{
    std::vector<uint8_t> b = mock_pci::get_bytes(mem, at, 4);
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

void put_word(const std::string &mem, uint64_t at, uint32_t v)
{
    mock_pci::put_bytes(mem, at, {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                                  static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)});
}

// Discovery without a stand-in /dev/mem (a folder in its place): a found
// carrier then fails at the open, so no run here can reach memory.
TEST(PciDiscovery, IdentifiesTheCarrier)
{
    device other_vendor = carrier("0000:03:00.0");
    other_vendor.vendor = 0x8086;
    const uint16_t no_such_id = static_cast<uint16_t>(mock_pci::DEVICE_IDS[7] + 1);
    const uint16_t other_sub  = static_cast<uint16_t>(mock_pci::SUBSYSTEM_ID ^ 0x0100);

    struct row {
        const char              *what;
        std::vector<device>      bus;
        std::vector<std::string> args;
        std::string              out;
        std::string              err;
    };
    const row rows[] = {
        {"another maker's board with the carrier's IDs", {other_vendor}, {"r", "0"},
         NOT_FOUND, MAP_FAILED},
        {"unknown command, no usage", {other_vendor}, {"xyz"}, NOT_FOUND, MAP_FAILED},
        {"maker's boards that are not this carrier",
         {maker_board("0000:03:00.0", no_such_id, mock_pci::SUBSYSTEM_ID),
          maker_board("0000:04:00.0", mock_pci::DEVICE_IDS[0], other_sub)},
         {},
         std::string(MAKER) + MAKER + NOT_FOUND, MAP_FAILED},
        {"carrier found, no /dev/mem", {carrier("0000:03:00.0")}, {"xyz"},
         found("3:0.0") + bar_line(0xFE000000, 0x10000), std::string(NO_MEM) + MAP_FAILED},
        {"position in decimal", {carrier("0000:1a:1f.7")}, {"r", "0"},
         found("26:31.7") + bar_line(0xFE000000, 0x10000), std::string(NO_MEM) + MAP_FAILED},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        cli::temp_dir dir;
        cli::result res = mock_pci::run(dir, r.bus, r.args, "");
        EXPECT_EQ(res.out, r.out);
        EXPECT_EQ(res.err, r.err);
        EXPECT_EQ(res.status, 1);
    }
}

TEST(PciDiscovery, AcceptsEachOfTheEightDeviceIds)
{
    for (uint16_t id : mock_pci::DEVICE_IDS) {
        SCOPED_TRACE(id);
        cli::temp_dir dir;
        cli::result res = mock_pci::run(dir, {carrier("0000:03:00.0", id)}, {}, "");
        EXPECT_EQ(res.out, found("3:0.0") + bar_line(0xFE000000, 0x10000));
        EXPECT_EQ(res.err, std::string(NO_MEM) + MAP_FAILED);
        EXPECT_EQ(res.status, 1);
    }
}

// Two carriers and two other boards of the maker: the library's first
// carrier is used, boards before it are reported, nothing after it is looked
// at. Each carrier's window holds its own version, so the usage text shows
// whose window was mapped.
TEST(PciDiscovery, FirstCarrierInListOrderWins)
{
    const uint16_t other_sub = static_cast<uint16_t>(mock_pci::SUBSYSTEM_ID ^ 0x0100);
    std::vector<device> bus = {
        maker_board("0000:02:00.0", mock_pci::DEVICE_IDS[1], other_sub),
        carrier("0000:03:00.0", mock_pci::DEVICE_IDS[2]),
        maker_board("0000:05:00.0", mock_pci::DEVICE_IDS[3], other_sub),
        carrier("0000:04:00.0", mock_pci::DEVICE_IDS[4]),
    };
    bus[1].bar0_start = 0xFE000000;
    bus[3].bar0_start = 0xFD000000;

    cli::temp_dir dir;
    std::vector<std::string> order = mock_pci::library_order(dir, bus);
    ASSERT_EQ(order.size(), 4u);

    std::string mem = mock_pci::make_mem(dir, bus);
    put_word(mem, 0xFE000000 + 0x5FF8, 0x21000000);
    put_word(mem, 0xFD000000 + 0x5FF8, 0x42000000);

    std::string out;
    std::string err;
    for (const std::string &slot : order) {
        if (slot == "0000:03:00.0") {
            out += found("3:0.0") + bar_line(0xFE000000, 0x10000);
            err = cli::usage_text(0x21);
            break;
        }
        if (slot == "0000:04:00.0") {
            out += found("4:0.0") + bar_line(0xFD000000, 0x10000);
            err = cli::usage_text(0x42);
            break;
        }
        out += MAKER;
    }
    cli::result res = mock_pci::run(dir, bus, {}, mem);
    EXPECT_EQ(res.out, out);
    EXPECT_EQ(res.err, err);
    EXPECT_EQ(res.status, 1);
}

TEST(PciMapping, RefusedMappingsReleaseAndFail)
{
    device small = carrier("0000:03:00.0");  // not on a page boundary: mmap refuses
    small.bar0_start = 0xFE000800;
    small.bar0_size  = 0x800;
    device io = carrier("0000:03:00.0");
    io.bar0_start = 0xE000;
    io.bar0_size  = 0x100;
    io.bar0_flags = mock_pci::RES_IO;
    device unassigned = carrier("0000:03:00.0");
    unassigned.bar0_start = 0;
    unassigned.bar0_size  = 0;

    struct row {
        const char *what;
        device      dev;
        std::string out;
        std::string err;
    };
    const row rows[] = {
        {"mmap refuses", small, found("3:0.0") + bar_line(0xFE000800, 0x800),
         std::string("*** ERRNO 22 ***\ntanager: Unable to map BAR: Invalid argument\n") + MAP_FAILED},
        {"I/O region", io, found("3:0.0") + bar_line(0xE000, 0x100),
         std::string("tanager: BAR0 is not an assigned memory region\n") + MAP_FAILED},
        {"unassigned region", unassigned, found("3:0.0") + bar_line(0, 0),
         std::string("tanager: BAR0 is not an assigned memory region\n") + MAP_FAILED},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        cli::temp_dir dir;
        std::string mem = mock_pci::make_mem(dir, {r.dev});
        put_word(mem, 0xE000, 0x12345678);
        cli::result res = mock_pci::run(dir, {r.dev}, {"w", "0", "0"}, mem);
        EXPECT_EQ(res.out, r.out);
        EXPECT_EQ(res.err, r.err);
        EXPECT_EQ(res.status, 1);
        EXPECT_EQ(word_at(mem, 0), 0u);
        EXPECT_EQ(word_at(mem, 0xE000), 0x12345678u);
    }
}

// usage, w and r reach the mapped window in the host's (little-endian) byte
// order, for a plain 32-bit BAR and for a 64-bit prefetchable one above 4 GiB
// whose type bits must not shift the mapping.
TEST(PciMapping, RegistersAreTheMappedBytes)
{
    device plain = carrier("0000:03:00.0");
    device wide  = carrier("0000:81:00.0");
    wide.bar0_start = 0x200000000;
    wide.bar0_size  = 0x20000;
    wide.bar0_flags = mock_pci::RES_MEM64_PREF;

    for (const device &d : {plain, wide}) {
        SCOPED_TRACE(d.slot);
        cli::temp_dir dir;
        std::string mem = mock_pci::make_mem(dir, {d});
        const uint64_t win = d.bar0_start;
        const std::string head = found(d.slot == plain.slot ? "3:0.0" : "129:0.0") +
                                 bar_line(d.bar0_start, d.bar0_size);
        put_word(mem, win + 0x5FF8, 0x9C000000);
        put_word(mem, win + 0x1064, 0xCAFEF00D);

        cli::result usage = mock_pci::run(dir, {d}, {"rr"}, mem);
        EXPECT_EQ(usage.out, head);
        EXPECT_EQ(usage.err, cli::usage_text(0x9C));
        EXPECT_EQ(usage.status, 1);

        cli::result r = mock_pci::run(dir, {d}, {"r", "0x1064"}, mem);
        EXPECT_EQ(r.out, head + "Read value = 0xCAFEF00D @ register address 0x1064\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);

        cli::result w = mock_pci::run(dir, {d}, {"w", "0x5ff4", "0x11223344"}, mem);
        EXPECT_EQ(w.out, head + "Writing 0x11223344 @ 0x5FF4\n");
        EXPECT_EQ(w.err, "");
        EXPECT_EQ(w.status, 0);
        EXPECT_EQ(mock_pci::get_bytes(mem, win + 0x5FF0, 12),
                  (std::vector<uint8_t>{0, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 0, 0, 0, 0x9C}));

        // strtoul is 64 bits wide on this host: both numbers keep their low 32 bits.
        cli::result big = mock_pci::run(dir, {d}, {"w", "0x100000010", "0x123456789"}, mem);
        EXPECT_EQ(big.out, head + "Writing 0x23456789 @ 0x0010\n");
        EXPECT_EQ(big.status, 0);
        EXPECT_EQ(word_at(mem, win + 0x10), 0x23456789u);

        cli::result neg = mock_pci::run(dir, {d}, {"w", "020", "-1"}, mem);
        EXPECT_EQ(neg.out, head + "Writing 0xFFFFFFFF @ 0x0010\n");
        EXPECT_EQ(word_at(mem, win + 0x10), 0xFFFFFFFFu);
    }
}

// An offset past the mapped BAR0 or off a word boundary is refused before
// any access: the direct access would fault or reach past the mapping. The
// handlers do not test the result, so r still reports the zero it holds.
TEST(PciMapping, OffsetsOutsideTheWindowAreRefused)
{
    device d = carrier("0000:03:00.0");
    const std::string head = found("3:0.0") + bar_line(0xFE000000, 0x10000);

    struct row {
        std::vector<std::string> args;
        std::string              out;
        std::string              err;
    };
    const row rows[] = {
        {{"r", "0xFFFC"}, "Read value = 0x5A5A5A5A @ register address 0xFFFC\n", ""},
        {{"r", "0x10000"}, "Read value = 0x00000000 @ register address 0x10000\n",
         "tanager: offset 0x10000 is outside BAR0 (size 0x00010000)\n"},
        {{"r", "0xFFFE"}, "Read value = 0x00000000 @ register address 0xFFFE\n",
         "tanager: offset 0xFFFE is outside BAR0 (size 0x00010000)\n"},
        {{"r", "0xFFFFFFFC"}, "Read value = 0x00000000 @ register address 0xFFFFFFFC\n",
         "tanager: offset 0xFFFFFFFC is outside BAR0 (size 0x00010000)\n"},
        {{"r", "0x5FF5"}, "Read value = 0x00000000 @ register address 0x5FF5\n",
         "tanager: offset 0x5FF5 is not a multiple of 4\n"},
        {{"w", "0x10000", "1"}, "Writing 0x00000001 @ 0x10000\n",
         "tanager: offset 0x10000 is outside BAR0 (size 0x00010000)\n"},
        {{"w", "0x5FF6", "1"}, "Writing 0x00000001 @ 0x5FF6\n",
         "tanager: offset 0x5FF6 is not a multiple of 4\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.args[1]);
        cli::temp_dir dir;
        std::string mem = mock_pci::make_mem(dir, {d});
        // Room past the window, so a stray access would land in the file.
        std::vector<uint8_t> fill(0x10, 0x5A);
        mock_pci::put_bytes(mem, 0xFE00FFFC, fill);
        mock_pci::put_bytes(mem, 0xFE005FF0, fill);
        cli::result res = mock_pci::run(dir, {d}, r.args, mem);
        EXPECT_EQ(res.out, head + r.out);
        EXPECT_EQ(res.err, r.err);
        EXPECT_EQ(res.status, 0);
        EXPECT_EQ(mock_pci::get_bytes(mem, 0xFE00FFFC, 0x10), fill);
        EXPECT_EQ(mock_pci::get_bytes(mem, 0xFE005FF0, 0x10), fill);
    }

    // A window too small for the version register: the usage text shows 0.
    device tiny = d;
    tiny.bar0_size = 0x1000;
    cli::temp_dir dir;
    std::string mem = mock_pci::make_mem(dir, {tiny});
    put_word(mem, 0xFE005FF8, 0x12000000);
    cli::result usage = mock_pci::run(dir, {tiny}, {}, mem);
    EXPECT_EQ(usage.out, found("3:0.0") + bar_line(0xFE000000, 0x1000));
    EXPECT_EQ(usage.err, "tanager: offset 0x5FF8 is outside BAR0 (size 0x00001000)\n" +
                             cli::usage_text(0));
    EXPECT_EQ(usage.status, 1);
}

// This machine has no board of the carrier's maker.
TEST(PciHost, NoCarrierOnThisMachine)
{
    cli::result res = cli::run(cli::native(), "tanager-pci", {"r", "0x5ff8"});
    EXPECT_EQ(res.out, NOT_FOUND);
    EXPECT_EQ(res.err, MAP_FAILED);
    EXPECT_EQ(res.status, 1);
}

}  // namespace
