// The HMC835 pair: register files with the chip's power-on values, the soft
// reset, the open-mode read, the shared serial port and the fields each chip
// is programmed to.

#include "chips/hmc835.h"

#include "chips/reg_row.h"

namespace {

constexpr uint32_t LD_TRAIN        = 1u << 20;  // reg 0x07: lock-detect timer training
constexpr uint32_t REG0_SOFT_RESET = 1u << 5;

enum hmc_kind : uint8_t {
    HMC_RW,
    HMC_RO,    // status: writes are ignored
    HMC_ID,    // register 0: reads the chip ID; written, it selects the read and resets
    HMC_LOCK,  // register 0x12: bit 1 is the lock detect
};

// From the HMC835 datasheet's register map; (?) marks a power-on value the
// datasheet facts at hand leave open (taken from the HMC830 sibling or a
// plausible guess).
constexpr reg_row hmc_rows[] = {
    // reg kind       por       mask      name
    {0x00, HMC_ID,   0xC7701A, 0xFFFFFF, "ID / read address, soft reset"},
    {0x01, HMC_RW,   0x000002, 0xFFFFFF, "Chip enable (RST)"},           // CE from SPI (?)
    {0x02, HMC_RW,   0x000001, 0xFFFFFF, "REFDIV"},
    {0x03, HMC_RW,   0x000019, 0xFFFFFF, "Frequency integer"},
    {0x04, HMC_RW,   0x000000, 0xFFFFFF, "Frequency fractional"},
    {0x05, HMC_RW,   0x000000, 0xFFFFFF, "VCO SPI"},                     // (?)
    {0x06, HMC_RW,   0x030F0A, 0xFFFFFF, "Delta-sigma modulator"},       // (?)
    {0x07, HMC_RW,   0x00014D, 0xFFFFFF, "Lock detect"},                 // (?)
    {0x08, HMC_RW,   0xC1BEFF, 0xFFFFFF, "Analog EN"},                   // (?)
    {0x09, HMC_RW,   0x547264, 0xFFFFFF, "Charge pump"},                 // (?)
    {0x0A, HMC_RW,   0x002046, 0xFFFFFF, "VCO autocal"},                 // (?)
    {0x0B, HMC_RW,   0x07C021, 0xFFFFFF, "PD"},                          // (?)
    {0x0C, HMC_RW,   0x000000, 0xFFFFFF, "Exact frequency"},
    {0x0D, HMC_RW,   0x000000, 0xFFFFFF, "GPO SPI RDIV"},
    {0x0E, HMC_RW,   0x000000, 0xFFFFFF, "Reserved"},
    {0x0F, HMC_RW,   0x000001, 0xFFFFFF, "GPO select"},                  // lock detect on LD_SDO
    {0x10, HMC_RO,   0x000080, 0xFFFFFF, "VCO tune"},                    // (?)
    {0x11, HMC_RO,   0x07FFFF, 0xFFFFFF, "SAR"},                         // (?)
    {0x12, HMC_LOCK, 0x000000, 0xFFFFFF, "GPO2 / lock detect"},
    {0x13, HMC_RO,   0x001259, 0xFFFFFF, "BIST"},
    {0x14, HMC_RW,   0x000220, 0xFFFFFF, "Auxiliary SPI"},               // (?)
    {0x15, HMC_RW,   0x0F48A0, 0xFFFFFF, "Manual VCO config"},           // (?)
    {0x16, HMC_RW,   0x0006C1, 0xFFFFFF, "Gain divider"},                // (?)
    {0x17, HMC_RW,   0x0001AB, 0xFFFFFF, "Modes"},                       // (?)
    {0x18, HMC_RW,   0x0054C1, 0xFFFFFF, "Bias"},                        // (?)
    {0x19, HMC_RW,   0x000AAA, 0xFFFFFF, "Cals"},                        // (?)
    {0x1A, HMC_RW,   0xB29D0B, 0xFFFFFF, "Seed"},                        // (?)
};

constexpr auto hmc_map = make_reg_map<0x20, 1>(hmc_rows);

const reg_row *row_of(uint32_t reg) { return hmc_map.find(reg); }

void hmc_write(hmc835_state &h, uint32_t reg, uint32_t data)
{
    const reg_row *r = row_of(reg);
    if (r == nullptr)
        return;  // 0x1B-0x1F: reserved, nothing latches
    switch (r->kind) {
    case HMC_ID:
        if ((data & REG0_SOFT_RESET) != 0)
            hmc835_power_on(h);
        else
            h.read_addr = data & 0x1F;
        break;
    case HMC_RW:
        if (reg == 0x03 || reg == 0x04)
            ++h.cal_writes;  // a new frequency: the VCO autocal runs
        if (reg == 0x07 && (h.reg[reg] & LD_TRAIN) != 0 && (data & LD_TRAIN) == 0)
            ++h.ld_trains;   // lock-detect timer training restarts
        h.reg[reg] = data & r->mask;
        break;
    default:
        break;  // status
    }
}

// What one chip shifts out on LD_SDO during a frame: the register selected
// by the last write of register 0, its 24 bits starting one clock after the
// first (the chip changes SDO on the edge the core samples on, so each bit
// arrives one clock late); the pin is low elsewhere (?).
// Reg 0x0F can keep the pin off the data: without its high-side driver it
// reads low, and with the automatic switch to SDO prevented it carries the
// GPO signal (lock detect) all frame long (?).
uint64_t hmc_sdo(const hmc835_state &h, bool locked, uint32_t n)
{
    hmc835_fields f = hmc835_fields_of(h.reg);
    if (f.sdo_no_pfet)
        return 0;
    if (f.sdo_no_automux)
        return hmc835_ld_pin(f, locked) ? (n >= 64 ? ~0ULL : (1ULL << n) - 1) : 0;
    uint32_t value = hmc835_read(h, locked, h.read_addr);
    uint64_t bits  = 0;
    for (uint32_t clk = 1; clk <= 24 && clk < n; ++clk)
        if (((value >> (24 - clk)) & 1) != 0)
            bits |= 1ULL << (n - 1 - clk);
    return bits;
}

}  // namespace

void hmc835_power_on(hmc835_state &h)
{
    h = hmc835_state{};
    hmc_map.power_on(h.reg);
}

uint32_t hmc835_read(const hmc835_state &h, bool locked, uint32_t reg)
{
    const reg_row *r = row_of(reg);
    if (r == nullptr)
        return 0;
    if (r->kind == HMC_LOCK)
        return locked ? 0x000002 : 0x000000;
    return h.reg[reg];
}

const char *hmc835_reg_name(uint32_t reg)
{
    const reg_row *r = row_of(reg);
    return r != nullptr ? r->name : nullptr;
}

void hmc835_spi(hmc835_state (&pair)[2], bool locked, uint64_t in, uint32_t n, spi_drive &out)
{
    // Both LD_SDO outputs drive the one line all frame long; identical chips
    // agree, and where they would not, the low one wins (?).
    out.mask = n >= 64 ? ~0ULL : (1ULL << n) - 1;
    out.bits = hmc_sdo(pair[0], locked, n) & hmc_sdo(pair[1], locked, n);
    // The shift register latches its last 32 bits on SEN rising; a shorter
    // frame latches nothing (?).
    if (n < 32)
        return;
    uint32_t frame = static_cast<uint32_t>(in);
    if ((frame & 0x7) != 0)
        return;  // another chip address: not ours
    for (hmc835_state &h : pair)
        hmc_write(h, (frame >> 3) & 0x1F, frame >> 8);
}

// Lock-detect window counts of reg 0x07 [2:0], in PFD cycles (HMC830 family (?)).
constexpr uint32_t ld_window_cycles[8] = {5, 32, 96, 256, 512, 2048, 8192, 65535};

// Reg 0x08 enables the loop cannot run without: [0] bias, [1] charge pump,
// [2] phase detector, [3] reference buffer, [4] VCO buffer, [9] prescaler
// clock, [10] VCO buffer and prescaler bias (?).
constexpr uint32_t ANALOG_LOOP_ENABLES = 0x0000061F;

uint32_t hmc835_readback_bits(uint32_t reg)
{
    const reg_row *r = row_of(reg);
    return r != nullptr && r->kind == HMC_RW ? r->mask : 0u;
}

hmc835_fields hmc835_fields_of(const le32 (&reg)[0x20])
{
    hmc835_fields f{};
    f.cp_dn       = reg[0x09] & 0x7F;          // [6:0] down current, [13:7] up current
    f.cp_up       = (reg[0x09] >> 7) & 0x7F;
    f.analog_on   = (reg[0x08] & ANALOG_LOOP_ENABLES) == ANALOG_LOOP_ENABLES;
    uint32_t pd   = reg[0x0B];  // [3] short inputs (?) [4] invert (?) [5] up [6] down [8]/[9] force up/down (?)
    f.pd_shorted  = (pd & 0x08) != 0;
    f.pd_inverted = (pd & 0x10) != 0;
    f.pd_up       = (pd & 0x20) != 0;
    f.pd_dn       = (pd & 0x40) != 0;
    f.pd_forced   = (pd & 0x300) != 0;
    f.gpo_sel     = reg[0x0F] & 0x1F;
    f.gpo_test    = (reg[0x0F] & 0x20) != 0;
    f.sdo_no_automux = (reg[0x0F] & 0x40) != 0;
    f.sdo_no_pfet    = (reg[0x0F] & 0x100) != 0;
    f.ld_cycles   = ld_window_cycles[reg[0x07] & 7];
    // reg 0x01 [1] chip enable by SPI [0] ... taken from SPI
    f.spi_enabled = (reg[0x01] & 1) == 0 || (reg[0x01] & 2) != 0;
    f.refdiv      = reg[0x02] & 0x3FFF;
    f.n_int       = reg[0x03] & 0x7FFFF;
    f.n_frac      = reg[0x04] & 0xFFFFFF;
    f.out_div     = reg[0x16] & 0x3F;
    return f;
}

bool hmc835_ld_pin(const hmc835_fields &f, bool locked)
{
    if (f.sdo_no_pfet)
        return false;
    if (f.gpo_sel == 1)
        return locked;
    return f.gpo_sel == 0 && f.gpo_test;  // other selections carry signals the card does not model (?)
}
