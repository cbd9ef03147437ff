#include "bringup_state.h"

#include "sysref_sequence.h"

namespace {

// Registers whose read-back is not the value written (datasheets).
struct readback_rule {
    dump_block  blk;      // BLK_ADC0 stands for both AD9234, BLK_JESD0 for both cores
    uint32_t    addr;
    uint32_t    keep;     // bits compared
};

constexpr readback_rule READBACK_RULES[] = {
    {BLK_LMK,   0x000, 0x7F},  // [7] RESET clears itself
    {BLK_LMK,   0x182, 0x00},  // RB_PLL1_LD_LOST, RB_PLL1_LD: lock read-back
    {BLK_LMK,   0x183, 0x00},  // RB_PLL2_LD_LOST, RB_PLL2_LD
    {BLK_HMC,   0x00,  0x00},  // reads the chip ID; the writes are the soft reset
    {BLK_ADC0,  0x000, 0x7E},  // [7] and [0] soft reset clear themselves
    {BLK_ADC0,  0x001, 0xFD},  // [1] datapath soft reset clears itself
    {BLK_ADC0,  0x563, 0x00},  // overrange status
    {BLK_ADC0,  0x58B, 0xE0},  // [4:0] L-1, read-only
    {BLK_JESD0, 0x004, 0x00},  // core reset clears itself
};

dump_block rule_block(dump_block b)
{
    if (b == BLK_ADC1)
        return BLK_ADC0;
    if (b == BLK_JESD1)
        return BLK_JESD0;
    return b;
}

uint32_t keep_bits(dump_block b, uint32_t addr, uint32_t width_mask)
{
    for (const readback_rule &r : READBACK_RULES)
        if (r.blk == rule_block(b) && r.addr == addr)
            return r.keep;
    return width_mask;
}

}  // namespace

std::map<uint32_t, uint32_t> bringup_values(dump_block blk, bool external)
{
    std::map<uint32_t, uint32_t> out;
    const dump_block_def &def = DUMP_BLOCKS[blk];
    if (blk == BLK_GPIO || (blk == BLK_HMC && external))
        return out;
    // The table bring-up writes: the dump's table, but for the LMK04828 with
    // the external clock.
    const reg_desc *init = blk == BLK_LMK && external ? lmk04828_regs_dist_only : def.table;
    for (const reg_desc *w = init; w->desc; ++w)
        if (!(w->flags & REG_DELAY) && (w->flags & REG_WR))
            out[w->addr] = w->init_val;
    if (blk == BLK_LMK)
        for (int i = 0; i < 6; ++i)
            out[sync_regs[i]] = sync_vals[i];
    return out;
}

std::vector<expected_reg> expected_after_bringup(dump_block blk, bool external)
{
    std::vector<expected_reg> out;
    const dump_block_def &def = DUMP_BLOCKS[blk];
    std::map<uint32_t, uint32_t> written = bringup_values(blk, external);
    uint32_t width_mask = def.fpga ? 0xFFFFFFFFu : blk == BLK_HMC ? 0xFFFFFFu : 0xFFu;
    // In the dump's order, once each.
    for (const reg_desc *r = def.table; r->desc; ++r) {
        if (!(def.fpga || (r->flags & REG_RD)))
            continue;
        auto it = written.find(r->addr);
        uint32_t keep = keep_bits(blk, r->addr, width_mask);
        if (it != written.end() && keep != 0)
            out.push_back(expected_reg{r->addr, it->second, keep, r->desc});
    }
    return out;
}

std::vector<reg_difference> differences(const register_snapshot &snap, bool external)
{
    std::vector<reg_difference> out;
    for (const dump_block_def &def : DUMP_BLOCKS) {
        const dumped_regs &d = snap.blk[def.id];
        if (!d.present)
            continue;
        for (const expected_reg &e : expected_after_bringup(def.id, external)) {
            auto it = d.value.find(e.addr);
            if (it == d.value.end())
                continue;
            if ((it->second & e.keep) != (e.value & e.keep))
                out.push_back(reg_difference{def.name, e.addr, e.desc, e.value, it->second});
        }
    }
    return out;
}
