// The sample path of one AD9234: the bench's analog input on each channel,
// the ADC's conversion, test modes and output format, the JESD204 link and
// the FPGA's format conversion, down to the 32-bit word a FIFO stores.
//
// A sample is a function of its index k, counted from the start of the
// FIFO's write enable, so that a capture is the same for the same seed.
#pragma once

#include <cstdint>

#include "util/le.h"

#include "chips/ad9234.h"

// A tone with noise, as the bench feeds one ADC channel.
struct analog_input {
    lef64  freq_hz;     // tone frequency
    lef64  amplitude;   // peak, in ADC codes (full scale 2048)
    lef64  phase_deg;
    lef64  noise_rms;   // in ADC codes
};

// Everything one ADC's words depend on.
struct sample_chain {
    const ad9234_state *adc;
    int                 adc_index;          // 0 or 1
    const analog_input *input;              // its channels A and B
    uint32_t            seed;               // the noise seed
    bool                fpga_offset_binary; // GPIO data format bit
};

// The code a channel (2 adc + ch) converts at sample k, from its analog
// input alone: round(amp sin(2 pi f k / fs + phase) + noise), clipped to the
// 12-bit range -2048..2047.
int32_t  sample_path_code(const analog_input &in, uint32_t seed, uint32_t channel, uint64_t k, double fs_hz);

// The FIFO word of sample k: channel A in bits 31..16, channel B in 15..0,
// each half sample << 4 | 4 tail bits; garbage when the link is garbled
// (scrambling set differently at its two ends).
uint32_t sample_path_word(const sample_chain &c, uint64_t k, double fs_hz, bool garbled);

// The largest magnitude the input reaches, in codes (0 to 2048), and whether
// it goes beyond what 12 bits hold.
uint32_t sample_path_peak(const analog_input &in);
bool     sample_path_overrange(const analog_input &in);
