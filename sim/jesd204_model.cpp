// The Xilinx JESD204 receiver cores (v7 register map), as the carrier's FPGA
// build instantiates them: four lanes, subclass 1, F = 1, K = 32.

#include "block_regs.h"
#include "card.h"

namespace {

enum jesd204_kind : uint8_t {
    CFG,      // read-write, bits outside the mask read 0
    CONST,    // read-only, fixed by the build
    RESET,    // bit 0 self-clearing once the core clock runs
    LINK,     // reported by the link (clock_tree.h)
};

struct jesd204_reg_def {
    uint32_t     offset;
    jesd204_kind kind;
    uint32_t     power_on;
    uint32_t     mask;      // writable bits
};

constexpr uint32_t CORE_VERSION = 0x07020400;  // v7.2, revision 4

// Power-on values are those the core was generated with.
constexpr jesd204_reg_def jesd204_regs_def[] = {
    // offset  kind    power-on      mask
    {0x000,    CONST,  CORE_VERSION, 0x00000000},  // version
    {0x004,    RESET,  0x00000000,   0x00000001},  // [0] reset, reads 1 until done
    {0x008,    CFG,    0x00000001,   0x00000001},  // [0] ILA support
    {0x00C,    CFG,    0x00000000,   0x00000001},  // [0] scrambling
    {0x010,    CFG,    0x00000000,   0x00010F01},  // [16] SYSREF on re-sync, [11:8] LMFC delay, [0] always
    {0x014,    CFG,    0x00000003,   0x000000FF},  // ILA multiframes - 1
    {0x018,    CFG,    0x00000000,   0x00000007},  // test modes
    {0x01C,    LINK,   0x00000000,   0x00000000},  // link error status, lanes 0 to 7
    {0x020,    CFG,    0x00000000,   0x000000FF},  // F - 1
    {0x024,    CFG,    0x0000001F,   0x0000001F},  // K - 1
    {0x028,    CFG,    0x0000000F,   0x0000000F},  // lanes in use (four lanes built)
    {0x02C,    CFG,    0x00000001,   0x00000003},  // subclass
    {0x030,    CFG,    0x00000000,   0x000003FF},  // RX buffer delay
    {0x034,    CFG,    0x00000000,   0x00000107},  // error reporting
    {0x038,    LINK,   0x00000000,   0x00000000},  // [16] SYSREF captured, [0] in sync
    {0x03C,    CONST,  0x00000000,   0x00000000},  // link error status, lanes 8 to 11: none built
};

constexpr uint32_t LANES_BASE = 0x800;
constexpr uint32_t LANES_END  = 0x900;  // four lanes of 0x40

const jesd204_reg_def *find_reg(uint32_t offset) { return block_reg_def(jesd204_regs_def, offset); }

bool core_clock_runs(card_state &card, int core, uint64_t now)
{
    return jesd204_core_clock_hz(card, core, now) > 0.0;
}

}  // namespace

void jesd204_power_on(card_state &card, int core, uint64_t)
{
    jesd204_state &s = card.jesd[core];
    s = jesd204_state{};
    block_regs_power_on(jesd204_regs_def, s.reg);
}

void jesd204_update(card_state &card, int core, uint64_t now_ns)
{
    jesd204_state &s = card.jesd[core];
    if (s.reset_pending != 0 && core_clock_runs(card, core, now_ns)) {
        s.reset_pending    = 0;
        s.reg[0x004 / 4] &= ~1u;
    }
}

uint32_t jesd204_read(card_state &card, int core, uint32_t reg_offset, uint64_t now_ns)
{
    if (reg_offset >= LANES_BASE && reg_offset < LANES_END)
        return jesd204_link_report(card, core, reg_offset, now_ns);
    const jesd204_reg_def *d = find_reg(reg_offset);
    if (d == nullptr)
        return 0;  // no register here
    switch (d->kind) {
    case LINK:
        return jesd204_link_report(card, core, reg_offset, now_ns);
    case RESET:
        jesd204_update(card, core, now_ns);
        return card.jesd[core].reg[reg_offset / 4];
    case CONST:
    case CFG:
        break;
    }
    return card.jesd[core].reg[reg_offset / 4];
}

void jesd204_write(card_state &card, int core, uint32_t reg_offset, uint32_t value, uint64_t now_ns)
{
    const jesd204_reg_def *d = find_reg(reg_offset);
    if (d == nullptr)
        return;
    jesd204_state &s = card.jesd[core];
    switch (d->kind) {
    case CFG:
        s.reg[reg_offset / 4] = value & d->mask;
        break;
    case RESET:
        // The reset runs in the core clock domain: without the clock it
        // does not complete, and the bit keeps reading 1.
        if ((value & 1) != 0) {
            s.reg[reg_offset / 4] |= 1;
            s.reset_pending = 1;
            jesd204_update(card, core, now_ns);
        }
        break;
    case CONST:
    case LINK:
        break;
    }
}
