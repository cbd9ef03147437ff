// The tool's register dumps read back: the chip dumps (dd l, dd h, dd a0,
// dd a1) and the FPGA dumps (d g, d j0, d j1, d all), in any number and order
// in one text. Every block is checked row by row against the tool's own
// table (address and description), so only a dump of this tool is taken.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <string>

#include "chips/reg_span.h"
#include "reg_desc.h"

enum dump_block { BLK_LMK, BLK_HMC, BLK_ADC0, BLK_ADC1, BLK_GPIO, BLK_JESD0, BLK_JESD1, BLK_COUNT };

struct dump_block_def {
    dump_block      id;
    const char     *name;      // display name in the dump header
    const char     *key;       // the command's key: l, h, a0, a1, g, j0, j1
    const reg_desc *table;
    bool            fpga;      // FPGA dump (every row, base address line) or chip dump (REG_RD rows)
    uint32_t        base;      // FPGA: block offset in the window
};

extern const dump_block_def DUMP_BLOCKS[BLK_COUNT];

// A register's row in the dump: where it is and the line as printed.
struct dumped_row {
    int         line;
    std::string text;
};

struct dumped_regs {
    bool        present = false;
    std::string file;
    std::string where;                   // "FILE:LINE" of the block's header
    std::map<uint32_t, uint32_t> value;  // address -> value read
    std::map<uint32_t, dumped_row> row;  // address -> its row
};

struct register_snapshot {
    dumped_regs blk[BLK_COUNT];
};

// Registers by address as the chips' decoders read them: what a dump shows,
// 0 where it shows nothing. The map must outlive the span.
reg_span span_of(const std::map<uint32_t, uint32_t> &regs);

// Adds the blocks of one text to snap (a block dumped again replaces the
// earlier one). Throws input_error at the first fault, or when the text
// holds no dump at all.
void read_dump(std::istream &in, const std::string &name, register_snapshot &snap);
