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

// Clock-tree scenarios a bench can set (tanager-simctl scenario ...).
struct clock_scenario {
    uint32_t pll_never_lock;  // bit 0 LMK04828 PLL1, bit 1 PLL2, bit 2 the HMC835 pair
    uint32_t lmk_one_ld;      // 1: only RB_PLL1_LD reports lock, 2: only RB_PLL2_LD
    uint32_t link_never[2];   // per JESD204 core
    uint32_t link_reruns[2];  // SYSREF sequences a core needs after leaving reset
};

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
    uint32_t ordering_option_b;  // GPIO 0x000 bit 0 strap
    uint32_t fpga_version;       // top byte of GPIO VER
    uint32_t fpga_signature;     // GPIO SIG
    uint32_t seed;               // noise seed of the sample path
    analog_input input[4];       // ADC0 A, ADC0 B, ADC1 A, ADC1 B
    uint32_t ref_fpga_present;   // 10 MHz from the FPGA into CLKin0
    uint32_t ref_fp_present;     // 10 MHz on the front panel into CLKin1
    uint32_t ext_clk_present;    // 1 GHz sampling clock on the front panel
    uint32_t faults[16];         // fault switches, see fault ids in the models
    fifo_bench fifo[2];          // sample FIFO faults of ADC 0, ADC 1
    clock_scenario clocks;       // clock-tree scenarios (sim/clock_tree.cpp)
    uint32_t spi_fault[4];       // per SPI controller: SPI_FAULT_* flags (spi_controller_model.h)
    uint32_t chip_fault[4];      // LMK04828, HMC835 pair, AD9234 0, 1: CHIP_FAULT_* (same header)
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
