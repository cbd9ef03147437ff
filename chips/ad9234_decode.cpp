// The AD9234's programmed fields from its register files (the model's own,
// or a dump's).

#include "chips/ad9234_decode.h"

#include "chips/ad9234_map.h"

namespace {

using namespace ad9234;

uint32_t field(const reg_span &reg, const reg_field &f) { return reg.of(f); }

}  // namespace

ad9234_fields ad9234_fields_of(const reg_span &reg, const reg_span (&ch_reg)[2])
{
    ad9234_fields f{};
    f.clk_div    = field(reg, CLK_DIV);
    f.lanes      = 1u << field(reg, QUICK_LOG2_L);
    f.converters = 1u << field(reg, QUICK_LOG2_M);
    f.octets     = 1u << field(reg, QUICK_LOG2_F);
    f.k          = field(reg, K_MINUS_1) + 1;
    f.n          = field(reg, N_MINUS_1) + 1;
    f.np         = field(reg, NP_MINUS_1) + 1;
    f.subclass   = field(reg, SUBCLASS);
    f.scrambling = field(reg, SCRAMBLING) != 0;
    for (int ch = 0; ch < 2; ++ch)
        f.chan_mode[ch] = field(ch_reg[ch], CHAN_MODE);
    f.pdwn_pin_enabled = field(reg, PDWN_PIN_OFF) == 0 && field(reg, PDWN_FUNCTION) <= 1;
    f.link_pd     = field(reg, LINK_PD) != 0;
    f.ilas_mode   = field(reg, ILAS_MODE);
    f.slow_lanes  = field(reg, SLOW_LANES) != 0;
    f.sysref_mode = field(reg, SYSREF_MODE);
    f.stby_k      = field(reg, STBY_K) != 0;
    for (int n = 0; n < 4; ++n) {
        f.lane_assign[n] = field(reg, LANE_ASSIGN[n]);
        f.lane_pd |= field(reg, LANE_PD[n]) << n;
    }
    f.sync_ctl         = field(reg, SYNC_CTL);
    f.sync_active_high = field(reg, SYNC_ACTIVE_HIGH) != 0;
    f.sync_cmos        = field(reg, SYNC_CMOS) != 0;
    f.bit_invert       = field(reg, BIT_INVERT) != 0;
    return f;
}

uint32_t ad9234_readback_bits(uint32_t addr)
{
    const reg_row *r = adc_map.find(addr);
    if (r == nullptr)
        return 0;
    switch (r->kind) {
    case ADC_RW:
    case ADC_PAGED: return r->mask;
    case ADC_CFG_A:  // LSB first and ascension, mirrored; the soft reset clears itself
        return LSB_FIRST.mask() | LSB_FIRST_MIRROR.mask() | ASCEND.mask() | ASCEND_MIRROR.mask();
    case ADC_CFG_B: return r->mask & ~DATAPATH_RESET.mask();  // the datapath soft reset clears itself
    case ADC_INDEX: return INDEX_A.mask() | INDEX_B.mask();
    case ADC_SCR_L: return SCRAMBLING.mask();  // L - 1 is derived
    default: return 0;
    }
}
