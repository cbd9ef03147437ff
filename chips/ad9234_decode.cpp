// The AD9234's programmed fields from its register files (the model's own,
// or a dump's).

#include "chips/ad9234_decode.h"

#include "chips/ad9234_map.h"

using namespace ad9234;

// Turns register bytes into the plain values the frequency plan computes with, and tells which
// bits of an address return what was written. The decoder takes shared fields from one register
// file and the power mode from each channel's page, undoing the log2 and minus-one encodings on
// the way. The readback function never looks at register values: it works from the row's kind in
// the map, so a new kind needs a case there or it counts as not readable.
ad9234_fields ad9234_fields_of(const reg_span &reg, const reg_span (&ch_reg)[2])
{
    ad9234_fields f{};
    f.clk_div    = reg.of(CLK_DIV);
    // The quick configuration holds exponents: its power-on 0x88 splits into 2, 1 and 0, giving L
    // = 4, M = 2, F = 1.
    f.lanes      = 1u << reg.of(QUICK_LOG2_L);
    f.converters = 1u << reg.of(QUICK_LOG2_M);
    f.octets     = 1u << reg.of(QUICK_LOG2_F);
    f.k          = reg.of(K_MINUS_1) + 1;
    f.n          = reg.of(N_MINUS_1) + 1;
    f.np         = reg.of(NP_MINUS_1) + 1;
    f.subclass   = reg.of(SUBCLASS);
    f.scrambling = reg.of(SCRAMBLING) != 0;
    for (int ch = 0; ch < 2; ++ch)
        f.chan_mode[ch] = ch_reg[ch].of(CHAN_MODE);
    f.pdwn_pin_enabled = reg.of(PDWN_PIN_OFF) == 0 && reg.of(PDWN_FUNCTION) <= 1;
    f.link_pd     = reg.of(LINK_PD) != 0;
    f.ilas_mode   = reg.of(ILAS_MODE);
    f.slow_lanes  = reg.of(SLOW_LANES) != 0;
    f.sysref_mode = reg.of(SYSREF_MODE);
    f.stby_k      = reg.of(STBY_K) != 0;
    for (int n = 0; n < 4; ++n) {
        f.lane_assign[n] = reg.of(LANE_ASSIGN[n]);
        // The four bits sit at 0, 2, 4 and 6 of 0x5B0 and are packed into bits 0 to 3, so 0x05
        // becomes 0x3.
        f.lane_pd |= reg.of(LANE_PD[n]) << n;
    }
    f.sync_ctl         = reg.of(SYNC_CTL);
    f.sync_active_high = reg.of(SYNC_ACTIVE_HIGH) != 0;
    f.sync_cmos        = reg.of(SYNC_CMOS) != 0;
    f.bit_invert       = reg.of(BIT_INVERT) != 0;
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
