// The FPGA's Xilinx JESD204 receiver cores (window blocks 0x6000, 0x7000).
//
// Core registers 0x000 to 0x03C, lane registers at 0x800 + 0x40 n for the
// four lanes of each core. The configuration registers are read-write; the
// core runs with the configuration it took when it last left reset. The
// status and lane registers report the link (jesd204_link_in).
#pragma once

#include <cstdint>

#include "chips/le.h"

#include "models/ila.h"
#include "chips/clock_inputs.h"
#include "chips/jesd204_decode.h"
#include "chips/jesd204_map.h"

struct jesd204_state {
    le32      reg[0x400];         // the configuration as written (masked); [0x004/4] bit 0: in reset
    le32      reset_pending;      // a reset waits for the core clock
    le32      in_reset;           // held by GPIO JESD204_RESET or its own reset
    rx_config run;                // the configuration taken when it left reset
    le32      reads_sync_status;  // reads of 0x038 since power-on (for tests)
    ila_params ila_rx[4];         // the ILA configuration each lane last received ...
    le32      ila_valid;          // ... since the core's reset
    le32      errors_seen;        // lane errors already reported by 0x01C (it clears on read)
};

// What the core sees of its link.
struct jesd204_link_in {
    bool       core_clock;       // its core clock runs
    bool       up;
    bool       sysref_latched;
    int        lanes;            // lanes the transmitter sends
    uint32_t   lane_errors;      // character errors each lane counted since the core's reset
};

void     jesd204_power_on(jesd204_state &rx);
uint32_t jesd204_read(jesd204_state &rx, const jesd204_link_in &link, uint32_t reg_offset);
void     jesd204_write(jesd204_state &rx, const jesd204_link_in &link, uint32_t reg_offset, uint32_t value);
// Brings the reset up to date: completes a reset that waited for the core
// clock, and takes the configuration when the core leaves reset (held by
// reset_pin or its own reset). Returns whether in_reset changed.
bool     jesd204_tick(jesd204_state &rx, bool reset_pin, bool core_clock);
// An ILAS arriving: what each of the core's lanes receives.
void     jesd204_take_ila(jesd204_state &rx, const ila_params (&ila)[4]);
