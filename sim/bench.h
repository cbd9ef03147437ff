// What a bench sets on the simulated card: straps, the FPGA build, the
// reference and sampling clocks, the analog inputs and injected faults.
#pragma once

#include <cstdint>

struct analog_input {
    double freq_hz;     // tone frequency
    double amplitude;   // peak, in ADC codes (full scale 2048)
    double phase_deg;
    double noise_rms;   // in ADC codes
};

struct bench_state {
    uint32_t ordering_option_b;  // GPIO 0x000 bit 0 strap
    uint32_t fpga_version;       // top byte of GPIO VER
    uint32_t fpga_signature;     // GPIO SIG
    uint32_t seed;               // noise seed of the sample path
    analog_input input[4];       // ADC0 A, ADC0 B, ADC1 A, ADC1 B
    uint32_t ref_fpga_present;   // 10 MHz from the FPGA into CLKin0
    uint32_t ref_fp_present;     // 10 MHz on the front panel into CLKin1
    uint32_t ext_clk_present;    // 1 GHz sampling clock on the front panel
    uint32_t faults[16];         // fault switches, see fault ids in the models
};

// The carrier's 16-bit local-bus bridge: a 32-bit register is reached as two
// halves; the bridge latches the low half of a write until the high half
// arrives, and the high half of a read until it is asked for.
struct lb_bridge_state {
    uint32_t wr_addr;
    uint32_t wr_low;
    uint32_t wr_valid;
    uint32_t rd_addr;
    uint32_t rd_high;
    uint32_t rd_valid;
};

void bench_defaults(bench_state &bench);
