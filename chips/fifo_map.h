// The ADC sample FIFOs' read port and their status (one half of GPIO
// ADC_FIFO_STATUS each), as the carrier's FPGA build has them: the one
// description the FIFO's model and the analyser read by name.
#pragma once

// Internal linkage on purpose: the compile-time checks take the tables'
// addresses, which a weak (inline) symbol would not give them.

#include <cstdint>

#include "chips/reg_row.h"

namespace fifo {

enum fifo_kind : uint8_t {
    FIFO_PORT,    // a read pops one word; writes are ignored
    FIFO_STATUS,  // what the FIFO reports
};

// The read port's block: one register.
constexpr reg_row fifo_rows[] = {
    // offset  kind       power-on    mask        name
    {0x000,    FIFO_PORT, 0x00000000, 0x00000000, "read port: each read pops one word"},
};
constexpr auto fifo_map = make_reg_map<0x400, 4>(fifo_rows);

// The word the port returns: the two channels' samples, each << 4 over its
// tail bits.
constexpr reg_field SAMPLE[2] {{0x000, 20, 12, "channel A sample"}, {0x000, 4, 12, "channel B sample"}};
constexpr reg_field TAIL[2]   {{0x000, 16, 4, "channel A tail bits"}, {0x000, 0, 4, "channel B tail bits"}};

constexpr const reg_field *fifo_fields[] = {&SAMPLE[0], &SAMPLE[1], &TAIL[0], &TAIL[1]};
static_assert(fields_fit(fifo_map, fifo_fields), "a FIFO port field outside its word or over another");

// One FIFO's half of GPIO ADC_FIFO_STATUS, as a register of its own. The
// count is 12 bits wide as in a depth-4096 FIFO core, so it wraps to 0 when
// the FIFO is full: the full flag tells the two apart.
constexpr reg_row status_rows[] = {
    {0x000,    FIFO_STATUS, 0x00006000, 0x00007FFF, "FIFO status: empty"},
};
constexpr auto status_map = make_reg_map<1, 4>(status_rows);

constexpr reg_field ST_COUNT        {0x000, 0, 12, "data count"};
constexpr reg_field ST_FULL         {0x000, 12, 1, "full"};
constexpr reg_field ST_ALMOST_EMPTY {0x000, 13, 1, "almost empty: at most one word"};
constexpr reg_field ST_EMPTY        {0x000, 14, 1, "empty"};

constexpr const reg_field *status_fields[] = {&ST_COUNT, &ST_FULL, &ST_ALMOST_EMPTY, &ST_EMPTY};
static_assert(fields_fit(status_map, status_fields), "a FIFO status field outside its half or over another");

}  // namespace fifo
