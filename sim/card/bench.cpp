// Bench defaults: what a freshly set-up bench provides.

#include "card/bench.h"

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
