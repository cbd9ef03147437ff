// A receiver core's configuration, report and reset from its registers (the
// model's own, or a dump's).

#include "chips/jesd204_decode.h"

#include "chips/jesd204_map.h"

using namespace jesd204;

rx_config jesd204_config_of(const reg_span &r)
{
    return rx_config{r.of(ILA_SUPPORT), r.of(SCRAMBLING), r.of(TEST_MODES), r.of(F_MINUS_1),
                     r.of(K_MINUS_1),   r.of(LANES_IN_USE), r.of(SUBCLASS)};
}

rx_report jesd204_report_of(const reg_span &r)
{
    return rx_report{r.of(RESET_BUSY) != 0, r.of(IN_SYNC) != 0, r.of(SYSREF_CAPTURED) != 0};
}

bool jesd204_own_reset(const reg_span &reg)
{
    return reg.of(RESET_BUSY) != 0;
}

uint32_t jesd204_readback_bits(uint32_t reg_offset)
{
    const reg_row *d = jesd204_map.find(reg_offset);
    return d != nullptr && d->kind == CFG ? d->mask : 0u;
}
