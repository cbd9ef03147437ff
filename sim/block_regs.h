// The register lists of the FPGA window's cores: one row per register with
// its block offset and power-on value (and whatever else the core needs), so
// that one lookup and one reset serve every core.
#pragma once

#include <cstddef>
#include <cstdint>

// The row of the register at a block offset, or null where none is decoded.
template <typename Def, size_t N>
const Def *block_reg_def(const Def (&defs)[N], uint32_t offset)
{
    for (const Def &d : defs)
        if (d.offset == offset)
            return &d;
    return nullptr;
}

// Every listed register of a block's register file to its power-on value.
template <typename Def, size_t N>
void block_regs_power_on(const Def (&defs)[N], uint32_t *reg)
{
    for (const Def &d : defs)
        reg[d.offset / 4] = d.power_on;
}
