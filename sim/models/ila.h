// The JESD204B link configuration a transmitter announces in its initial
// lane alignment sequence (ILAS), its checksums, and the words a receiver
// shows of it: the one routine for the AD9234 (sender) and the FPGA's
// receiver cores.
#pragma once

#include <cstdint>

#include "chips/le.h"

// The fields of the link configuration octets, "minus one" fields as sent.
struct ila_params {
    le32     did, bid, lid, l1, scr, f1, k1, m1, cs, n1, subclass, np1, jesdv, s1, hd, cf;
};

// FCHK as JESD204B defines it: the sum of the fields, modulo 256.
constexpr uint32_t ila_sum_fields(const ila_params &p)
{
    return (p.did + p.bid + p.lid + p.l1 + p.scr + p.f1 + p.k1 + p.m1 + p.cs + p.n1 + p.subclass + p.np1 +
            p.jesdv + p.s1 + p.hd + p.cf) & 0xFF;
}

// The sum of the configuration octets 0 to 12 as they are packed, modulo 256.
constexpr uint32_t ila_sum_octets(const ila_params &p)
{
    return (p.did + p.bid + p.lid + (p.scr << 7 | p.l1) + p.f1 + p.k1 + p.m1 + (p.cs << 6 | p.n1) +
            (p.subclass << 5 | p.np1) + (p.jesdv << 5 | p.s1) + (p.hd << 7 | p.cf)) & 0xFF;
}

// Word k (0 to 6) of a receiver's ILA configuration registers for a lane
// (Xilinx JESD204 v7: lane registers 0x800 + 0x40 n, one word each 4 bytes).
constexpr uint32_t ila_word(const ila_params &p, int k)
{
    switch (k) {
    case 0: return p.jesdv << 8 | p.subclass;
    case 1: return p.f1;
    case 2: return p.k1;
    case 3: return p.lid << 24 | p.l1 << 16 | p.bid << 8 | p.did;
    case 4: return p.cs << 24 | p.np1 << 16 | p.n1 << 8 | p.m1;
    case 5: return p.cf << 24 | p.hd << 16 | p.s1 << 8 | p.scr;
    case 6: return ila_sum_fields(p);
    default: return 0;
    }
}
