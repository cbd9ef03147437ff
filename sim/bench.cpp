// Bench defaults: what a freshly set-up bench provides.

#include "bench.h"

#include <cstring>

// Clears the whole bench_state first, so each fault and scenario not set below starts at zero,
// then provides the FPGA reference and the external clock but no front-panel reference.
void bench_defaults(bench_state &bench)
{
    std::memset(&bench, 0, sizeof bench);
    bench.ordering_option_b = 0;
    bench.fpga_version      = 0x12;
    bench.fpga_signature    = 0x54414E47;  // "TANG"
    bench.seed              = 1;
    const double freq[4] = {10.0e6, 12.5e6, 15.0e6, 17.5e6};  // Hz
    for (int i = 0; i < 4; ++i)
        bench.input[i] = analog_input{freq[i], 1500.0, 0.0, 2.0};
    bench.ref_fpga_present = 1;
    bench.ref_fp_present   = 0;
    bench.ext_clk_present  = 1;
}
