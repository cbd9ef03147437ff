// The sample path of one AD9234: the bench's analog input on each channel,
// the ADC's conversion, test modes and output format, the JESD204 link and
// the FPGA's format conversion, down to the 32-bit word a FIFO stores.
//
// A sample is a function of its index k, counted from the start of the
// FIFO's write enable, so that a capture is the same for the same seed.
#pragma once

#include <cstdint>

#include "chips/le.h"

#include "models/ad9234.h"

// A tone with noise, as the bench feeds one ADC channel.
struct analog_input {
    lef64  freq_hz;     // tone frequency
    lef64  amplitude;   // peak, in ADC codes (full scale 2048)
    lef64  phase_deg;
    lef64  noise_rms;   // in ADC codes
};
// Whether a loaded input is one the sample path computes with: finite
// figures, none negative but the phase, each below a bound far beyond a
// bench's (no NaN passes).
bool analog_input_in_range(const analog_input &in);

// The converter an input goes through (bench_state::converter).
inline constexpr uint32_t CONVERTER_IDEAL     = 0;  // the input rounded: exact samples
inline constexpr uint32_t CONVERTER_DATASHEET = 1;  // the AD9234-1000 as its datasheet shows it

// The datasheet converter's figures (typical, 1 GSPS, -1 dBFS input; the
// choices the model makes, where the datasheet leaves them, marked (?)):
//   thermal noise          0.8669 codes rms: with the 12-bit quantization,
//                          a noise density of -151 dBFS/Hz, SNRFS 64.0 dB
//   aperture jitter        55 fs rms
//   sampling clock jitter  115 fs rms (?), chosen so that SNRFS at 340 MHz
//                          is the datasheet's 63.4 dB
//   total jitter           127.5 fs rms: SNRFS 63.0 dB at 450 MHz
//   HD2, HD3               -82 dBFS (?) and -79 dBFS at -1 dBFS, from a
//                          memoryless polynomial, so they fall 2 and 3 dB
//                          per dB of input; the same at every frequency (?):
//                          SFDR 79 dBFS
inline constexpr double CONVERTER_THERMAL_RMS = 0.8669244;   // codes
inline constexpr double CONVERTER_JITTER_S    = 127.5e-15;   // sqrt(55^2 + 115^2) fs
inline constexpr double CONVERTER_HD2_COEF    = 2.0e-4;      // x^2 term, x in full scales: HD2 = c2 x^2 / 2
inline constexpr double CONVERTER_HD3_COEF    = 6.33957e-4;  // x^3 term: HD3 = c3 x^3 / 4

// Everything one ADC's words depend on.
struct sample_chain {
    const ad9234_state *adc;
    int                 adc_index;          // 0 or 1
    const analog_input *input;              // its channels A and B
    uint32_t            seed;               // the noise seed
    bool                fpga_offset_binary; // GPIO data format bit
    uint32_t            converter;          // CONVERTER_*
};

// The code a channel (2 adc + ch) converts at sample k, from its analog
// input alone, through the ideal converter: round(amp sin(2 pi f k / fs +
// phase) + noise), clipped to the 12-bit range -2048..2047.
int32_t  sample_path_code(const analog_input &in, uint32_t seed, uint32_t channel, uint64_t k, double fs_hz);

// The same through the datasheet converter: the input sampled at a
// jittered instant, bent by the converter's nonlinearity, with its thermal
// noise added, then rounded and clipped. The input's own noise is the same
// as the ideal converter's.
int32_t  sample_path_convert(const analog_input &in, uint32_t seed, uint32_t channel, uint64_t k, double fs_hz);

// The FIFO word of sample k: channel A in bits 31..16, channel B in 15..0,
// each half sample << 4 | 4 tail bits; garbage when the link is garbled
// (scrambling set differently at its two ends).
uint32_t sample_path_word(const sample_chain &c, uint64_t k, double fs_hz, bool garbled);

// The largest magnitude the samples reach, in codes (0 to 2048): the tone
// and 3 sigma of the noise, the converter's (CONVERTER_*) included; and
// whether it goes beyond what 12 bits hold.
uint32_t sample_path_peak(const analog_input &in, uint32_t converter);
bool     sample_path_overrange(const analog_input &in, uint32_t converter);
