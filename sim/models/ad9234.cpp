// The AD9234 ADCs: register files with the chip's power-on values, channel
// paging, the soft reset and its settling, the JESD204B parameters the chip
// derives from its quick configuration, the SPI frame it decodes and the
// fields it is programmed to.

#include "models/ad9234.h"

#include "chips/ad9234_map.h"

namespace {

using namespace ad9234;

// Soft reset of 0x000: the chip takes about 5 ms to come back (?).
constexpr uint64_t SOFT_RESET_NS = 5'000'000;

const reg_row *row_of(uint32_t addr) { return adc_map.find(addr); }

// A field's value in a register file.
uint32_t field(const uint8_t (&reg)[0x600], const reg_field &f) { return f.of(reg[f.addr]); }
// A register file's register set to a field's value.
void set_field(uint8_t (&reg)[0x600], const reg_field &f, uint32_t value)
{
    reg[f.addr] = static_cast<uint8_t>(f.put(reg[f.addr], value));
}

bool resetting(const ad9234_state &a, uint64_t now_ns) { return now_ns < a.reset_until_ns; }

// The JESD204B link parameters the quick configuration (0x570) sets:
// log2 of L, M and F; with N' from 0x590, S and HD follow
// (F = M S N' / 8 L). The ILAS checksum per lane is, in checksum mode 0, the
// sum of the link configuration octets 0 to 12, in mode 1 the sum of the
// fields, in mode 2 zero (?).
void update_link(ad9234_state &a)
{
    uint32_t lanes  = 1u << field(a.reg, QUICK_LOG2_L);
    uint32_t conv   = 1u << field(a.reg, QUICK_LOG2_M);
    uint32_t octets = 1u << field(a.reg, QUICK_LOG2_F);
    uint32_t np     = field(a.reg, NP_MINUS_1) + 1u;
    uint32_t s      = 8 * lanes * octets / (conv * np);
    if (s == 0)
        s = 1;
    uint32_t hd = octets * 8 < np ? 1 : 0;

    set_field(a.reg, L_MINUS_1, lanes - 1);
    set_field(a.reg, F_MINUS_1, octets - 1);
    set_field(a.reg, M_MINUS_1, conv - 1);
    set_field(a.reg, JESDV, 1);  // JESD204B
    set_field(a.reg, S_MINUS_1, s - 1);
    set_field(a.reg, HD, hd);
    set_field(a.reg, CF, 0);
    for (uint32_t lane = 0; lane < 4; ++lane) {
        ila_params p    = ad9234_ila(a, lane);
        uint32_t   mode = field(a.reg, CHECKSUM_MODE);
        set_field(a.reg, CHECKSUM[lane], mode == 1 ? ila_sum_fields(p) : mode == 2 ? 0 : ila_sum_octets(p));
    }
}

void adc_write(ad9234_state &a, uint32_t addr, uint8_t value, uint64_t now_ns)
{
    const reg_row *r = row_of(addr);
    if (r == nullptr || resetting(a, now_ns))
        return;
    switch (r->kind) {
    case ADC_CFG_A: {
        if (SOFT_RESET.set(value) || SOFT_RESET_MIRROR.set(value)) {
            // Soft reset: every register to power-on.
            ad9234_power_on(a);
            a.reset_until_ns = now_ns + SOFT_RESET_NS;
            return;
        }
        // The upper nibble mirrors in the lower; either half sets the
        // field. LSB first is kept but not obeyed: the card's cores send MSB
        // first.
        uint32_t lsb_first = LSB_FIRST.set(value) || LSB_FIRST_MIRROR.set(value) ? 1 : 0;
        uint32_t ascend    = ASCEND.set(value) || ASCEND_MIRROR.set(value) ? 1 : 0;
        a.reg[addr] = 0;
        set_field(a.reg, LSB_FIRST, lsb_first);
        set_field(a.reg, LSB_FIRST_MIRROR, lsb_first);
        set_field(a.reg, ASCEND, ascend);
        set_field(a.reg, ASCEND_MIRROR, ascend);
        break;
    }
    case ADC_CFG_B:
        a.reg[addr] = static_cast<uint8_t>(DATAPATH_RESET.put(value, 0));
        break;
    case ADC_INDEX:
        a.reg[addr] = static_cast<uint8_t>(value & (INDEX_A.mask() | INDEX_B.mask()));
        break;
    case ADC_PAGED:
        for (int ch = 0; ch < 2; ++ch)
            if (field(a.reg, *INDEX_OF[ch]) != 0)
                a.ch_reg[ch][addr] = value;
        if (field(a.reg, INDEX_A) != 0 || field(a.reg, INDEX_B) != 0)
            a.reg[addr] = value;
        break;
    case ADC_SCR_L:
        set_field(a.reg, SCRAMBLING, SCRAMBLING.of(value));  // L - 1 stays derived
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

uint32_t ad9234_field(const ad9234_state &a, int ch, const reg_field &f)
{
    return f.of(ad9234_reg(a, ch, f.addr));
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
        return static_cast<uint8_t>(CLOCK_DETECTED.put(0, clock_detected ? 1 : 0));
    case ADC_PAGED:
        // With both channels selected the chip answers from channel A (?);
        // with none, from neither.
        if (field(a.reg, INDEX_A) != 0)
            return a.ch_reg[0][addr];
        if (field(a.reg, INDEX_B) != 0)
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
    if (field(a.reg, SINGLE_INSTR) != 0 && bytes > 1)
        bytes = 1;
    for (uint32_t b = 0; b < bytes; ++b) {
        bool     ascend = field(a.reg, ASCEND) != 0;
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
    const uint8_t (&r)[0x600] = a.reg;
    ila_params p{};
    p.did      = field(r, DID);
    p.bid      = field(r, BID);
    p.lid      = field(r, LID[lane & 3]);
    p.scr      = field(r, SCRAMBLING);
    p.l1       = field(r, L_MINUS_1);
    p.f1       = field(r, F_MINUS_1);
    p.k1       = field(r, K_MINUS_1);
    p.m1       = field(r, M_MINUS_1);
    p.cs       = field(r, CS);
    p.n1       = field(r, N_MINUS_1);
    p.subclass = field(r, SUBCLASS);
    p.np1      = field(r, NP_MINUS_1);
    p.jesdv    = field(r, JESDV);
    p.s1       = field(r, S_MINUS_1);
    p.hd       = field(r, HD);
    p.cf       = field(r, CF);
    return p;
}

ad9234_fields ad9234_fields_of(const ad9234_state &a)
{
    const reg_span ch[2] = {span_of(a.ch_reg[0]), span_of(a.ch_reg[1])};
    return ad9234_fields_of(span_of(a.reg), ch);
}
