// The AD9234 ADCs: register files with the chip's power-on values, channel
// paging, the soft reset and its settling, the JESD204B parameters the chip
// derives from its quick configuration, the SPI frame it decodes and the
// fields it is programmed to.

#include "chips/ad9234.h"

#include "chips/reg_row.h"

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

// From the AD9234 datasheet's register map; (?) marks a power-on value taken
// from the AD9680 sibling or a plausible guess. Derived rows show 0 here:
// their value is computed.
constexpr reg_row adc_rows[] = {
    // addr kind         por   mask  name
    {0x000, ADC_CFG_A,   0x00, 0xFF, "SPI config A: soft reset, LSB first, ascension"},
    {0x001, ADC_CFG_B,   0x00, 0xFF, "SPI config B: single instruction, datapath reset"},
    {0x002, ADC_PAGED,   0x00, 0xFF, "Chip power modes"},
    {0x003, ADC_RO,      0x03, 0xFF, "Chip type"},
    {0x004, ADC_RO,      0xCE, 0xFF, "Chip ID low"},
    {0x005, ADC_RO,      0x00, 0xFF, "Chip ID high"},
    {0x006, ADC_RO,      0xA0, 0xFF, "Chip grade (1 GSPS)"},
    {0x008, ADC_INDEX,   0x03, 0xFF, "Device index"},
    {0x00A, ADC_RW,      0x00, 0xFF, "Scratch pad"},
    {0x00B, ADC_RO,      0x01, 0xFF, "SPI revision"},
    {0x00C, ADC_RO,      0x56, 0xFF, "Vendor ID low"},
    {0x00D, ADC_RO,      0x04, 0xFF, "Vendor ID high"},
    {0x015, ADC_PAGED,   0x00, 0xFF, "Analog input"},
    {0x016, ADC_PAGED,   0x0C, 0xFF, "Input termination"},         // (?)
    {0x018, ADC_PAGED,   0x40, 0xFF, "Input buffer current"},      // (?)
    {0x024, ADC_RW,      0x00, 0xFF, "V_1P0 control"},
    {0x028, ADC_RW,      0x00, 0xFF, "Temperature diode"},
    {0x03F, ADC_RW,      0x00, 0xFF, "PDWN/STBY pin control"},
    {0x040, ADC_RW,      0x3F, 0xFF, "PDWN function, FD_B, FD_A"},
    {0x10B, ADC_RW,      0x00, 0xFF, "Clock divider"},
    {0x10C, ADC_RW,      0x00, 0xFF, "Clock divider phase"},
    {0x10D, ADC_RW,      0x00, 0xFF, "Clock divider SYSREF control"},
    {0x117, ADC_RW,      0x00, 0xFF, "Clock delay control"},
    {0x118, ADC_RW,      0x00, 0xFF, "Clock fine delay"},
    {0x11C, ADC_CLKDET,  0x00, 0xFF, "Clock detection"},
    {0x120, ADC_RW,      0x00, 0xFF, "SYSREF control 1"},
    {0x121, ADC_RW,      0x00, 0xFF, "SYSREF control 2"},
    {0x123, ADC_RW,      0x00, 0xFF, "SYSREF timestamp delay"},
    {0x128, ADC_RO,      0x00, 0xFF, "SYSREF status 1"},
    {0x129, ADC_RO,      0x00, 0xFF, "SYSREF status 2"},
    {0x12A, ADC_RO,      0x00, 0xFF, "SYSREF status 3"},
    {0x1FF, ADC_RW,      0x00, 0xFF, "Chip sync mode"},
    {0x200, ADC_RW,      0x00, 0xFF, "Chip application mode"},
    {0x201, ADC_RW,      0x00, 0xFF, "Chip decimation ratio"},
    {0x228, ADC_PAGED,   0x00, 0xFF, "Customer offset"},
    {0x245, ADC_PAGED,   0x00, 0xFF, "Fast detect control"},
    {0x247, ADC_PAGED,   0x00, 0xFF, "FD upper threshold LSB"},
    {0x248, ADC_PAGED,   0x00, 0xFF, "FD upper threshold MSB"},
    {0x249, ADC_PAGED,   0x00, 0xFF, "FD lower threshold LSB"},
    {0x24A, ADC_PAGED,   0x00, 0xFF, "FD lower threshold MSB"},
    {0x24B, ADC_PAGED,   0x00, 0xFF, "FD dwell time LSB"},
    {0x24C, ADC_PAGED,   0x00, 0xFF, "FD dwell time MSB"},
    {0x26F, ADC_RW,      0x00, 0xFF, "Signal monitor sync"},
    {0x270, ADC_PAGED,   0x00, 0xFF, "Signal monitor control"},
    {0x271, ADC_PAGED,   0x00, 0xFF, "Signal monitor period 0"},
    {0x272, ADC_PAGED,   0x00, 0xFF, "Signal monitor period 1"},
    {0x273, ADC_PAGED,   0x00, 0xFF, "Signal monitor period 2"},
    {0x274, ADC_PAGED,   0x00, 0xFF, "Signal monitor result control"},
    {0x275, ADC_RO,      0x00, 0xFF, "Signal monitor result 0"},
    {0x276, ADC_RO,      0x00, 0xFF, "Signal monitor result 1"},
    {0x277, ADC_RO,      0x00, 0xFF, "Signal monitor result 2"},
    {0x278, ADC_RO,      0x00, 0xFF, "Signal monitor period counter"},
    {0x279, ADC_RW,      0x00, 0xFF, "Signal monitor SPORT over JESD204B"},
    {0x27A, ADC_RW,      0x00, 0xFF, "SPORT over JESD204B input select"},
    {0x300, ADC_RW,      0x00, 0xFF, "DDC sync control"},
    {0x310, ADC_RW,      0x00, 0xFF, "DDC 0 control"},
    {0x311, ADC_RW,      0x00, 0xFF, "DDC 0 input select"},
    {0x314, ADC_RW,      0x00, 0xFF, "DDC 0 frequency LSB"},
    {0x315, ADC_RW,      0x00, 0xFF, "DDC 0 frequency MSB"},
    {0x320, ADC_RW,      0x00, 0xFF, "DDC 0 phase LSB"},
    {0x321, ADC_RW,      0x00, 0xFF, "DDC 0 phase MSB"},
    {0x327, ADC_RW,      0x00, 0xFF, "DDC 0 output test mode"},
    {0x330, ADC_RW,      0x00, 0xFF, "DDC 1 control"},
    {0x331, ADC_RW,      0x00, 0xFF, "DDC 1 input select"},
    {0x334, ADC_RW,      0x00, 0xFF, "DDC 1 frequency LSB"},
    {0x335, ADC_RW,      0x00, 0xFF, "DDC 1 frequency MSB"},
    {0x340, ADC_RW,      0x00, 0xFF, "DDC 1 phase LSB"},
    {0x341, ADC_RW,      0x00, 0xFF, "DDC 1 phase MSB"},
    {0x347, ADC_RW,      0x00, 0xFF, "DDC 1 output test mode"},
    {0x550, ADC_PAGED,   0x00, 0xFF, "ADC test modes"},
    {0x551, ADC_RW,      0x00, 0xFF, "User pattern 1 LSB"},
    {0x552, ADC_RW,      0x00, 0xFF, "User pattern 1 MSB"},
    {0x553, ADC_RW,      0x00, 0xFF, "User pattern 2 LSB"},
    {0x554, ADC_RW,      0x00, 0xFF, "User pattern 2 MSB"},
    {0x555, ADC_RW,      0x00, 0xFF, "User pattern 3 LSB"},
    {0x556, ADC_RW,      0x00, 0xFF, "User pattern 3 MSB"},
    {0x557, ADC_RW,      0x00, 0xFF, "User pattern 4 LSB"},
    {0x558, ADC_RW,      0x00, 0xFF, "User pattern 4 MSB"},
    {0x559, ADC_RW,      0x00, 0xFF, "Output mode control 1"},
    {0x55A, ADC_RW,      0x01, 0xFF, "Output mode control 2"},
    {0x561, ADC_RW,      0x01, 0xFF, "Output mode"},                // two's complement
    {0x562, ADC_RW,      0x00, 0xFF, "Output overrange clear"},
    {0x563, ADC_RO,      0x00, 0xFF, "Output overrange status"},
    {0x564, ADC_RW,      0x00, 0xFF, "Output channel select"},
    {0x56E, ADC_RW,      0x10, 0xFF, "JESD204B lane rate control"}, // (?)
    {0x570, ADC_RW,      0x88, 0xFF, "JESD204B quick configuration"},  // L 4, M 2, F 1
    {0x571, ADC_RW,      0x14, 0xFF, "JESD204B link control 1"},
    {0x572, ADC_RW,      0x00, 0xFF, "JESD204B link control 2"},
    {0x573, ADC_RW,      0x00, 0xFF, "JESD204B link control 3"},
    {0x574, ADC_RW,      0x00, 0xFF, "JESD204B link control 4"},
    {0x578, ADC_RW,      0x00, 0xFF, "JESD204B LMFC offset"},
    {0x580, ADC_RW,      0x00, 0xFF, "JESD204B DID"},
    {0x581, ADC_RW,      0x00, 0xFF, "JESD204B BID"},
    {0x583, ADC_RW,      0x00, 0xFF, "JESD204B lane 0 LID"},
    {0x584, ADC_RW,      0x01, 0xFF, "JESD204B lane 1 LID"},
    {0x585, ADC_RW,      0x02, 0xFF, "JESD204B lane 2 LID"},
    {0x586, ADC_RW,      0x03, 0xFF, "JESD204B lane 3 LID"},
    {0x58B, ADC_SCR_L,   0x80, 0xFF, "JESD204B scrambling, L - 1"},
    {0x58C, ADC_DERIVED, 0x00, 0xFF, "JESD204B F - 1"},
    {0x58D, ADC_RW,      0x1F, 0xFF, "JESD204B K - 1"},
    {0x58E, ADC_DERIVED, 0x00, 0xFF, "JESD204B M - 1"},
    {0x58F, ADC_RW,      0x0F, 0xFF, "JESD204B CS, N - 1"},         // (?)
    {0x590, ADC_RW,      0x2F, 0xFF, "JESD204B subclass, N' - 1"},
    {0x591, ADC_DERIVED, 0x00, 0xFF, "JESD204B JESDV, S - 1"},
    {0x592, ADC_DERIVED, 0x00, 0xFF, "JESD204B HD, CF"},
    {0x5A0, ADC_DERIVED, 0x00, 0xFF, "JESD204B lane 0 checksum"},
    {0x5A1, ADC_DERIVED, 0x00, 0xFF, "JESD204B lane 1 checksum"},
    {0x5A2, ADC_DERIVED, 0x00, 0xFF, "JESD204B lane 2 checksum"},
    {0x5A3, ADC_DERIVED, 0x00, 0xFF, "JESD204B lane 3 checksum"},
    {0x5B0, ADC_RW,      0xAA, 0xFF, "JESD204B lane power-down"},
    {0x5B2, ADC_RW,      0x00, 0xFF, "SERDOUT0 lane assignment"},
    {0x5B3, ADC_RW,      0x11, 0xFF, "SERDOUT1 lane assignment"},
    {0x5B5, ADC_RW,      0x22, 0xFF, "SERDOUT2 lane assignment"},
    {0x5B6, ADC_RW,      0x33, 0xFF, "SERDOUT3 lane assignment"},
    {0x5BF, ADC_RW,      0x05, 0xFF, "Serializer drive"},           // (?)
    {0x5C1, ADC_RW,      0x00, 0xFF, "De-emphasis enable"},
    {0x5C2, ADC_RW,      0x00, 0xFF, "SERDOUT0 de-emphasis"},
    {0x5C3, ADC_RW,      0x00, 0xFF, "SERDOUT1 de-emphasis"},
    {0x5C4, ADC_RW,      0x00, 0xFF, "SERDOUT2 de-emphasis"},
    {0x5C5, ADC_RW,      0x00, 0xFF, "SERDOUT3 de-emphasis"},
};

constexpr auto adc_map = make_reg_map<0x600, 1>(adc_rows);

// Soft reset of 0x000: the chip takes about 5 ms to come back (?).
constexpr uint64_t SOFT_RESET_NS = 5'000'000;

const reg_row *row_of(uint32_t addr) { return adc_map.find(addr); }

bool resetting(const ad9234_state &a, uint64_t now_ns) { return now_ns < a.reset_until_ns; }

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
    for (uint32_t lane = 0; lane < 4; ++lane) {
        ila_params p = ad9234_ila(a, lane);
        uint32_t   mode = a.reg[0x573] >> 6;
        a.reg[0x5A0 + lane] = static_cast<uint8_t>(mode == 1 ? ila_sum_fields(p) : mode == 2 ? 0 : ila_sum_octets(p));
    }
}

void adc_write(ad9234_state &a, uint32_t addr, uint8_t value, uint64_t now_ns)
{
    const reg_row *r = row_of(addr);
    if (r == nullptr || resetting(a, now_ns))
        return;
    switch (r->kind) {
    case ADC_CFG_A:
        if ((value & 0x81) != 0) {
            // Soft reset (bit 7, mirrored in bit 0): every register to power-on.
            ad9234_power_on(a);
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
    default:
        return;  // read-only, derived, clock detection
    }
    update_link(a);
}

}  // namespace

void ad9234_power_on(ad9234_state &a)
{
    a = ad9234_state{};
    adc_map.power_on(a.reg);
    for (const reg_row &r : adc_map.rows)
        if (r.kind == ADC_PAGED)
            a.ch_reg[0][r.addr] = a.ch_reg[1][r.addr] = static_cast<uint8_t>(r.por);
    update_link(a);
}

uint8_t ad9234_reg(const ad9234_state &a, int ch, uint32_t addr)
{
    const reg_row *r = row_of(addr);
    if (r == nullptr)
        return 0;
    if (r->kind == ADC_PAGED)
        return a.ch_reg[ch & 1][addr];
    return a.reg[addr];
}

uint32_t ad9234_readback_bits(uint32_t addr)
{
    const reg_row *r = row_of(addr);
    if (r == nullptr)
        return 0;
    switch (r->kind) {
    case ADC_RW:
    case ADC_PAGED: return r->mask;
    case ADC_CFG_A: return 0x66;  // LSB first and ascension, mirrored; the soft reset clears itself
    case ADC_CFG_B: return r->mask & ~0x02u;  // the datapath soft reset clears itself
    case ADC_INDEX: return 0x03;
    case ADC_SCR_L: return 0x80;  // L - 1 is derived
    default: return 0;
    }
}

bool ad9234_reg_paged(uint32_t addr)
{
    const reg_row *r = row_of(addr);
    return r != nullptr && r->kind == ADC_PAGED;
}

const char *ad9234_reg_name(uint32_t addr)
{
    const reg_row *r = row_of(addr);
    return r != nullptr ? r->name : nullptr;
}

uint8_t ad9234_read(const ad9234_state &a, bool clock_detected, uint32_t addr, uint64_t now_ns)
{
    const reg_row *r = row_of(addr);
    if (r == nullptr || resetting(a, now_ns))
        return 0;
    switch (r->kind) {
    case ADC_CLKDET:
        return clock_detected ? 0x01 : 0x00;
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

void ad9234_spi(ad9234_state &a, bool clock_detected, uint64_t in, uint32_t n, uint64_t now_ns, spi_drive &out)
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
    uint32_t bytes = (n - 16) / 8;
    if ((a.reg[0x001] & 0x80) != 0 && bytes > 1)
        bytes = 1;
    for (uint32_t b = 0; b < bytes; ++b) {
        bool     ascend = (a.reg[0x000] & 0x20) != 0;
        uint32_t at     = (ascend ? addr + b : addr - b) & 0x7FFF;
        uint32_t shift  = n - 24 - 8 * b;  // the byte's last clock in the frame numbering
        if (read) {
            // While the soft reset settles the chip answers zeros.
            uint8_t value = ad9234_read(a, clock_detected, at, now_ns);
            out.mask |= 0xFFULL << shift;
            out.bits |= static_cast<uint64_t>(value) << shift;
        } else {
            adc_write(a, at, static_cast<uint8_t>(in >> shift), now_ns);
        }
    }
}

ila_params ad9234_ila(const ad9234_state &a, uint32_t lane)
{
    const uint8_t *r = a.reg;
    ila_params p{};
    p.did      = r[0x580];
    p.bid      = r[0x581] & 0x0F;
    p.lid      = r[0x583 + (lane & 3)] & 0x1F;
    p.scr      = r[0x58B] >> 7;
    p.l1       = r[0x58B] & 0x1F;
    p.f1       = r[0x58C];
    p.k1       = r[0x58D] & 0x1F;
    p.m1       = r[0x58E];
    p.cs       = r[0x58F] >> 6;
    p.n1       = r[0x58F] & 0x1F;
    p.subclass = r[0x590] >> 5;
    p.np1      = r[0x590] & 0x1F;
    p.jesdv    = r[0x591] >> 5;
    p.s1       = r[0x591] & 0x1F;
    p.hd       = r[0x592] >> 7;
    p.cf       = r[0x592] & 0x1F;
    return p;
}

ad9234_fields ad9234_fields_of(const uint8_t (&reg)[0x600], const uint8_t (&ch_reg)[2][0x600])
{
    ad9234_fields f{};
    uint8_t q    = reg[0x570];
    f.clk_div    = reg[0x10B] & 7;
    f.lanes      = 1u << ((q >> 6) & 3);
    f.converters = 1u << ((q >> 3) & 7);
    f.octets     = 1u << (q & 7);
    f.k          = (reg[0x58D] & 0x1Fu) + 1;
    f.n          = (reg[0x58F] & 0x1Fu) + 1;
    f.np         = (reg[0x590] & 0x1Fu) + 1;
    f.subclass   = reg[0x590] >> 5;
    f.scrambling = (reg[0x58B] & 0x80) != 0;
    for (int ch = 0; ch < 2; ++ch)
        f.chan_mode[ch] = ch_reg[ch][0x002] & 3;
    f.pdwn_pin_enabled = (reg[0x03F] & 0x80) == 0 && ((reg[0x040] >> 6) & 3) <= 1;
    f.link_pd     = (reg[0x571] & 1) != 0;
    f.ilas_mode   = (reg[0x571] >> 2) & 3;
    f.slow_lanes  = (reg[0x56E] & 0x10) != 0;
    f.sysref_mode = (reg[0x120] >> 1) & 3;
    f.stby_k      = (reg[0x571] & 0x80) != 0;
    static constexpr uint32_t serdout[4] = {0x5B2, 0x5B3, 0x5B5, 0x5B6};
    for (int n = 0; n < 4; ++n) {
        f.lane_assign[n] = reg[serdout[n]] & 7;
        f.lane_pd |= ((reg[0x5B0] >> (2 * n)) & 1u) << n;
    }
    f.sync_ctl         = reg[0x572] >> 6;
    f.sync_active_high = (reg[0x572] & 0x20) != 0;
    f.sync_cmos        = (reg[0x572] & 0x10) != 0;
    f.bit_invert       = (reg[0x572] & 0x04) != 0;
    return f;
}
