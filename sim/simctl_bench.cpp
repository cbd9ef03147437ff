// tanager-simctl commands of the bench and the window: show, show bench,
// bench strap / version / signature.

#include <cstdio>

#include "simctl.h"

namespace {

// ---- show: the window as its blocks hold it ---------------------------------

// A block's register file, or null for a block that keeps none.
using block_regs_fn = const uint32_t *(*)(const card_state &card);

struct window_block {
    uint32_t      base;
    const char   *name;
    block_regs_fn regs;
};

// show reads these arrays directly and never goes through the models: a read
// has side effects on the hardware (a FIFO read pops a sample, the JESD204
// error status clears), and looking must not change the card. What a block
// computes on a read (status, lock and link readbacks) is therefore not shown.
constexpr window_block window_blocks[] = {
    {0x1000, "SPI/SDIO controller of the LMK04828",   [](const card_state &c) -> const uint32_t * { return c.spi[0].reg; }},
    {0x2000, "SPI/SDIO controller of the HMC835 pair", [](const card_state &c) -> const uint32_t * { return c.spi[1].reg; }},
    {0x3000, "SPI/SDIO controller of AD9234 0",       [](const card_state &c) -> const uint32_t * { return c.spi[2].reg; }},
    {0x4000, "SPI/SDIO controller of AD9234 1",       [](const card_state &c) -> const uint32_t * { return c.spi[3].reg; }},
    {0x5000, "ZT GPIO Core",                          [](const card_state &c) -> const uint32_t * { return c.gpio.reg; }},
    {0x6000, "Xilinx JESD204 Core 0",                 [](const card_state &c) -> const uint32_t * { return c.jesd[0].reg; }},
    {0x7000, "Xilinx JESD204 Core 1",                 [](const card_state &c) -> const uint32_t * { return c.jesd[1].reg; }},
    {0x8000, "ADC 0 sample FIFO read port",           nullptr},
    {0x9000, "ADC 1 sample FIFO read port",           nullptr},
};

constexpr uint32_t BLOCK_WORDS = 0x1000 / 4;

int run_show(card_state &card, int argc, char **argv);
SIMCTL_COMMAND(show, "show", "", "the window: every register that holds a value other than 0",
               run_show);

int run_show(card_state &card, int argc, char **)
{
    if (argc != 0)
        return simctl_usage(&simctl_cmd_show);
    std::printf("%llu accesses, %llu bad accesses since power-on\n",
                static_cast<unsigned long long>(card.accesses),
                static_cast<unsigned long long>(card.bad_accesses));
    for (const window_block &b : window_blocks) {
        std::printf("\n0x%04X %s\n", static_cast<unsigned>(b.base), b.name);
        if (b.regs == nullptr) {
            std::printf("(a read takes a sample: not shown)\n");
            continue;
        }
        const uint32_t *regs = b.regs(card);
        for (uint32_t i = 0; i < BLOCK_WORDS; ++i)
            if (regs[i] != 0)
                std::printf("0x%04X  0x%08X\n", static_cast<unsigned>(b.base + 4 * i),
                            static_cast<unsigned>(regs[i]));
    }
    return 0;
}

// ---- the bench inputs -------------------------------------------------------

// GPIO registers the bench inputs feed (block offsets).
constexpr uint32_t GPIO_STRAPS = 0x000;  // [0] ORDERING_OPTION_B
constexpr uint32_t GPIO_VER    = 0xFF8;  // [31:24] FPGA version
constexpr uint32_t GPIO_SIG    = 0xFFC;

int run_show_bench(card_state &card, int argc, char **argv);
SIMCTL_COMMAND(show_bench, "show bench", "", "the bench inputs, one 'name = value' per line",
               run_show_bench);

int run_show_bench(card_state &card, int argc, char **)
{
    if (argc != 0)
        return simctl_usage(&simctl_cmd_show_bench);
    const bench_state &b = card.bench;
    std::printf("strap = %u\n", static_cast<unsigned>(b.ordering_option_b));
    std::printf("version = %u\n", static_cast<unsigned>(b.fpga_version));
    std::printf("signature = 0x%08X\n", static_cast<unsigned>(b.fpga_signature));
    std::printf("seed = %u\n", static_cast<unsigned>(b.seed));
    std::printf("ref_fpga = %u\n", static_cast<unsigned>(b.ref_fpga_present));
    std::printf("ref_fp = %u\n", static_cast<unsigned>(b.ref_fp_present));
    std::printf("ext_clk = %u\n", static_cast<unsigned>(b.ext_clk_present));
    for (int i = 0; i < 4; ++i) {
        const analog_input &in = b.input[i];
        std::printf("input%d.freq_hz = %.17g\n", i, in.freq_hz);
        std::printf("input%d.amplitude = %.17g\n", i, in.amplitude);
        std::printf("input%d.phase_deg = %.17g\n", i, in.phase_deg);
        std::printf("input%d.noise_rms = %.17g\n", i, in.noise_rms);
    }
    return 0;
}

// A bench input that a GPIO register also holds: the number, no greater than
// max, goes to the bench and into the register's field of max's width at shift.
struct gpio_setting {
    uint32_t bench_state::*input;
    uint32_t max, gpio_off, shift;
};

int set_bench(const simctl_command *cmd, const gpio_setting &s, card_state &card, int argc, char **argv)
{
    uint32_t v = 0;
    if (argc != 1 || !simctl_parse_u32(argv[0], s.max, &v))
        return simctl_usage(cmd);
    card.bench.*s.input = v;
    uint32_t &reg = card.gpio.reg[s.gpio_off / 4];
    reg = (reg & ~(s.max << s.shift)) | v << s.shift;
    return 0;
}

int run_bench_strap(card_state &card, int argc, char **argv);
SIMCTL_COMMAND(bench_strap, "bench strap", "<0|1>",
               "set the ORDERING_OPTION_B strap (GPIO 0x000 bit 0)", run_bench_strap);

int run_bench_strap(card_state &card, int argc, char **argv)
{
    return set_bench(&simctl_cmd_bench_strap, {&bench_state::ordering_option_b, 1, GPIO_STRAPS, 0}, card,
                     argc, argv);
}

int run_bench_version(card_state &card, int argc, char **argv);
SIMCTL_COMMAND(bench_version, "bench version", "<0-255>",
               "set the FPGA version (top byte of GPIO VER, 0xFF8)", run_bench_version);

int run_bench_version(card_state &card, int argc, char **argv)
{
    return set_bench(&simctl_cmd_bench_version, {&bench_state::fpga_version, 0xFF, GPIO_VER, 24}, card, argc,
                     argv);
}

int run_bench_signature(card_state &card, int argc, char **argv);
SIMCTL_COMMAND(bench_signature, "bench signature", "<value>",
               "set the FPGA signature (GPIO SIG, 0xFFC)", run_bench_signature);

int run_bench_signature(card_state &card, int argc, char **argv)
{
    return set_bench(&simctl_cmd_bench_signature, {&bench_state::fpga_signature, 0xFFFFFFFF, GPIO_SIG, 0}, card,
                     argc, argv);
}

}  // namespace
