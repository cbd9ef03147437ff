// The HMC835 pair: register files with the chip's power-on values, the soft
// reset, the open-mode read, the shared serial port and the fields each chip
// is programmed to.

#include "chips/hmc835.h"

#include "chips/reg_row.h"

namespace {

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

// The fields the chip acts on (datasheet register map; (?) as in the rows).
// A register without fields here acts as one value or has no effect on the
// card (docs/card-model.md: every writable field).
constexpr reg_field READ_ADDR      {0x00, 0, 5, "register to read (open mode)"};
constexpr reg_field SOFT_RESET     {0x00, 5, 1, "soft reset"};
constexpr reg_field CE_FROM_SPI    {0x01, 0, 1, "chip enable taken from SPI"};        // (?)
constexpr reg_field CE_SPI         {0x01, 1, 1, "chip enable by SPI"};
constexpr reg_field REFDIV         {0x02, 0, 14, "reference divider"};
constexpr reg_field N_INT          {0x03, 0, 19, "integer N"};
constexpr reg_field N_FRAC         {0x04, 0, 24, "fractional N"};
constexpr reg_field LD_WINDOW      {0x07, 0, 3, "lock-detect window count"};
constexpr reg_field LD_TRAIN       {0x07, 20, 1, "lock-detect timer training"};
constexpr reg_field LOOP_ENABLES   {0x08, 0, 5, "bias, charge pump, PD, reference and VCO buffers"};
constexpr reg_field PRESCALER_EN   {0x08, 9, 2, "prescaler clock, VCO buffer and prescaler bias"};  // (?)
constexpr reg_field CP_DN          {0x09, 0, 7, "charge-pump down current, 20 uA steps"};
constexpr reg_field CP_UP          {0x09, 7, 7, "charge-pump up current, 20 uA steps"};
constexpr reg_field PD_SHORT       {0x0B, 3, 1, "phase-detector inputs shorted"};     // (?)
constexpr reg_field PD_INVERT      {0x0B, 4, 1, "phase-detector polarity inverted"};  // (?)
constexpr reg_field PD_UP_EN       {0x0B, 5, 1, "phase-detector up output"};
constexpr reg_field PD_DN_EN       {0x0B, 6, 1, "phase-detector down output"};
constexpr reg_field PD_FORCE       {0x0B, 8, 2, "charge pump forced up, down"};      // (?)
constexpr reg_field GPO_SEL        {0x0F, 0, 5, "GPO select (1 lock detect)"};
constexpr reg_field GPO_TEST       {0x0F, 5, 1, "GPO test level"};                   // (?)
constexpr reg_field SDO_NO_AUTOMUX {0x0F, 6, 1, "prevent automux SDO"};              // (?)
constexpr reg_field LDO_ALWAYS_ON  {0x0F, 7, 1, "LDO driver always on: no effect on the card"};
constexpr reg_field SDO_NO_PFET    {0x0F, 8, 1, "LD/SDO high-side driver off"};      // (?)
constexpr reg_field LOCK_DETECT    {0x12, 1, 1, "lock detect"};
constexpr reg_field OUT_DIV        {0x16, 0, 6, "output divider: 0 mute, 1 fundamental, even 2-62"};

constexpr const reg_field *hmc_fields[] = {
    &READ_ADDR, &SOFT_RESET, &CE_FROM_SPI, &CE_SPI, &REFDIV, &N_INT, &N_FRAC, &LD_WINDOW, &LD_TRAIN,
    &LOOP_ENABLES, &PRESCALER_EN, &CP_DN, &CP_UP, &PD_SHORT, &PD_INVERT, &PD_UP_EN, &PD_DN_EN, &PD_FORCE,
    &GPO_SEL, &GPO_TEST, &SDO_NO_AUTOMUX, &LDO_ALWAYS_ON, &SDO_NO_PFET, &LOCK_DETECT, &OUT_DIV,
};
static_assert(fields_fit(hmc_map, hmc_fields), "an HMC835 field outside its register or over another");

// A field's value in a register file.
uint32_t field(const le32 (&reg)[0x20], const reg_field &f) { return f.of(reg[f.addr]); }

const reg_row *row_of(uint32_t reg) { return hmc_map.find(reg); }

void hmc_write(hmc835_state &h, uint32_t reg, uint32_t data)
{
    const reg_row *r = row_of(reg);
    if (r == nullptr)
        return;  // 0x1B-0x1F: reserved, nothing latches
    switch (r->kind) {
    case HMC_ID:
        if (SOFT_RESET.set(data))
            hmc835_power_on(h);
        else
            h.read_addr = READ_ADDR.of(data);
        break;
    case HMC_RW:
        if (reg == N_INT.addr || reg == N_FRAC.addr)
            ++h.cal_writes;  // a new frequency: the VCO autocal runs
        if (reg == LD_TRAIN.addr && LD_TRAIN.set(h.reg[reg]) && !LD_TRAIN.set(data))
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
        return LOCK_DETECT.put(0, locked ? 1 : 0);
    return h.reg[reg];
}

bool hmc835_locked_of(const le32 (&reg)[0x20])
{
    return LOCK_DETECT.set(reg[LOCK_DETECT.addr]);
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


uint32_t hmc835_readback_bits(uint32_t reg)
{
    const reg_row *r = row_of(reg);
    return r != nullptr && r->kind == HMC_RW ? r->mask : 0u;
}

hmc835_fields hmc835_fields_of(const le32 (&reg)[0x20])
{
    hmc835_fields f{};
    f.cp_dn       = field(reg, CP_DN);
    f.cp_up       = field(reg, CP_UP);
    // every enable the loop cannot run without
    f.analog_on   = field(reg, LOOP_ENABLES) == LOOP_ENABLES.of(~0u) &&
                    field(reg, PRESCALER_EN) == PRESCALER_EN.of(~0u);
    f.pd_shorted  = field(reg, PD_SHORT) != 0;
    f.pd_inverted = field(reg, PD_INVERT) != 0;
    f.pd_up       = field(reg, PD_UP_EN) != 0;
    f.pd_dn       = field(reg, PD_DN_EN) != 0;
    f.pd_forced   = field(reg, PD_FORCE) != 0;
    f.gpo_sel     = field(reg, GPO_SEL);
    f.gpo_test    = field(reg, GPO_TEST) != 0;
    f.sdo_no_automux = field(reg, SDO_NO_AUTOMUX) != 0;
    f.sdo_no_pfet    = field(reg, SDO_NO_PFET) != 0;
    f.ld_cycles   = ld_window_cycles[field(reg, LD_WINDOW)];
    f.spi_enabled = field(reg, CE_FROM_SPI) == 0 || field(reg, CE_SPI) != 0;
    f.refdiv      = field(reg, REFDIV);
    f.n_int       = field(reg, N_INT);
    f.n_frac      = field(reg, N_FRAC);
    f.out_div     = field(reg, OUT_DIV);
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
