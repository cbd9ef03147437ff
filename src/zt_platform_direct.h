// The parts of the register access that every program shares: the direct
// 32-bit path at base + offset, and the delay.
#pragma once

#include <cstdint>
#include <ctime>

namespace zt_direct {

inline int write32(void *base, uint32_t offset, uint32_t value)
{
    auto *reg = reinterpret_cast<volatile uint32_t *>(static_cast<uint8_t *>(base) + offset);
    *reg = value;
    return 0;
}

inline int read32(void *base, uint32_t offset, uint32_t *out)
{
    auto *reg = reinterpret_cast<volatile uint32_t *>(static_cast<uint8_t *>(base) + offset);
    *out = *reg;
    return 0;
}

}  // namespace zt_direct
