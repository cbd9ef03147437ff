// Cost of one FPGA register read through the transport this probe is linked
// with (the simulated card of tanager-sim, or the PCIe driver of tanager-drv
// with the driver stand-in preloaded). Prints "<register> <ns per read>" for
// the scratch register and for the ADC 0 FIFO read port.

#include <cstdint>
#include <cstdio>

#include "bench_support.h"
#include "zt_platform.h"

namespace {

double ns_per_read(uint32_t offset, int reads)
{
    uint32_t v = 0;
    return bench::mean_ns(reads, [&] { read_reg32(fd, base, offset, &v); });
}

}  // namespace

int main()
{
    if (zt_transport_open() != 0)
        return 1;
    constexpr int READS = 20000;
    ns_per_read(0x5FF4, 1000);  // warm up
    std::printf("scratch %.1f\n", ns_per_read(0x5FF4, READS));
    std::printf("fifo %.1f\n", ns_per_read(0x8000, READS));
    zt_transport_close();
    return 0;
}
