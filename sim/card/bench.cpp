// Bench defaults: what a freshly set-up bench provides.

#include "card/bench.h"

#include "fpga/spi_controller.h"
#include "models/spi_line.h"

#include <cstring>

void bench_defaults(bench_state &bench)
{
    std::memset(&bench, 0, sizeof bench);
    bench.ordering_option_b = 0;
    bench.fpga_version      = 0x12;
    bench.fpga_signature    = 0x54414E47;  // "TANG"
    bench.seed              = 1;
    // Coherent tones: 41, 51, 61 and 71 whole cycles in a 4096-sample
    // capture at 1 GSPS (about 10, 12.5, 15 and 17.3 MHz), at -1 dBFS
    // (2048 x 10^(-1/20) codes) from a clean source, into the converter as
    // its datasheet shows it, whose own noise and distortion they then carry.
    const double freq[4] = {41 * 1.0e9 / 4096, 51 * 1.0e9 / 4096, 61 * 1.0e9 / 4096,
                            71 * 1.0e9 / 4096};  // Hz
    for (int i = 0; i < 4; ++i)
        bench.input[i] = analog_input{freq[i], 1825.2819213, 0.0, 0.0};
    bench.converter = CONVERTER_DATASHEET;
    bench.ref_fpga_present = 1;
    bench.ref_fp_present   = 0;
    bench.ext_clk_present  = 1;
}

bool fifo_bench_in_range(const fifo_bench &f)
{
    return !(f.fault > FIFO_FAULT_TEST_WORDS || f.test_word_count > FIFO_TEST_WORDS_MAX ||
             (f.fault == FIFO_FAULT_TEST_WORDS && f.test_word_count == 0));
}

const char *bench_out_of_range(const bench_state &b)
{
    auto flag = [](uint32_t v) { return v > 1; };
    if (flag(b.ordering_option_b) || b.fpga_version > 255 || flag(b.ref_fpga_present) || flag(b.ref_fp_present) ||
        flag(b.ext_clk_present) || flag(b.phase_fixed) || b.converter > CONVERTER_DATASHEET)
        return "bench settings";
    for (const auto &adc : b.bit_fault)
        for (const fifo_bit_fault &f : adc)
            if (!fifo_bit_fault_in_range(f))
                return "data-path faults";
    for (const analog_input &in : b.input)
        if (!analog_input_in_range(in))
            return "analog inputs";
    for (const fifo_bench &f : b.fifo)
        if (!fifo_bench_in_range(f))
            return "FIFO faults";
    for (int i = 0; i < 4; ++i)
        if ((b.spi_fault[i] & ~(SPI_FAULT_NEVER_DONE | SPI_FAULT_CTRL_MISMATCH)) != 0 ||
            b.chip_fault[i] > CHIP_FAULT_ZEROS)
            return "SPI and chip faults";
    if (!clock_scenario_in_range(b.clocks))
        return "clock scenarios";
    return nullptr;
}
