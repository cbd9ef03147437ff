// The carrier's 16-bit local-bus bridge in front of the FPGA window: a
// 32-bit register is reached as two halves. A set of the low half (offset A,
// A % 4 == 0) is latched, the set of the high half (A + 2) writes both; a get
// of the low half reads all 32 bits and latches the high half for the get at
// A + 2. A half without its latched other half makes the bridge write what
// its latch holds, or read afresh (a mismatch).
#pragma once

#include <cstdint>

#include "card/lb_bridge_state.h"

// The bridge's 32-bit side.
struct lb_bus {
    void *ctx;
    uint32_t (*read32)(void *ctx, uint32_t offset);
    void (*write32)(void *ctx, uint32_t offset, uint32_t value);
    void (*mismatch)(void *ctx);  // a half without its other half
};

// One 16-bit request at an even offset; a get returns the half in *data.
// Returns true after a low half: the bus must stay the caller's until the
// high half follows.
bool lb_bridge_request(lb_bridge_state &b, const lb_bus &bus, bool set, uint32_t offset, uint16_t *data);
