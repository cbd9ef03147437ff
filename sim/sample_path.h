// The sample path of one AD9234: the bench's analog input on each channel,
// the ADC's conversion, test modes and output format, the JESD204 link and
// the FPGA's format conversion, down to the 32-bit word a FIFO stores.
//
// A sample is a function of its index k, counted from the start of the
// FIFO's write enable, so that a capture is the same for the same seed.
#pragma once

#include <cstdint>

struct card_state;

// The code channel ch (0 = A, 1 = B) of ADC adc converts at sample k, from
// its analog input alone: round(amp sin(2 pi f k / fs + phase) + noise),
// clipped to the 12-bit range -2048..2047.
int32_t  sample_path_code(const card_state &card, int adc, int ch, uint64_t k, double fs_hz);

// The FIFO word of sample k: channel A in bits 31..16, channel B in 15..0,
// each half sample << 4 | 4 tail bits; garbage when the link is garbled
// (scrambling set differently at its two ends).
uint32_t sample_path_word(const card_state &card, int adc, uint64_t k, double fs_hz, bool garbled);

// The largest magnitude the channel's input reaches, in codes (0 to 2048),
// and whether it goes beyond what 12 bits hold.
uint32_t sample_path_peak(const card_state &card, int adc, int ch);
bool     sample_path_overrange(const card_state &card, int adc, int ch);
