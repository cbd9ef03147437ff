// What a bench sets on the simulated card: straps, the FPGA build, the
// reference and sampling clocks, the analog inputs and injected faults.
#pragma once

#include <cstdint>

#include "chips/le.h"

#include "clocks/clock_timing.h"
#include "fpga/fifo.h"
#include "signal/sample_path.h"

// Faults of the sample FIFOs' write side that a bench can set, per ADC.
inline constexpr uint32_t FIFO_FAULT_NONE        = 0;
inline constexpr uint32_t FIFO_FAULT_NEVER_FILLS = 1;  // takes no word: stays empty
inline constexpr uint32_t FIFO_FAULT_TEST_WORDS  = 2;  // takes test_words in a cycle, not samples
inline constexpr int      FIFO_TEST_WORDS_MAX    = 16;

struct fifo_bench {
    le32     fault;                              // FIFO_FAULT_*
    le32     test_word_count;                    // 1 to FIFO_TEST_WORDS_MAX
    le32     test_words[FIFO_TEST_WORDS_MAX];    // FIFO words as the read port returns them
};
// Whether a loaded FIFO fault is one a bench can set (test words: at least one).
bool fifo_bench_in_range(const fifo_bench &f);

struct bench_state {
    le32     ordering_option_b;  // GPIO_STRAPS bit 0 strap
    le32     fpga_version;       // top byte of GPIO_VER
    le32     fpga_signature;     // GPIO_SIG
    le32     seed;               // noise seed of the sample path
    analog_input input[4];       // ADC0 A, ADC0 B, ADC1 A, ADC1 B
    le32     ref_fpga_present;   // 10 MHz from the FPGA into CLKin0
    le32     ref_fp_present;     // 10 MHz on the front panel into CLKin1
    le32     ext_clk_present;    // 1 GHz sampling clock on the front panel
    fifo_bench fifo[2];          // sample FIFO faults of ADC 0, ADC 1
    clock_scenario clocks;       // clock-tree scenarios
    le32     spi_fault[4];       // per SPI controller: SPI_FAULT_* flags (fpga/spi_controller.h)
    le32     chip_fault[4];      // LMK04828, HMC835 pair, AD9234 0, 1: CHIP_FAULT_* (chips/spi_line.h)
    le32     phase_fixed;        // 1: every capture starts at the inputs' set phases with seeded
                                 // noise; 0 (free): where the card's time puts it, noise fresh
    fifo_bit_fault bit_fault[2][2];  // per ADC, channel A then B: a wrong bit of the transport
                                     // layer; cleared at power-on (the FPGA's mapping reloads)
    le32     converter;          // CONVERTER_* (signal/sample_path.h) of all four channels
    le32     reserved;           // keeps the record a whole number of 8 bytes
};

void bench_defaults(bench_state &bench);

// Which part of a loaded bench is out of the range a bench can set ("bench
// settings", "data-path faults", "analog inputs", "FIFO faults", "SPI and
// chip faults", "clock scenarios"; the first found in that order), or null.
const char *bench_out_of_range(const bench_state &bench);
