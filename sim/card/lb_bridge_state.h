// The latches of the carrier's 16-bit local-bus bridge in front of the FPGA
// window, kept in the card (card_state::bridge) so that every program
// attached to it goes through the one bridge. What the bridge does with
// them is the local-bus driver stand-in's (standin/lb_bridge.h).
#pragma once

#include "chips/le.h"

struct lb_bridge_state {
    le32     wr_addr;   // the word whose low half was set ...
    le32     wr_low;    // ... that half
    le32     wr_valid;  // 1: the low half waits for its high half
    le32     rd_addr;   // the word whose low half was got ...
    le32     rd_high;   // ... its high half, as read then
    le32     rd_valid;  // 1: the high half waits for its get
};
