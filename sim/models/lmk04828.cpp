// The LMK04828: its register file with the chip's power-on values, reset,
// identity, the lock readbacks, the SPI frame it decodes and the fields it
// is programmed to.

#include "models/lmk04828.h"

#include "chips/lmk04828_map.h"
#include "chips/lmk04828_decode.h"

namespace {

using namespace lmk04828;

// A field's value in a register file.
uint32_t field(const uint8_t (&reg)[0x200], const reg_field &f) { return f.of(reg[f.addr]); }

const reg_row *row_of(uint32_t addr)
{
    return lmk_map.find(addr);  // 0x200-0x7FFF hold nothing the card uses; SPI_LOCK is not modelled
}

// LD_LOST latches every loss of lock (a falling edge of lock detect), what
// ever caused it; with CLR_LD_LOST set it stays clear.
void latch_losses(lmk04828_state &lmk, const clock_view &clk)
{
    for (uint32_t i = 0; i < 2; ++i) {
        uint8_t &r = lmk.reg[RB_LD[i].addr];
        if (lmk.losses_valid != 0 && clk.pll_losses[i] != lmk.losses_seen[i] && !CLR_LD_LOST[i].set(r))
            r = static_cast<uint8_t>(RB_LD_LOST[i].put(r, 1));
        lmk.losses_seen[i] = clk.pll_losses[i];
    }
    lmk.losses_valid = 1;
}

uint8_t readback(lmk04828_state &lmk, const clock_view &clk, uint32_t addr)
{
    switch (addr) {
    case RB_LD[0].addr:
    case RB_LD[1].addr: {
        latch_losses(lmk, clk);
        uint32_t i  = addr == RB_LD[0].addr ? 0 : 1;
        ++lmk.reads_ld[i];
        bool     ld = i == 0 ? clk.pll1_ld_shown : clk.pll2_ld_shown;
        uint32_t v  = lmk.reg[addr] & (RB_LD_LOST[i].mask() | CLR_LD_LOST[i].mask());
        return static_cast<uint8_t>(RB_LD[i].put(v, ld ? 1 : 0));
    }
    case RB_CLKIN_SEL[0].addr: {
        uint32_t v = 0;
        if (clk.clkin_sel >= 0 && clk.clkin_sel <= 2)
            v = RB_CLKIN_SEL[clk.clkin_sel].put(v, 1);
        for (uint32_t n = 0; n < 2; ++n)
            v = RB_CLKIN_LOS[n].put(v, clk.clkin_los[n] ? 1 : 0);
        return static_cast<uint8_t>(v);
    }
    case 0x185:
        return 0x00;  // DAC value: tracking not modelled, mid-scale low byte 0 (?)
    default:
        return 0x00;  // 0x188: not in holdover
    }
}

void lmk_write(lmk04828_state &lmk, const clock_view &clk, uint32_t addr, uint8_t value)
{
    const reg_row *r = row_of(addr);
    if (r == nullptr)
        return;
    switch (r->kind) {
    case LMK_RESET:
        if (RESET.set(value))
            lmk04828_power_on(lmk);  // every register, 0x000 included
        else
            lmk.reg[addr] = value;
        break;
    case LMK_READBACK:
        for (uint32_t i = 0; i < 2; ++i) {
            if (addr != RB_LD[i].addr)
                continue;
            // CLR_LD_LOST holds LD_LOST clear; LD_LOST stays otherwise.
            latch_losses(lmk, clk);
            uint8_t &rb    = lmk.reg[addr];
            uint32_t clr   = CLR_LD_LOST[i].of(value);
            uint32_t lost  = clr != 0 ? 0 : RB_LD_LOST[i].of(rb);
            rb = static_cast<uint8_t>(CLR_LD_LOST[i].put(RB_LD_LOST[i].put(0, lost), clr));
        }
        break;
    case LMK_RO:
        break;
    case LMK_RW:
        lmk.reg[addr] = value;
        if (addr == PLL2_N.low().addr)
            ++lmk.pll2_cal_writes;  // PLL2_N[7:0]: starts the VCO calibration
        break;
    }
}

}  // namespace

void lmk04828_power_on(lmk04828_state &lmk)
{
    uint32_t reads[2] = {lmk.reads_ld[0], lmk.reads_ld[1]};
    lmk = lmk04828_state{};
    lmk_map.power_on(lmk.reg);
    lmk.reads_ld[0] = reads[0];
    lmk.reads_ld[1] = reads[1];
}

uint8_t lmk04828_read(lmk04828_state &lmk, const clock_view &clk, uint32_t addr)
{
    const reg_row *r = row_of(addr);
    if (r == nullptr)
        return 0;
    if (r->kind == LMK_READBACK)
        return readback(lmk, clk, addr);
    return lmk.reg[addr];
}

const char *lmk04828_reg_name(uint32_t addr)
{
    const reg_row *r = row_of(addr);
    return r != nullptr ? r->name : nullptr;
}

uint32_t lmk04828_ld_pins(const lmk04828_state &lmk, const clock_view &clk)
{
    // PLL1_LD_MUX / PLL2_LD_MUX 1 or 2 put that PLL's lock detect on LD1 / LD2.
    uint32_t pins = 0;
    uint32_t ld1 = field(lmk.reg, PLL1_LD_MUX), ld2 = field(lmk.reg, PLL2_LD_MUX);
    if ((ld1 == 1 && clk.pll1_locked) || (ld1 == 2 && clk.pll2_locked))
        pins |= 1;
    if ((ld2 == 1 && clk.pll1_locked) || (ld2 == 2 && clk.pll2_locked))
        pins |= 2;
    return pins;
}

void lmk04828_spi(lmk04828_state &lmk, const clock_view &clk, bool held_in_reset, uint64_t in, uint32_t n,
                  spi_drive &out)
{
    out = spi_drive{0, 0};
    if (held_in_reset || n < 16)
        return;
    // The first 24 clocks make the frame; the chip ignores any further ones (?).
    uint32_t header = static_cast<uint32_t>(in >> (n - 16)) & 0xFFFF;
    uint32_t addr   = header & 0x7FFF;
    if ((header & 0x8000) != 0) {
        // Read: the chip drives SDIO for the 8 data clocks, unless three-wire
        // readback is disabled (SPI_3WIRE_DIS moves it to a pin the card leaves open).
        if (field(lmk.reg, SPI_3WIRE_DIS) != 0)
            return;
        uint8_t value = lmk04828_read(lmk, clk, addr);
        for (uint32_t c = 16; c < 24 && c < n; ++c) {
            uint64_t at = 1ULL << (n - 1 - c);
            out.mask |= at;
            if (((value >> (23 - c)) & 1) != 0)
                out.bits |= at;
        }
        return;
    }
    if (n < 24)
        return;  // the register loads on chip select rising, only after a whole frame
    lmk_write(lmk, clk, addr, static_cast<uint8_t>(in >> (n - 24)));
}

