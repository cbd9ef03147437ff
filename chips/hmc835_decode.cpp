// The HMC835's programmed fields and lock read-back from a register file:
// the model's own registers, or a dump's.

#include "chips/hmc835_decode.h"

#include "chips/hmc835_map.h"

using namespace hmc835;

// Turns HMC835 register contents into plan fields, locating each bit through the named fields of
// the map and keeping no state between calls.
hmc835_fields hmc835_fields_of(const reg_span &reg)
{
    hmc835_fields f{};
    f.cp_dn       = reg.of(CP_DN);
    f.cp_up       = reg.of(CP_UP);
    // every enable the loop cannot run without
    f.analog_on   = reg.of(LOOP_ENABLES) == LOOP_ENABLES.of(~0u) &&
                    reg.of(PRESCALER_EN) == PRESCALER_EN.of(~0u);
    f.pd_shorted  = reg.of(PD_SHORT) != 0;
    f.pd_inverted = reg.of(PD_INVERT) != 0;
    f.pd_up       = reg.of(PD_UP_EN) != 0;
    f.pd_dn       = reg.of(PD_DN_EN) != 0;
    f.pd_force    = reg.of(PD_FORCE);
    f.pd_forced   = f.pd_force != 0;
    // analog_on says only whether all the enables are set; these raw bits tell which one is clear.
    f.loop_enables = reg.of(LOOP_ENABLES);
    f.prescaler_en = reg.of(PRESCALER_EN);
    f.gpo_sel     = reg.of(GPO_SEL);
    f.gpo_test    = reg.of(GPO_TEST) != 0;
    f.sdo_no_automux = reg.of(SDO_NO_AUTOMUX) != 0;
    f.sdo_no_pfet    = reg.of(SDO_NO_PFET) != 0;
    // LD_WINDOW is three bits wide, so the index stays inside the eight-entry table; the power-on
    // 0x14D selects entry 5, 2048 cycles.
    f.ld_cycles   = ld_window_cycles[reg.of(LD_WINDOW)];
    // CE_SPI counts only while CE_FROM_SPI is set; otherwise this is true whatever CE_SPI holds.
    f.spi_enabled = reg.of(CE_FROM_SPI) == 0 || reg.of(CE_SPI) != 0;
    f.refdiv      = reg.of(REFDIV);
    f.n_int       = reg.of(N_INT);
    f.n_frac      = reg.of(N_FRAC);
    f.out_div     = reg.of(OUT_DIV);
    return f;
}

bool hmc835_locked_of(const reg_span &reg)
{
    return reg.set(LOCK_DETECT);
}

uint32_t hmc835_readback_bits(uint32_t reg)
{
    const reg_row *r = hmc_map.find(reg);
    return r != nullptr && r->kind == HMC_RW ? r->mask : 0u;
}
