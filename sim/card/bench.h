// What a bench sets on the simulated card: straps, the FPGA build, the
// reference and sampling clocks, the analog inputs and injected faults.
#pragma once

#include <cstdint>

#include "clocks/clock_timing.h"
#include "signal/sample_path.h"

// Faults of the sample FIFOs' write side that a bench can set, per ADC.
inline constexpr uint32_t FIFO_FAULT_NONE        = 0;
inline constexpr uint32_t FIFO_FAULT_NEVER_FILLS = 1;  // takes no word: stays empty
inline constexpr uint32_t FIFO_FAULT_TEST_WORDS  = 2;  // takes test_words in a cycle, not samples
inline constexpr int      FIFO_TEST_WORDS_MAX    = 16;

struct fifo_bench {
    uint32_t fault;                              // FIFO_FAULT_*
    uint32_t test_word_count;                    // 1 to FIFO_TEST_WORDS_MAX
    uint32_t test_words[FIFO_TEST_WORDS_MAX];    // FIFO words as the read port returns them
};

struct bench_state {
    uint32_t ordering_option_b;  // GPIO_STRAPS bit 0 strap
    uint32_t fpga_version;       // top byte of GPIO_VER
    uint32_t fpga_signature;     // GPIO_SIG
    uint32_t seed;               // noise seed of the sample path
    analog_input input[4];       // ADC0 A, ADC0 B, ADC1 A, ADC1 B
    uint32_t ref_fpga_present;   // 10 MHz from the FPGA into CLKin0
    uint32_t ref_fp_present;     // 10 MHz on the front panel into CLKin1
    uint32_t ext_clk_present;    // 1 GHz sampling clock on the front panel
    fifo_bench fifo[2];          // sample FIFO faults of ADC 0, ADC 1
    clock_scenario clocks;       // clock-tree scenarios
    uint32_t spi_fault[4];       // per SPI controller: SPI_FAULT_* flags (fpga/spi_controller.h)
    uint32_t chip_fault[4];      // LMK04828, HMC835 pair, AD9234 0, 1: CHIP_FAULT_* (chips/spi_line.h)
    uint32_t phase_fixed;        // 1: every capture starts at the inputs' set phases with seeded
                                 // noise; 0 (free): where the card's time puts it, noise fresh
};

void bench_defaults(bench_state &bench);
