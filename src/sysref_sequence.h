// The SYSREF synchronisation sequence of bring-up: LMK04828 (register, value)
// pairs; the SYNC pulse goes before pair 3. Pairs 0-2 repeat the
// initialisation values: normal SYNC mode, SYNC pin enabled, every output
// taking the SYNC. Pairs 3-5 keep SYSREF and DCLKout0-8 out of later SYNCs,
// ignore the pin and run SYSREF continuously, which is what the chip holds
// after bring-up.
#pragma once

#include <cstdint>

inline constexpr uint32_t sync_regs[6] = {0x139, 0x143, 0x144, 0x144, 0x143, 0x139};
inline constexpr uint32_t sync_vals[6] = {0x00,  0x11,  0x00,  0x9F,  0x10,  0x03};
inline constexpr int sync_pulse_before = 3;
