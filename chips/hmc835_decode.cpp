// The HMC835's programmed fields and lock read-back from a register file:
// the model's own registers, or a dump's.

#include "chips/hmc835_decode.h"

#include "chips/hmc835_map.h"

namespace {

using namespace hmc835;

uint32_t field(const reg_span &reg, const reg_field &f) { return reg.of(f); }

}  // namespace

hmc835_fields hmc835_fields_of(const reg_span &reg)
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
    f.pd_force    = field(reg, PD_FORCE);
    f.pd_forced   = f.pd_force != 0;
    f.loop_enables = field(reg, LOOP_ENABLES);
    f.prescaler_en = field(reg, PRESCALER_EN);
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

bool hmc835_locked_of(const reg_span &reg)
{
    return reg.set(LOCK_DETECT);
}

uint32_t hmc835_readback_bits(uint32_t reg)
{
    const reg_row *r = hmc_map.find(reg);
    return r != nullptr && r->kind == HMC_RW ? r->mask : 0u;
}
