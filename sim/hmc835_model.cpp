// The HMC835 pair: register files with the chip's power-on values, the soft
// reset, the open-mode read and the shared serial port.

#include "card.h"

namespace {

constexpr uint32_t HMC835_CHIP_ID = 0xC7701A;
constexpr uint32_t REG0_SOFT_RESET = 1u << 5;

enum hmc_kind : uint8_t {
    HMC_RW,
    HMC_RO,    // status: writes are ignored
    HMC_ID,    // register 0: reads the chip ID; written, it selects the read and resets
    HMC_LOCK,  // register 0x12: bit 1 is the lock detect
};

struct hmc_row {
    uint8_t     reg;
    uint32_t    por;   // power-on value
    hmc_kind    kind;
    const char *name;
};

// From the HMC835 datasheet's register map; (?) marks a power-on value the
// datasheet facts at hand leave open (taken from the HMC830 sibling or a
// plausible guess).
constexpr hmc_row hmc_rows[] = {
    // reg  por        kind      name
    {0x00, 0xC7701A,  HMC_ID,   "ID / read address, soft reset"},
    {0x01, 0x000002,  HMC_RW,   "Chip enable (RST)"},           // CE from SPI (?)
    {0x02, 0x000001,  HMC_RW,   "REFDIV"},
    {0x03, 0x000019,  HMC_RW,   "Frequency integer"},
    {0x04, 0x000000,  HMC_RW,   "Frequency fractional"},
    {0x05, 0x000000,  HMC_RW,   "VCO SPI"},                     // (?)
    {0x06, 0x030F0A,  HMC_RW,   "Delta-sigma modulator"},       // (?)
    {0x07, 0x00014D,  HMC_RW,   "Lock detect"},                 // (?)
    {0x08, 0xC1BEFF,  HMC_RW,   "Analog EN"},                   // (?)
    {0x09, 0x547264,  HMC_RW,   "Charge pump"},                 // (?)
    {0x0A, 0x002046,  HMC_RW,   "VCO autocal"},                 // (?)
    {0x0B, 0x07C021,  HMC_RW,   "PD"},                          // (?)
    {0x0C, 0x000000,  HMC_RW,   "Exact frequency"},
    {0x0D, 0x000000,  HMC_RW,   "GPO SPI RDIV"},
    {0x0E, 0x000000,  HMC_RW,   "Reserved"},
    {0x0F, 0x000001,  HMC_RW,   "GPO select"},                  // lock detect on LD_SDO
    {0x10, 0x000080,  HMC_RO,   "VCO tune"},                    // (?)
    {0x11, 0x07FFFF,  HMC_RO,   "SAR"},                         // (?)
    {0x12, 0x000000,  HMC_LOCK, "GPO2 / lock detect"},
    {0x13, 0x001259,  HMC_RO,   "BIST"},
    {0x14, 0x000220,  HMC_RW,   "Auxiliary SPI"},               // (?)
    {0x15, 0x0F48A0,  HMC_RW,   "Manual VCO config"},           // (?)
    {0x16, 0x0006C1,  HMC_RW,   "Gain divider"},                // (?)
    {0x17, 0x0001AB,  HMC_RW,   "Modes"},                       // (?)
    {0x18, 0x0054C1,  HMC_RW,   "Bias"},                        // (?)
    {0x19, 0x000AAA,  HMC_RW,   "Cals"},                        // (?)
    {0x1A, 0xB29D0B,  HMC_RW,   "Seed"},                        // (?)
};

constexpr int HMC_ROWS = sizeof hmc_rows / sizeof hmc_rows[0];

constexpr bool rows_in_order()
{
    for (int i = 0; i < HMC_ROWS; ++i)
        if (hmc_rows[i].reg != i)
            return false;
    return true;
}
static_assert(rows_in_order(), "one row per register, 0x00 up");

const hmc_row *row_of(uint32_t reg)
{
    return reg < static_cast<uint32_t>(HMC_ROWS) ? &hmc_rows[reg] : nullptr;
}

void hmc_write(card_state &card, int chip, uint32_t reg, uint32_t data, uint64_t now_ns)
{
    const hmc_row *r = row_of(reg);
    if (r == nullptr)
        return;  // 0x1B-0x1F: reserved, nothing latches
    hmc835_state &h = card.hmc[chip];
    switch (r->kind) {
    case HMC_ID:
        if ((data & REG0_SOFT_RESET) != 0)
            hmc835_power_on(card, chip, now_ns);
        else
            h.read_addr = data & 0x1F;
        break;
    case HMC_RW:
        h.reg[reg] = data & 0xFFFFFF;
        break;
    case HMC_RO: case HMC_LOCK:
        break;
    }
}

// What one chip shifts out on LD_SDO during a frame: the register selected
// by the last write of register 0, its 24 bits starting one clock after the
// first (the chip changes SDO on the edge the core samples on, so each bit
// arrives one clock late); the pin is low elsewhere (?).
uint64_t hmc_sdo(card_state &card, int chip, uint32_t n, uint64_t now_ns)
{
    uint32_t value = hmc835_read(card, chip, card.hmc[chip].read_addr, now_ns);
    uint64_t bits  = 0;
    for (uint32_t clk = 1; clk <= 24 && clk < n; ++clk)
        if (((value >> (24 - clk)) & 1) != 0)
            bits |= 1ULL << (n - 1 - clk);
    return bits;
}

}  // namespace

void hmc835_power_on(card_state &card, int chip, uint64_t)
{
    hmc835_state &h = card.hmc[chip];
    h = hmc835_state{};
    for (const hmc_row &r : hmc_rows)
        h.reg[r.reg] = r.por;
}

uint32_t hmc835_read(card_state &card, int chip, uint32_t reg, uint64_t now_ns)
{
    const hmc_row *r = row_of(reg);
    if (r == nullptr)
        return 0;
    if (r->kind == HMC_LOCK)
        return hmc835_locked(card, now_ns) ? 0x000002 : 0x000000;
    return card.hmc[chip].reg[reg];
}

const char *hmc835_reg_name(uint32_t reg)
{
    const hmc_row *r = row_of(reg);
    return r != nullptr ? r->name : nullptr;
}

void hmc835_spi(card_state &card, uint64_t in, uint32_t n, uint64_t now_ns, spi_drive &out)
{
    // Both LD_SDO outputs drive the one line all frame long; identical chips
    // agree, and where they would not, the low one wins (?).
    out.mask = n >= 64 ? ~0ULL : (1ULL << n) - 1;
    out.bits = hmc_sdo(card, 0, n, now_ns) & hmc_sdo(card, 1, n, now_ns);
    // The shift register latches its last 32 bits on SEN rising; a shorter
    // frame latches nothing (?).
    if (n < 32)
        return;
    uint32_t frame = static_cast<uint32_t>(in);
    if ((frame & 0x7) != 0)
        return;  // another chip address: not ours
    for (int chip = 0; chip < 2; ++chip)
        hmc_write(card, chip, (frame >> 3) & 0x1F, frame >> 8, now_ns);
}
