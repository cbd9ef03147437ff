// The HMC835 pair: register files with the chip's power-on values, the soft
// reset, the open-mode read, the shared serial port and the fields each chip
// is programmed to.

#include "models/hmc835.h"

#include "chips/hmc835_decode.h"
#include "chips/hmc835_map.h"

namespace {

using namespace hmc835;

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
    hmc835_fields f = hmc835_fields_of(span_of(h.reg));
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

bool hmc835_ld_pin(const hmc835_fields &f, bool locked)
{
    if (f.sdo_no_pfet)
        return false;
    if (f.gpo_sel == 1)
        return locked;
    return f.gpo_sel == 0 && f.gpo_test;  // other selections carry signals the card does not model (?)
}
