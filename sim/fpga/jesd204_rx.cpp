// The Xilinx JESD204 receiver cores (v7 register map), as the carrier's FPGA
// build instantiates them: four lanes, subclass 1, F = 1, K = 32.

#include "fpga/jesd204_rx.h"

#include "chips/jesd204_decode.h"
#include "chips/jesd204_map.h"

namespace {

using namespace jesd204;

uint32_t field(const le32 (&reg)[0x400], const reg_field &f) { return f.of(reg[f.addr / 4]); }

uint32_t link_report(jesd204_state &rx, const jesd204_link_in &l, uint32_t reg_offset)
{
    if (reg_offset == RX_SYNC_STATUS) {
        ++rx.reads_sync_status;
        return IN_SYNC.put(0, l.up ? 1 : 0) | SYSREF_CAPTURED.put(0, l.sysref_latched ? 1 : 0);
    }
    if (reg_offset >= JESD204_LANES_BASE && reg_offset < JESD204_LANES_END) {
        int lane = static_cast<int>((reg_offset - JESD204_LANES_BASE) / 0x40);
        int k    = static_cast<int>((reg_offset & 0x3F) / 4);
        if (lane >= l.lanes || (rx.run.lanes & (1u << lane)) == 0)
            return 0;
        if (k == LANE_LINK_ERRORS)
            return l.lane_errors;
        // The received ILA configuration stays until the core's next reset,
        // whatever becomes of the link.
        if (k > 6 || rx.ila_valid == 0 || rx.run.ila == 0)
            return 0;
        return ila_word(rx.ila_rx[lane], k);
    }
    // 0x01C: per lane [3n] not in table, [3n+1] disparity errors since the
    // last read (?); reading clears it.
    uint32_t status = 0;
    if (l.lane_errors != rx.errors_seen)
        for (int lane = 0; lane < l.lanes && lane < 4; ++lane)
            if ((rx.run.lanes & (1u << lane)) != 0)
                status |= 3u << (3 * lane);
    rx.errors_seen = l.lane_errors;
    return status;
}

}  // namespace

void jesd204_power_on(jesd204_state &rx)
{
    rx = jesd204_state{};
    jesd204_map.power_on(rx.reg);
    rx.in_reset = 1;
    rx.run      = jesd204_config_of(span_of<4>(rx.reg));
}

bool jesd204_tick(jesd204_state &rx, bool reset_pin, bool core_clock)
{
    if (rx.reset_pending != 0 && core_clock) {
        rx.reset_pending = 0;
        rx.reg[RX_RESET / 4] = RESET_BUSY.put(rx.reg[RX_RESET / 4], 0);
    }
    uint32_t in_reset = reset_pin || field(rx.reg, RESET_BUSY) != 0 ? 1 : 0;
    if (in_reset == rx.in_reset)
        return false;
    if (in_reset == 0)
        rx.run = jesd204_config_of(span_of<4>(rx.reg));  // leaving reset, the core takes its configuration
    else
        rx.ila_valid = 0, rx.errors_seen = 0;  // the reset clears what the lanes received
    rx.in_reset = in_reset;
    return true;
}

void jesd204_take_ila(jesd204_state &rx, const ila_params (&ila)[4])
{
    for (int lane = 0; lane < 4; ++lane)
        rx.ila_rx[lane] = ila[lane];
    rx.ila_valid = 1;
}

uint32_t jesd204_read(jesd204_state &rx, const jesd204_link_in &link, uint32_t reg_offset)
{
    if (reg_offset >= JESD204_LANES_BASE && reg_offset < JESD204_LANES_END)
        return link_report(rx, link, reg_offset);
    const reg_row *d = jesd204_map.find(reg_offset);
    if (d == nullptr)
        return 0;  // no register here
    if (d->kind == LINK)
        return link_report(rx, link, reg_offset);
    return rx.reg[reg_offset / 4];
}

void jesd204_write(jesd204_state &rx, const jesd204_link_in &link, uint32_t reg_offset, uint32_t value)
{
    const reg_row *d = jesd204_map.find(reg_offset);
    if (d == nullptr)
        return;
    switch (d->kind) {
    case CFG:
        rx.reg[reg_offset / 4] = value & d->mask;
        break;
    case RESET:
        // The reset runs in the core clock domain: without the clock it
        // does not complete, and the bit keeps reading 1.
        if ((value & 1) != 0) {
            rx.reg[reg_offset / 4] |= 1;
            rx.reset_pending = 1;
            rx.in_reset      = 1;  // the core passes through reset even when it completes at once
            if (link.core_clock) {
                rx.reset_pending = 0;
                rx.reg[reg_offset / 4] &= ~1u;
            }
        }
        break;
    default:
        break;
    }
}
