// A receiver core's configuration, report and reset from its registers (the
// model's own, or a dump's).

#include "chips/jesd204_decode.h"

#include "chips/jesd204_map.h"

namespace {

using namespace jesd204;

uint32_t field(const reg_span &reg, const reg_field &f) { return reg.of(f); }

}  // namespace

rx_config jesd204_config_of(const reg_span &r)
{
    return rx_config{field(r, ILA_SUPPORT), field(r, SCRAMBLING), field(r, TEST_MODES), field(r, F_MINUS_1),
                     field(r, K_MINUS_1),   field(r, LANES_IN_USE), field(r, SUBCLASS)};
}

rx_report jesd204_report_of(const reg_span &r)
{
    return rx_report{field(r, RESET_BUSY) != 0, field(r, IN_SYNC) != 0, field(r, SYSREF_CAPTURED) != 0};
}

bool jesd204_own_reset(const reg_span &reg)
{
    return field(reg, RESET_BUSY) != 0;
}

uint32_t jesd204_readback_bits(uint32_t reg_offset)
{
    const reg_row *d = jesd204_map.find(reg_offset);
    return d != nullptr && d->kind == CFG ? d->mask : 0u;
}
