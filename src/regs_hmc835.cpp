// The HMC835LP6GE register map: initialisation and dump table of the HMC835
// pair. Register 0 reads the chip ID and is written for the soft reset
// (bit 5); register 7 bit 20 restarts the lock-detect timer training.

#include "reg_desc.h"

namespace {

constexpr uint8_t RO = REG_RD;
constexpr uint8_t WO = REG_WR;
constexpr uint8_t RW = REG_RD | REG_WR;
constexpr uint8_t DL = REG_DELAY;

}  // namespace

constexpr reg_desc hmc835_regs[30] = {
    // addr  flags  init      reset     description
    {0x00,  RO,    0xC7701A, 0xC7701A, "Chip ID = 0xC7701A"},
    {0x00,  WO,    0x20,     0xC7701A, "soft reset: program reg 0 with RESET (reg0[5]) = 1"},
    {0x00,  DL,    0xA,      0xC7701A, "delay 10us"},
    {0x00,  WO,    0x0,      0xC7701A, "program reg 0 with RESET (reg0[5]) = 0"},
    {0x01,  RW,    0x3,      0x3,      "Chip Enable"},
    {0x02,  RW,    0xA,      0x1,      "REFDIV"},                 // 100 MHz / 10 = 10 MHz PFD
    {0x03,  RW,    0x190,    0x19,     "Frequency Integer"},      // N = 400: VCO 4000 MHz
    {0x04,  RW,    0x0,      0x0,      "Frequency Fractional"},
    {0x06,  RW,    0x3078A,  0x30F0A,  "Delta Sigma Modulator"},
    {0x07,  RW,    0x200844, 0x200844, "Lock Detect"},
    {0x08,  RW,    0x41BFFF, 0x1BFFF,  "Analog EN"},
    {0x09,  RW,    0x146850, 0x547264, "Charge Pump"},
    {0x0A,  RW,    0x2046,   0x2046,   "VCO AutoCal Configuration"},
    {0x0B,  RW,    0x7C061,  0x7C021,  "PD/CP"},
    {0x0C,  RW,    0x0,      0x0,      "Exact Frequency"},
    {0x0F,  RW,    0x1,      0x1,      "GPO"},
    {0x10,  RO,    0x80,     0x80,     "Tuning"},
    {0x11,  RO,    0x7FFFF,  0x7FFFF,  "SAR"},
    {0x12,  RO,    0x1C,     0x1C,     "GPO/LD"},
    {0x13,  RO,    0x1259,   0x1259,   "BIST = 0x1259"},
    {0x14,  RW,    0x630,    0x220,    "Auxiliary SPI"},
    {0x15,  RW,    0xF48A0,  0xF48A0,  "Manual VCO Config"},
    {0x16,  RW,    0x684,    0x6C1,    "Gain Divider"},           // [5:0] = 4: 1000 MHz out
    {0x17,  RW,    0xBB,     0x1AB,    "Modes"},
    {0x18,  RW,    0x54C1,   0x54C1,   "Bias"},
    {0x19,  RW,    0xAB2,    0xAAA,    "Cals"},
    {0x1A,  RW,    0xB29D0B, 0xB29D0B, "Seed"},
    {0x07,  WO,    0x300844, 0x200844, "Lock Detect"},            // [20] restart LD training
    {0x07,  WO,    0x200844, 0x200844, "Lock Detect"},
    {0x00,  0,     0x0,      0x0,      nullptr},
};
