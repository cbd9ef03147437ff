#include "bringup_state.h"

#include "sysref_sequence.h"

#include "chips/ad9234_decode.h"
#include "chips/hmc835_decode.h"
#include "chips/jesd204_decode.h"
#include "chips/lmk04828_decode.h"

namespace {

// The bits of a register that read back what bring-up wrote, as the chips'
// maps declare them (the datasheets' access kinds): self-clearing resets,
// status and derived fields are left out.
uint32_t keep_bits(dump_block b, uint32_t addr)
{
    switch (b) {
    case BLK_LMK: return lmk04828_readback_bits(addr);
    case BLK_HMC: return hmc835_readback_bits(addr);
    case BLK_ADC0:
    case BLK_ADC1: return ad9234_readback_bits(addr);
    case BLK_JESD0:
    case BLK_JESD1: return jesd204_readback_bits(addr);
    default: return 0;
    }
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
    // In the dump's order, once each.
    for (const reg_desc *r = def.table; r->desc; ++r) {
        if (!(def.fpga || (r->flags & REG_RD)))
            continue;
        auto it = written.find(r->addr);
        uint32_t keep = keep_bits(blk, r->addr);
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
