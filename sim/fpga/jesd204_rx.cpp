// The Xilinx JESD204 receiver cores (v7 register map), as the carrier's FPGA
// build instantiates them: four lanes, subclass 1, F = 1, K = 32.

#include "fpga/jesd204_rx.h"

#include "chips/reg_row.h"

namespace {

enum jesd204_kind : uint8_t {
    CFG,      // read-write, bits outside the mask read 0
    CONST,    // read-only, fixed by the build
    RESET,    // bit 0 self-clearing once the core clock runs
    LINK,     // reported by the link
};

constexpr uint32_t CORE_VERSION = 0x07020400;  // v7.2, revision 4

constexpr uint32_t RX_RESET       = 0x004;
constexpr uint32_t RX_ILA         = 0x008;
constexpr uint32_t RX_SCRAMBLING  = 0x00C;
constexpr uint32_t RX_TEST_MODES  = 0x018;
constexpr uint32_t RX_LINK_ERRORS = 0x01C;
constexpr uint32_t RX_F           = 0x020;
constexpr uint32_t RX_K           = 0x024;
constexpr uint32_t RX_LANES       = 0x028;
constexpr uint32_t RX_SUBCLASS    = 0x02C;
constexpr uint32_t RX_SYNC_STATUS = 0x038;

// Power-on values are those the core was generated with.
constexpr reg_row jesd204_rows[] = {
    // offset        kind   power-on      mask
    {0x000,          CONST, CORE_VERSION, 0x00000000, "version"},
    {RX_RESET,       RESET, 0x00000000,   0x00000001, "[0] reset, reads 1 until done"},
    {RX_ILA,         CFG,   0x00000001,   0x00000001, "[0] ILA support"},
    {RX_SCRAMBLING,  CFG,   0x00000000,   0x00000001, "[0] scrambling"},
    {0x010,          CFG,   0x00000000,   0x00010F01, "[16] SYSREF on re-sync, [11:8] LMFC delay, [0] always"},
    {0x014,          CFG,   0x00000003,   0x000000FF, "ILA multiframes - 1"},
    {RX_TEST_MODES,  CFG,   0x00000000,   0x00000007, "test modes"},
    {RX_LINK_ERRORS, LINK,  0x00000000,   0x00000000, "link error status, lanes 0 to 7"},
    {RX_F,           CFG,   0x00000000,   0x000000FF, "F - 1"},
    {RX_K,           CFG,   0x0000001F,   0x0000001F, "K - 1"},
    {RX_LANES,       CFG,   0x0000000F,   0x0000000F, "lanes in use (four lanes built)"},
    {RX_SUBCLASS,    CFG,   0x00000001,   0x00000003, "subclass"},
    {0x030,          CFG,   0x00000000,   0x000003FF, "RX buffer delay"},
    {0x034,          CFG,   0x00000000,   0x00000107, "error reporting"},
    {RX_SYNC_STATUS, LINK,  0x00000000,   0x00000000, "[16] SYSREF captured, [0] in sync"},
    {0x03C,          CONST, 0x00000000,   0x00000000, "link error status, lanes 8 to 11: none built"},
};

constexpr auto jesd204_map = make_reg_map<0x400, 4>(jesd204_rows);

// The fields of the core's registers (v7 register map; (?) where the
// behaviour is inferred). The card acts on those its links need; the others
// shift only what the card does not show (docs/card-model.md: every
// writable field).
constexpr reg_field RESET_BUSY       {RX_RESET, 0, 1, "reset, reads 1 until done"};
constexpr reg_field ILA_SUPPORT      {RX_ILA, 0, 1, "ILA support"};
constexpr reg_field SCRAMBLING       {RX_SCRAMBLING, 0, 1, "scrambling"};
constexpr reg_field SYSREF_ALWAYS    {0x010, 0, 1, "SYSREF always: not modelled"};
constexpr reg_field LMFC_DELAY       {0x010, 8, 4, "LMFC delay: shifts phase only"};
constexpr reg_field SYSREF_RESYNC    {0x010, 16, 1, "SYSREF required on re-sync: not modelled"};
constexpr reg_field ILA_MULTIFRAMES  {0x014, 0, 8, "ILA multiframes - 1: no effect"};
constexpr reg_field TEST_MODES       {RX_TEST_MODES, 0, 3, "test modes"};
constexpr reg_field F_MINUS_1        {RX_F, 0, 8, "F - 1"};
constexpr reg_field K_MINUS_1        {RX_K, 0, 5, "K - 1"};
constexpr reg_field LANES_IN_USE     {RX_LANES, 0, 4, "lanes in use"};
constexpr reg_field SUBCLASS         {RX_SUBCLASS, 0, 2, "subclass"};
constexpr reg_field RX_BUFFER_DELAY  {0x030, 0, 10, "RX buffer delay: shifts latency only"};
constexpr reg_field ERROR_REPORTING  {0x034, 0, 3, "error reporting over SYNC~: no effect (?)"};
constexpr reg_field ERROR_REINIT     {0x034, 8, 1, "re-initialisation on error: no effect (?)"};
constexpr reg_field IN_SYNC          {RX_SYNC_STATUS, 0, 1, "in sync"};
constexpr reg_field SYSREF_CAPTURED  {RX_SYNC_STATUS, 16, 1, "SYSREF captured"};

constexpr const reg_field *jesd204_fields[] = {
    &RESET_BUSY, &ILA_SUPPORT, &SCRAMBLING, &SYSREF_ALWAYS, &LMFC_DELAY, &SYSREF_RESYNC, &ILA_MULTIFRAMES,
    &TEST_MODES, &F_MINUS_1, &K_MINUS_1, &LANES_IN_USE, &SUBCLASS, &RX_BUFFER_DELAY, &ERROR_REPORTING,
    &ERROR_REINIT, &IN_SYNC, &SYSREF_CAPTURED,
};
static_assert(fields_fit(jesd204_map, jesd204_fields), "a receiver field outside its register or over another");

uint32_t field(const le32 (&reg)[0x400], const reg_field &f) { return f.of(reg[f.addr / 4]); }

// Lane registers, word k of 0x800 + 0x40 n: 0-6 the received ILA
// configuration, 8 test-mode error count, 9 link error count (?).
constexpr int LANE_LINK_ERRORS = 9;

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

rx_config jesd204_config_of(const le32 (&r)[0x400])
{
    return rx_config{field(r, ILA_SUPPORT), field(r, SCRAMBLING), field(r, TEST_MODES), field(r, F_MINUS_1),
                     field(r, K_MINUS_1),   field(r, LANES_IN_USE), field(r, SUBCLASS)};
}

rx_report jesd204_report_of(const le32 (&r)[0x400])
{
    return rx_report{field(r, RESET_BUSY) != 0, field(r, IN_SYNC) != 0, field(r, SYSREF_CAPTURED) != 0};
}

void jesd204_power_on(jesd204_state &rx)
{
    rx = jesd204_state{};
    jesd204_map.power_on(rx.reg);
    rx.in_reset = 1;
    rx.run      = jesd204_config_of(rx.reg);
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
        rx.run = jesd204_config_of(rx.reg);  // leaving reset, the core takes its configuration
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

uint32_t jesd204_readback_bits(uint32_t reg_offset)
{
    const reg_row *d = jesd204_map.find(reg_offset);
    return d != nullptr && d->kind == CFG ? d->mask : 0u;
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

bool jesd204_own_reset(const le32 (&reg)[0x400])
{
    return field(reg, RESET_BUSY) != 0;
}
