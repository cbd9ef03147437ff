// The Xilinx JESD204 receiver core's registers and fields (v7 register map),
// as the carrier's FPGA build instantiates it: four lanes, subclass 1,
// F = 1, K = 32. Core registers 0x000 to 0x03C, lane registers at
// 0x800 + 0x40 n. The one description the core's model, the decoder and the
// analyser read by name.
#pragma once

// Internal linkage on purpose: the compile-time checks take the tables'
// addresses, which a weak (inline) symbol would not give them.

#include <cstdint>

#include "chips/reg_row.h"

namespace jesd204 {

inline constexpr uint32_t JESD204_LANES_BASE = 0x800;
inline constexpr uint32_t JESD204_LANES_END  = 0x900;  // four lanes of 0x40

enum jesd204_kind : uint8_t {
    CFG,      // read-write, bits outside the mask read 0
    CONST,    // read-only, fixed by the build
    RESET,    // bit 0 self-clearing once the core clock runs
    LINK,     // reported by the link
};

constexpr uint32_t CORE_VERSION = 0x07020400;  // v7.2, revision 4

constexpr uint32_t RX_RESET       = 0x004;
constexpr uint32_t RX_ILA         = 0x008;
constexpr uint32_t RX_SCRAMBLING  = 0x00C;
constexpr uint32_t RX_TEST_MODES  = 0x018;
constexpr uint32_t RX_LINK_ERRORS = 0x01C;
constexpr uint32_t RX_F           = 0x020;
constexpr uint32_t RX_K           = 0x024;
constexpr uint32_t RX_LANES       = 0x028;
constexpr uint32_t RX_SUBCLASS    = 0x02C;
constexpr uint32_t RX_SYNC_STATUS = 0x038;

// Power-on values are those the core was generated with.
constexpr reg_row jesd204_rows[] = {
    // offset        kind   power-on      mask
    {0x000,          CONST, CORE_VERSION, 0x00000000, "version"},
    {RX_RESET,       RESET, 0x00000000,   0x00000001, "[0] reset, reads 1 until done"},
    {RX_ILA,         CFG,   0x00000001,   0x00000001, "[0] ILA support"},
    {RX_SCRAMBLING,  CFG,   0x00000000,   0x00000001, "[0] scrambling"},
    {0x010,          CFG,   0x00000000,   0x00010F01, "[16] SYSREF on re-sync, [11:8] LMFC delay, [0] always"},
    {0x014,          CFG,   0x00000003,   0x000000FF, "ILA multiframes - 1"},
    {RX_TEST_MODES,  CFG,   0x00000000,   0x00000007, "test modes"},
    {RX_LINK_ERRORS, LINK,  0x00000000,   0x00000000, "link error status, lanes 0 to 7"},
    {RX_F,           CFG,   0x00000000,   0x000000FF, "F - 1"},
    {RX_K,           CFG,   0x0000001F,   0x0000001F, "K - 1"},
    {RX_LANES,       CFG,   0x0000000F,   0x0000000F, "lanes in use (four lanes built)"},
    {RX_SUBCLASS,    CFG,   0x00000001,   0x00000003, "subclass"},
    {0x030,          CFG,   0x00000000,   0x000003FF, "RX buffer delay"},
    {0x034,          CFG,   0x00000000,   0x00000107, "error reporting"},
    {RX_SYNC_STATUS, LINK,  0x00000000,   0x00000000, "[16] SYSREF captured, [0] in sync"},
    {0x03C,          CONST, 0x00000000,   0x00000000, "link error status, lanes 8 to 11: none built"},
};

constexpr auto jesd204_map = make_reg_map<0x400, 4>(jesd204_rows);

// The fields of the core's registers (v7 register map; (?) where the
// behaviour is inferred). The card acts on those its links need; the others
// shift only what the card does not show (docs/card-model.md: every writable field).
constexpr reg_field RESET_BUSY       {RX_RESET, 0, 1, "reset, reads 1 until done"};
constexpr reg_field ILA_SUPPORT      {RX_ILA, 0, 1, "ILA support"};
constexpr reg_field SCRAMBLING       {RX_SCRAMBLING, 0, 1, "scrambling"};
constexpr reg_field SYSREF_ALWAYS    {0x010, 0, 1, "SYSREF always: not modelled"};
constexpr reg_field LMFC_DELAY       {0x010, 8, 4, "LMFC delay: shifts phase only"};
constexpr reg_field SYSREF_RESYNC    {0x010, 16, 1, "SYSREF required on re-sync: not modelled"};
constexpr reg_field ILA_MULTIFRAMES  {0x014, 0, 8, "ILA multiframes - 1: no effect"};
constexpr reg_field TEST_MODES       {RX_TEST_MODES, 0, 3, "test modes"};
constexpr reg_field F_MINUS_1        {RX_F, 0, 8, "F - 1"};
constexpr reg_field K_MINUS_1        {RX_K, 0, 5, "K - 1"};
constexpr reg_field LANES_IN_USE     {RX_LANES, 0, 4, "lanes in use"};
constexpr reg_field SUBCLASS         {RX_SUBCLASS, 0, 2, "subclass"};
constexpr reg_field RX_BUFFER_DELAY  {0x030, 0, 10, "RX buffer delay: shifts latency only"};
constexpr reg_field ERROR_REPORTING  {0x034, 0, 3, "error reporting over SYNC~: no effect (?)"};
constexpr reg_field ERROR_REINIT     {0x034, 8, 1, "re-initialisation on error: no effect (?)"};
constexpr reg_field IN_SYNC          {RX_SYNC_STATUS, 0, 1, "in sync"};
constexpr reg_field SYSREF_CAPTURED  {RX_SYNC_STATUS, 16, 1, "SYSREF captured"};

constexpr const reg_field *jesd204_fields[] = {
    &RESET_BUSY, &ILA_SUPPORT, &SCRAMBLING, &SYSREF_ALWAYS, &LMFC_DELAY, &SYSREF_RESYNC, &ILA_MULTIFRAMES,
    &TEST_MODES, &F_MINUS_1, &K_MINUS_1, &LANES_IN_USE, &SUBCLASS, &RX_BUFFER_DELAY, &ERROR_REPORTING,
    &ERROR_REINIT, &IN_SYNC, &SYSREF_CAPTURED,
};
static_assert(fields_fit(jesd204_map, jesd204_fields), "a receiver field outside its register or over another");

// Lane registers, word k of 0x800 + 0x40 n: 0-6 the received ILA
// configuration, 8 test-mode error count, 9 link error count (?).
constexpr int LANE_LINK_ERRORS = 9;
constexpr uint32_t LANE_STRIDE = 0x40;

// Lane n's register of word k.
constexpr uint32_t lane_reg(uint32_t n, uint32_t k) { return JESD204_LANES_BASE + LANE_STRIDE * n + 4 * k; }

}  // namespace jesd204
