// The AD9234 ADCs: register files with the chip's power-on values, channel
// paging, the soft reset and its settling, the JESD204B parameters the chip
// derives from its quick configuration, and the SPI frame it decodes.

#include "card.h"

namespace {

enum adc_kind : uint8_t {
    ADC_RW,
    ADC_PAGED,    // one copy per channel, reached through the device index 0x008
    ADC_RO,       // fixed or status: writes are ignored
    ADC_DERIVED,  // read-only, computed from the link configuration
    ADC_CFG_A,    // 0x000: soft reset, LSB first, address ascension (mirrored nibbles)
    ADC_CFG_B,    // 0x001: bit 1 datapath soft reset clears itself
    ADC_INDEX,    // 0x008: device index, bits 1:0
    ADC_CLKDET,   // 0x11C: input clock detected
    ADC_SCR_L,    // 0x58B: bit 7 scrambling writable, [4:0] L - 1 derived
};

struct adc_row {
    uint16_t    addr;
    uint8_t     por;   // power-on value
    adc_kind    kind;
    const char *name;
};

// From the AD9234 datasheet's register map; (?) marks a power-on value taken
// from the AD9680 sibling or a plausible guess. Derived rows show 0 here:
// their value is computed.
constexpr adc_row adc_rows[] = {
    // addr   por   kind          name
    {0x000,  0x00, ADC_CFG_A,    "SPI config A: soft reset, LSB first, ascension"},
    {0x001,  0x00, ADC_CFG_B,    "SPI config B: single instruction, datapath reset"},
    {0x002,  0x00, ADC_PAGED,    "Chip power modes"},
    {0x003,  0x03, ADC_RO,       "Chip type"},
    {0x004,  0xCE, ADC_RO,       "Chip ID low"},
    {0x005,  0x00, ADC_RO,       "Chip ID high"},
    {0x006,  0xA0, ADC_RO,       "Chip grade (1 GSPS)"},
    {0x008,  0x03, ADC_INDEX,    "Device index"},
    {0x00A,  0x00, ADC_RW,       "Scratch pad"},
    {0x00B,  0x01, ADC_RO,       "SPI revision"},
    {0x00C,  0x56, ADC_RO,       "Vendor ID low"},
    {0x00D,  0x04, ADC_RO,       "Vendor ID high"},
    {0x015,  0x00, ADC_PAGED,    "Analog input"},
    {0x016,  0x0C, ADC_PAGED,    "Input termination"},         // (?)
    {0x018,  0x40, ADC_PAGED,    "Input buffer current"},      // (?)
    {0x024,  0x00, ADC_RW,       "V_1P0 control"},
    {0x028,  0x00, ADC_RW,       "Temperature diode"},
    {0x03F,  0x00, ADC_RW,       "PDWN/STBY pin control"},
    {0x040,  0x3F, ADC_RW,       "PDWN function, FD_B, FD_A"},
    {0x10B,  0x00, ADC_RW,       "Clock divider"},
    {0x10C,  0x00, ADC_RW,       "Clock divider phase"},
    {0x10D,  0x00, ADC_RW,       "Clock divider SYSREF control"},
    {0x117,  0x00, ADC_RW,       "Clock delay control"},
    {0x118,  0x00, ADC_RW,       "Clock fine delay"},
    {0x11C,  0x00, ADC_CLKDET,   "Clock detection"},
    {0x120,  0x00, ADC_RW,       "SYSREF control 1"},
    {0x121,  0x00, ADC_RW,       "SYSREF control 2"},
    {0x123,  0x00, ADC_RW,       "SYSREF timestamp delay"},
    {0x128,  0x00, ADC_RO,       "SYSREF status 1"},
    {0x129,  0x00, ADC_RO,       "SYSREF status 2"},
    {0x12A,  0x00, ADC_RO,       "SYSREF status 3"},
    {0x1FF,  0x00, ADC_RW,       "Chip sync mode"},
    {0x200,  0x00, ADC_RW,       "Chip application mode"},
    {0x201,  0x00, ADC_RW,       "Chip decimation ratio"},
    {0x228,  0x00, ADC_PAGED,    "Customer offset"},
    {0x245,  0x00, ADC_PAGED,    "Fast detect control"},
    {0x247,  0x00, ADC_PAGED,    "FD upper threshold LSB"},
    {0x248,  0x00, ADC_PAGED,    "FD upper threshold MSB"},
    {0x249,  0x00, ADC_PAGED,    "FD lower threshold LSB"},
    {0x24A,  0x00, ADC_PAGED,    "FD lower threshold MSB"},
    {0x24B,  0x00, ADC_PAGED,    "FD dwell time LSB"},
    {0x24C,  0x00, ADC_PAGED,    "FD dwell time MSB"},
    {0x26F,  0x00, ADC_RW,       "Signal monitor sync"},
    {0x270,  0x00, ADC_PAGED,    "Signal monitor control"},
    {0x271,  0x00, ADC_PAGED,    "Signal monitor period 0"},
    {0x272,  0x00, ADC_PAGED,    "Signal monitor period 1"},
    {0x273,  0x00, ADC_PAGED,    "Signal monitor period 2"},
    {0x274,  0x00, ADC_PAGED,    "Signal monitor result control"},
    {0x275,  0x00, ADC_RO,       "Signal monitor result 0"},
    {0x276,  0x00, ADC_RO,       "Signal monitor result 1"},
    {0x277,  0x00, ADC_RO,       "Signal monitor result 2"},
    {0x278,  0x00, ADC_RO,       "Signal monitor period counter"},
    {0x279,  0x00, ADC_RW,       "Signal monitor SPORT over JESD204B"},
    {0x27A,  0x00, ADC_RW,       "SPORT over JESD204B input select"},
    {0x300,  0x00, ADC_RW,       "DDC sync control"},
    {0x310,  0x00, ADC_RW,       "DDC 0 control"},
    {0x311,  0x00, ADC_RW,       "DDC 0 input select"},
    {0x314,  0x00, ADC_RW,       "DDC 0 frequency LSB"},
    {0x315,  0x00, ADC_RW,       "DDC 0 frequency MSB"},
    {0x320,  0x00, ADC_RW,       "DDC 0 phase LSB"},
    {0x321,  0x00, ADC_RW,       "DDC 0 phase MSB"},
    {0x327,  0x00, ADC_RW,       "DDC 0 output test mode"},
    {0x330,  0x00, ADC_RW,       "DDC 1 control"},
    {0x331,  0x00, ADC_RW,       "DDC 1 input select"},
    {0x334,  0x00, ADC_RW,       "DDC 1 frequency LSB"},
    {0x335,  0x00, ADC_RW,       "DDC 1 frequency MSB"},
    {0x340,  0x00, ADC_RW,       "DDC 1 phase LSB"},
    {0x341,  0x00, ADC_RW,       "DDC 1 phase MSB"},
    {0x347,  0x00, ADC_RW,       "DDC 1 output test mode"},
    {0x550,  0x00, ADC_PAGED,    "ADC test modes"},
    {0x551,  0x00, ADC_RW,       "User pattern 1 LSB"},
    {0x552,  0x00, ADC_RW,       "User pattern 1 MSB"},
    {0x553,  0x00, ADC_RW,       "User pattern 2 LSB"},
    {0x554,  0x00, ADC_RW,       "User pattern 2 MSB"},
    {0x555,  0x00, ADC_RW,       "User pattern 3 LSB"},
    {0x556,  0x00, ADC_RW,       "User pattern 3 MSB"},
    {0x557,  0x00, ADC_RW,       "User pattern 4 LSB"},
    {0x558,  0x00, ADC_RW,       "User pattern 4 MSB"},
    {0x559,  0x00, ADC_RW,       "Output mode control 1"},
    {0x55A,  0x01, ADC_RW,       "Output mode control 2"},
    {0x561,  0x01, ADC_RW,       "Output mode"},                // two's complement
    {0x562,  0x00, ADC_RW,       "Output overrange clear"},
    {0x563,  0x00, ADC_RO,       "Output overrange status"},
    {0x564,  0x00, ADC_RW,       "Output channel select"},
    {0x56E,  0x10, ADC_RW,       "JESD204B lane rate control"}, // (?)
    {0x570,  0x88, ADC_RW,       "JESD204B quick configuration"},  // L 4, M 2, F 1
    {0x571,  0x14, ADC_RW,       "JESD204B link control 1"},
    {0x572,  0x00, ADC_RW,       "JESD204B link control 2"},
    {0x573,  0x00, ADC_RW,       "JESD204B link control 3"},
    {0x574,  0x00, ADC_RW,       "JESD204B link control 4"},
    {0x578,  0x00, ADC_RW,       "JESD204B LMFC offset"},
    {0x580,  0x00, ADC_RW,       "JESD204B DID"},
    {0x581,  0x00, ADC_RW,       "JESD204B BID"},
    {0x583,  0x00, ADC_RW,       "JESD204B lane 0 LID"},
    {0x584,  0x01, ADC_RW,       "JESD204B lane 1 LID"},
    {0x585,  0x02, ADC_RW,       "JESD204B lane 2 LID"},
    {0x586,  0x03, ADC_RW,       "JESD204B lane 3 LID"},
    {0x58B,  0x80, ADC_SCR_L,    "JESD204B scrambling, L - 1"},
    {0x58C,  0x00, ADC_DERIVED,  "JESD204B F - 1"},
    {0x58D,  0x1F, ADC_RW,       "JESD204B K - 1"},
    {0x58E,  0x00, ADC_DERIVED,  "JESD204B M - 1"},
    {0x58F,  0x0F, ADC_RW,       "JESD204B CS, N - 1"},         // (?)
    {0x590,  0x2F, ADC_RW,       "JESD204B subclass, N' - 1"},
    {0x591,  0x00, ADC_DERIVED,  "JESD204B JESDV, S - 1"},
    {0x592,  0x00, ADC_DERIVED,  "JESD204B HD, CF"},
    {0x5A0,  0x00, ADC_DERIVED,  "JESD204B lane 0 checksum"},
    {0x5A1,  0x00, ADC_DERIVED,  "JESD204B lane 1 checksum"},
    {0x5A2,  0x00, ADC_DERIVED,  "JESD204B lane 2 checksum"},
    {0x5A3,  0x00, ADC_DERIVED,  "JESD204B lane 3 checksum"},
    {0x5B0,  0xAA, ADC_RW,       "JESD204B lane power-down"},
    {0x5B2,  0x00, ADC_RW,       "SERDOUT0 lane assignment"},
    {0x5B3,  0x11, ADC_RW,       "SERDOUT1 lane assignment"},
    {0x5B5,  0x22, ADC_RW,       "SERDOUT2 lane assignment"},
    {0x5B6,  0x33, ADC_RW,       "SERDOUT3 lane assignment"},
    {0x5BF,  0x05, ADC_RW,       "Serializer drive"},           // (?)
    {0x5C1,  0x00, ADC_RW,       "De-emphasis enable"},
    {0x5C2,  0x00, ADC_RW,       "SERDOUT0 de-emphasis"},
    {0x5C3,  0x00, ADC_RW,       "SERDOUT1 de-emphasis"},
    {0x5C4,  0x00, ADC_RW,       "SERDOUT2 de-emphasis"},
    {0x5C5,  0x00, ADC_RW,       "SERDOUT3 de-emphasis"},
};

constexpr int ADC_ROWS = sizeof adc_rows / sizeof adc_rows[0];

struct adc_map {
    int16_t index[0x600];  // row of an address, -1 where no register is
};

constexpr adc_map build_adc_map()
{
    adc_map m{};
    for (int16_t &i : m.index)
        i = -1;
    for (int i = 0; i < ADC_ROWS; ++i)
        m.index[adc_rows[i].addr] = static_cast<int16_t>(i);
    return m;
}

constexpr adc_map adc_index = build_adc_map();

// Soft reset of 0x000: the chip takes about 5 ms to come back (?).
constexpr uint64_t SOFT_RESET_NS = 5'000'000;

const adc_row *row_of(uint32_t addr)
{
    if (addr >= 0x600 || adc_index.index[addr] < 0)
        return nullptr;
    return &adc_rows[adc_index.index[addr]];
}

bool resetting(const card_state &card, int adc, uint64_t now_ns)
{
    return now_ns < card.adc[adc].reset_until_ns;
}

// The JESD204B link parameters the quick configuration (0x570) sets:
// [7:6] log2 L, [5:3] log2 M, [2:0] log2 F; with N' from 0x590, S and HD
// follow (F = M S N' / 8 L). The ILAS checksum per lane is, in checksum mode
// 0 (0x573[7:6]), the sum of the link configuration octets 0 to 12, in mode 1
// the sum of the fields, in mode 2 zero (?).
void update_link(ad9234_state &a)
{
    uint8_t  q      = a.reg[0x570];
    uint32_t lanes  = 1u << ((q >> 6) & 3);
    uint32_t conv   = 1u << ((q >> 3) & 7);
    uint32_t octets = 1u << (q & 7);
    uint32_t np     = (a.reg[0x590] & 0x1F) + 1u;
    uint32_t s      = 8 * lanes * octets / (conv * np);
    if (s == 0)
        s = 1;
    uint32_t hd = octets * 8 < np ? 1 : 0;

    a.reg[0x58B] = static_cast<uint8_t>((a.reg[0x58B] & 0x80) | (lanes - 1));
    a.reg[0x58C] = static_cast<uint8_t>(octets - 1);
    a.reg[0x58E] = static_cast<uint8_t>(conv - 1);
    a.reg[0x591] = static_cast<uint8_t>(0x20 | ((s - 1) & 0x1F));  // JESDV 1: JESD204B
    a.reg[0x592] = static_cast<uint8_t>(hd << 7);                  // CF 0

    uint32_t scr = a.reg[0x58B] >> 7, l1 = lanes - 1, f1 = octets - 1;
    uint32_t k1 = a.reg[0x58D] & 0x1F, m1 = conv - 1;
    uint32_t cs = a.reg[0x58F] >> 6, n1 = a.reg[0x58F] & 0x1F;
    uint32_t sub = a.reg[0x590] >> 5, np1 = np - 1, jesdv = 1, s1 = s - 1;
    uint32_t did = a.reg[0x580], bid = a.reg[0x581] & 0x0F;
    for (uint32_t lane = 0; lane < 4; ++lane) {
        uint32_t lid = a.reg[0x583 + lane] & 0x1F;
        uint32_t sum = 0;
        switch (a.reg[0x573] >> 6) {
        case 1:
            sum = did + bid + lid + scr + l1 + f1 + k1 + m1 + cs + n1 + sub + np1 + jesdv + s1 + hd;
            break;
        case 2:
            sum = 0;
            break;
        default:
            sum = did + bid + lid + (scr << 7 | l1) + f1 + k1 + m1 + (cs << 6 | n1) +
                  (sub << 5 | np1) + (jesdv << 5 | s1) + (hd << 7);
            break;
        }
        a.reg[0x5A0 + lane] = static_cast<uint8_t>(sum);
    }
}

void adc_write(card_state &card, int adc, uint32_t addr, uint8_t value, uint64_t now_ns)
{
    const adc_row *r = row_of(addr);
    if (r == nullptr || resetting(card, adc, now_ns))
        return;
    ad9234_state &a = card.adc[adc];
    switch (r->kind) {
    case ADC_CFG_A:
        if ((value & 0x81) != 0) {
            // Soft reset (bit 7, mirrored in bit 0): every register to power-on.
            ad9234_power_on(card, adc, now_ns);
            a.reset_until_ns = now_ns + SOFT_RESET_NS;
            return;
        }
        // Bits 6:5 mirror in bits 1:2; either half sets the field. LSB first
        // is kept but not obeyed: the card's cores send MSB first.
        a.reg[addr] = static_cast<uint8_t>(((value & 0x42) != 0 ? 0x42 : 0) |
                                           ((value & 0x24) != 0 ? 0x24 : 0));
        break;
    case ADC_CFG_B:
        a.reg[addr] = value & static_cast<uint8_t>(~0x02);
        break;
    case ADC_INDEX:
        a.reg[addr] = value & 0x03;
        break;
    case ADC_PAGED:
        for (int ch = 0; ch < 2; ++ch)
            if ((a.reg[0x008] >> ch & 1) != 0)
                a.ch_reg[ch][addr] = value;
        if ((a.reg[0x008] & 3) != 0)
            a.reg[addr] = value;
        break;
    case ADC_SCR_L:
        a.reg[addr] = static_cast<uint8_t>((value & 0x80) | (a.reg[addr] & 0x1F));
        break;
    case ADC_RW:
        a.reg[addr] = value;
        break;
    case ADC_RO: case ADC_DERIVED: case ADC_CLKDET:
        return;
    }
    update_link(a);
}

}  // namespace

void ad9234_power_on(card_state &card, int adc, uint64_t)
{
    ad9234_state &a = card.adc[adc];
    a = ad9234_state{};
    for (const adc_row &r : adc_rows) {
        a.reg[r.addr] = r.por;
        if (r.kind == ADC_PAGED)
            a.ch_reg[0][r.addr] = a.ch_reg[1][r.addr] = r.por;
    }
    update_link(a);
}

uint8_t ad9234_reg(const card_state &card, int adc, int ch, uint32_t addr)
{
    const adc_row *r = row_of(addr);
    if (r == nullptr)
        return 0;
    if (r->kind == ADC_PAGED)
        return card.adc[adc].ch_reg[ch & 1][addr];
    return card.adc[adc].reg[addr];
}

bool ad9234_reg_paged(uint32_t addr)
{
    const adc_row *r = row_of(addr);
    return r != nullptr && r->kind == ADC_PAGED;
}

const char *ad9234_reg_name(uint32_t addr)
{
    const adc_row *r = row_of(addr);
    return r != nullptr ? r->name : nullptr;
}

uint8_t ad9234_read(card_state &card, int adc, uint32_t addr, uint64_t now_ns)
{
    const adc_row *r = row_of(addr);
    if (r == nullptr || resetting(card, adc, now_ns))
        return 0;
    const ad9234_state &a = card.adc[adc];
    switch (r->kind) {
    case ADC_CLKDET:
        return ad9234_clock_detected(card, adc, now_ns) ? 0x01 : 0x00;
    case ADC_PAGED:
        // With both channels selected the chip answers from channel A (?);
        // with none, from neither.
        if ((a.reg[0x008] & 1) != 0)
            return a.ch_reg[0][addr];
        if ((a.reg[0x008] & 2) != 0)
            return a.ch_reg[1][addr];
        return 0;
    default:
        return a.reg[addr];
    }
}

void ad9234_spi(card_state &card, int adc, uint64_t in, uint32_t n, uint64_t now_ns,
                spi_drive &out)
{
    out = spi_drive{0, 0};
    if (n < 16)
        return;
    uint32_t header = static_cast<uint32_t>(in >> (n - 16)) & 0xFFFF;
    bool     read   = (header & 0x8000) != 0;
    uint32_t addr   = header & 0x7FFF;
    // Data bytes follow the instruction; each complete byte goes to the next
    // address down (up with address ascension), one byte only in single
    // instruction mode.
    uint32_t bytes  = (n - 16) / 8;
    if ((card.adc[adc].reg[0x001] & 0x80) != 0 && bytes > 1)
        bytes = 1;
    for (uint32_t b = 0; b < bytes; ++b) {
        bool     ascend = (card.adc[adc].reg[0x000] & 0x20) != 0;
        uint32_t at     = (ascend ? addr + b : addr - b) & 0x7FFF;
        uint32_t shift  = n - 24 - 8 * b;  // the byte's last clock in the frame numbering
        if (read) {
            // While the soft reset settles the chip answers zeros.
            uint8_t value = ad9234_read(card, adc, at, now_ns);
            out.mask |= 0xFFULL << shift;
            out.bits |= static_cast<uint64_t>(value) << shift;
        } else {
            adc_write(card, adc, at, static_cast<uint8_t>(in >> shift), now_ns);
        }
    }
}
