// What bring-up (i b0 / i b1) leaves in the chips' and receivers' registers,
// from the tool's own initialisation tables and its SYSREF sequence, and the
// differences of a dump from it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dump_file.h"

// Every register bring-up writes, at the value it leaves there (the last
// write of the initialisation table, the SYSREF sequence's for the LMK04828).
std::map<uint32_t, uint32_t> bringup_values(dump_block blk, bool external);

struct expected_reg {
    uint32_t    addr;
    uint32_t    value;  // the last value bring-up writes
    uint32_t    keep;   // the bits that read back what was written
    const char *desc;
};

// The registers of a block to compare after bring-up in the given mode: only
// registers bring-up writes and a dump shows, at their final value; bits
// that clear themselves or report status are left out. Empty for blocks
// bring-up leaves alone (the GPIO core's dump; the HMC835 with the external
// clock).
std::vector<expected_reg> expected_after_bringup(dump_block blk, bool external);

struct reg_difference {
    std::string device;
    uint32_t    addr;
    std::string desc;
    uint32_t    expected;
    uint32_t    actual;
};

std::vector<reg_difference> differences(const register_snapshot &snap, bool external);
