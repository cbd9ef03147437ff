// A register file as the decoders read it: the value at an address (a chip's
// register address, or a byte offset in an FPGA block). The models hand
// their register arrays over, the analyser the registers of a dump; an
// address the file does not hold reads 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "chips/reg_row.h"

struct reg_span {
    const void *file;
    uint32_t  (*read)(const void *file, uint32_t addr);

    uint32_t operator[](uint32_t addr) const { return read(file, addr); }
    uint32_t of(const reg_field &f) const { return f.of(read(file, f.addr)); }
    bool     set(const reg_field &f) const { return of(f) != 0; }
    uint32_t of(const reg_wide &w) const { return w.of(*this); }
};

// A register array indexed by addr / STEP (STEP 4: an FPGA block's 32-bit
// registers at byte offsets).
template <uint32_t STEP = 1, typename T, size_t N>
reg_span span_of(const T (&reg)[N])
{
    return reg_span{reg, [](const void *file, uint32_t addr) -> uint32_t {
                        if (addr % STEP != 0 || addr / STEP >= N)
                            return 0;
                        return static_cast<uint32_t>(static_cast<const T *>(file)[addr / STEP]);
                    }};
}
