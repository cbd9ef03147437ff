// The FPGA's GPIO control core (window block 0x5000).
//
// Read-write registers keep what was written (within their bits); the card
// reads the lines they drive (reset, power-down, chip enable, JESD204 reset)
// with gpio_line. Read-only registers show the core's inputs, which the card
// sets before a read: straps, lock-detect pins, the sample path's overrange
// and peak, the FIFO status, the build's version and signature.
#pragma once

#include <cstdint>

#include "chips/le.h"

#include "chips/gpio_decode.h"
#include "chips/gpio_map.h"

// What the core's read-only registers show, set by the card.
struct gpio_inputs {
    le32     strap;
    le32     fpga_version;
    le32     fpga_signature;
    le32     lmk_ld;           // [0] LD1 [1] LD2
    le32     hmc_ld;
    le32     fifo_status[2];   // one FIFO's half of GPIO_FIFO_STATUS each
    le32     ovr;              // channels (2 adc + ch) over range now
    le32     peak[4];          // their peak magnitude now
};

struct gpio_state {
    le32        reg[0x400];    // one word per 32-bit register of the 4 KiB block
    le32        ovr_hold;      // ADC_OVR: sticky overrange, [0] ADC0 A [1] ADC0 B [2] ADC1 A [3] ADC1 B
    le32        peak_hold[4];  // ADC_x_y_RANGE: peak magnitude since ADC_RANGE_CLR
    gpio_inputs in;
};

// Which inputs a read of a register samples, so that the card sets only
// those that cost to find out.
enum gpio_sample : uint8_t {
    GPIO_SAMPLES_NOTHING,     // a register, a strap or the build
    GPIO_SAMPLES_LOCKS,       // the lock-detect pins
    GPIO_SAMPLES_FIFOS,
    GPIO_SAMPLES_RANGES,
};
gpio_sample gpio_samples(uint32_t reg_offset);

// What a write did besides changing the register (gpio_write's result).
inline constexpr uint32_t GPIO_DID_LMK_RESET = 1u << 0;  // LMK04828_RST went or stays high
inline constexpr uint32_t GPIO_DID_SYNC_EDGE = 1u << 1;  // a rising edge of LMK04828_SYNC
inline constexpr uint32_t GPIO_DID_FIFO_CTRL = 1u << 2;  // ADC_FIFO_RST / _WR_EN written

void     gpio_power_on(gpio_state &g);
uint32_t gpio_read(gpio_state &g, uint32_t reg_offset);
uint32_t gpio_write(gpio_state &g, uint32_t reg_offset, uint32_t value);
// The line an output field drives, as written.
bool     gpio_line(const gpio_state &g, const reg_field &line);
