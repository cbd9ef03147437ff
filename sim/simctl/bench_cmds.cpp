// tanager-simctl commands of the bench and the window: show, show bench,
// bench strap / version / signature.

#include <cstdio>
#include <cstring>

#include "simctl/simctl.h"
#include "util/parse.h"

namespace {

// ---- show: the window as its blocks hold it ---------------------------------

// A block's register file, or null for a block that keeps none.
using block_regs_fn = const le32 *(*)(const card_state &card);

// One row for each 0x1000-byte block of the window. The order of the rows is the order in which
// show prints the blocks.
struct window_block {
    // Byte offset of the block in the window. run_show adds 4 * i to it to print the address of
    // word i.
    uint32_t      base;
    const char   *name;
    // Returns a pointer into the card passed to it, so the result is good only as long as that
    // card is. Null marks a block that show names but does not list.
    block_regs_fn regs;
};

// show reads these arrays directly and never goes through the models: a read
// has side effects on the hardware (a FIFO read pops a sample, the JESD204
// error status clears), and looking must not change the card. What a block
// computes on a read (status, lock and link readbacks) is therefore not shown.
constexpr window_block window_blocks[] = {
    {0x1000, "SPI/SDIO controller of the LMK04828",   [](const card_state &c) -> const le32 * { return c.spi[0].reg; }},
    {0x2000, "SPI/SDIO controller of the HMC835 pair", [](const card_state &c) -> const le32 * { return c.spi[1].reg; }},
    {0x3000, "SPI/SDIO controller of AD9234 0",       [](const card_state &c) -> const le32 * { return c.spi[2].reg; }},
    {0x4000, "SPI/SDIO controller of AD9234 1",       [](const card_state &c) -> const le32 * { return c.spi[3].reg; }},
    {0x5000, "ZT GPIO Core",                          [](const card_state &c) -> const le32 * { return c.gpio.reg; }},
    {0x6000, "Xilinx JESD204 Core 0",                 [](const card_state &c) -> const le32 * { return c.jesd[0].reg; }},
    {0x7000, "Xilinx JESD204 Core 1",                 [](const card_state &c) -> const le32 * { return c.jesd[1].reg; }},
    {0x8000, "ADC 0 sample FIFO read port",           nullptr},
    {0x9000, "ADC 1 sample FIFO read port",           nullptr},
};

// 1024 words. run_show indexes every register file up to this bound, so an array returned by a row
// of window_blocks must hold at least that many words.
constexpr uint32_t BLOCK_WORDS = 0x1000 / 4;

int run_show(card_state &card, int argc, char **argv);

// Lists the stored words that are not zero, block by block. A register missing from the output
// therefore holds 0, and a block with nothing but its heading is all zeros. The clock tree is not
// settled first, so the command leaves the card as it found it.
int run_show(card_state &card, int argc, char **)
{
    if (argc != 0)
        return simctl_usage(CMD_SHOW);
    std::printf("%llu accesses, %llu bad accesses since power-on\n",
                static_cast<unsigned long long>(card.accesses),
                static_cast<unsigned long long>(card.bad_accesses));
    for (const window_block &b : window_blocks) {
        std::printf("\n0x%04X %s\n", static_cast<unsigned>(b.base), b.name);
        // This test has to come before the call below, because the FIFO rows carry a null function
        // pointer.
        if (b.regs == nullptr) {
            std::printf("(a read takes a sample: not shown)\n");
            continue;
        }
        const le32 *regs = b.regs(card);
        // i counts words while the printed address counts bytes: word 3 of the block at 0x5000
        // appears as 0x500C.
        for (uint32_t i = 0; i < BLOCK_WORDS; ++i)
            if (regs[i] != 0)
                std::printf("0x%04X  0x%08X\n", static_cast<unsigned>(b.base + 4 * i),
                            static_cast<unsigned>(regs[i]));
    }
    return 0;
}

// ---- the bench inputs -------------------------------------------------------

int run_show_bench(card_state &card, int argc, char **argv);

// Prints one "name = value" line for each setting, read from the bench and not from the GPIO
// registers that repeat some of them. The one exception is the clock mode, which lives in
// card.time.
int run_show_bench(card_state &card, int argc, char **)
{
    if (argc != 0)
        return simctl_usage(CMD_SHOW_BENCH);
    const bench_state &b = card.bench;
    std::printf("strap = %u\n", static_cast<unsigned>(b.ordering_option_b));
    std::printf("version = %u\n", static_cast<unsigned>(b.fpga_version));
    std::printf("signature = 0x%08X\n", static_cast<unsigned>(b.fpga_signature));
    std::printf("seed = %u\n", static_cast<unsigned>(b.seed));
    std::printf("ref_fpga = %u\n", static_cast<unsigned>(b.ref_fpga_present));
    std::printf("ref_fp = %u\n", static_cast<unsigned>(b.ref_fp_present));
    std::printf("ext_clk = %u\n", static_cast<unsigned>(b.ext_clk_present));
    // Any mode other than virtual is shown as wall. The converter line below works the same way:
    // any value but CONVERTER_DATASHEET is shown as ideal.
    std::printf("clock = %s\n", card.time.mode == CARD_CLOCK_VIRTUAL ? "virtual" : "wall");
    std::printf("phase = %s\n", b.phase_fixed != 0 ? "fixed" : "free");
    std::printf("converter = %s\n", b.converter == CONVERTER_DATASHEET ? "datasheet" : "ideal");
    for (int i = 0; i < 4; ++i) {
        const analog_input &in = b.input[i];
        // 17 significant digits are enough for a double to be read back to exactly the same value,
        // so the printed figures can be fed in again without loss.
        std::printf("input%d.freq_hz = %.17g\n", i, in.freq_hz.get());
        std::printf("input%d.amplitude = %.17g\n", i, in.amplitude.get());
        std::printf("input%d.phase_deg = %.17g\n", i, in.phase_deg.get());
        std::printf("input%d.noise_rms = %.17g\n", i, in.noise_rms.get());
    }
    return 0;
}

// A bench input that a GPIO register also holds: the number, no greater than
// the field holds, goes to the bench and into the register's field.
struct gpio_setting {
    // A pointer to member names the bench word without tying the setting to one card; set_bench
    // applies it to the card it is given.
    le32 bench_state::*input;
    const reg_field  *field;
};

// Shared body of the strap, version and signature commands. Both writes come after the argument
// check, so a usage error leaves bench and register as they were. cmd serves only to pick the
// usage message.
int set_bench(simctl_id cmd, const gpio_setting &s, card_state &card, int argc, char **argv)
{
    uint32_t v = 0;
    // Taking the field out of an all-ones word gives the largest number it can hold, which becomes
    // the parser's limit. A field 4 bits wide would give 15, so 16 would be refused instead of
    // spilling into neighbouring bits.
    if (argc != 1 || !parse_u32(argv[0], s.field->of(~0u), &v))
        return simctl_usage(cmd);
    // show bench prints this word and show prints the register, so both must be written for the
    // two views to agree.
    card.bench.*s.input = v;
    // The field's address is in bytes and the register file is an array of 32-bit words: address
    // 0x8 is element 2.
    le32 &reg = card.gpio.reg[s.field->addr / 4];
    // The new value is merged into the register's present contents, so that other fields sharing
    // the word keep theirs.
    reg = s.field->put(reg, v);
    return 0;
}

int run_bench_strap(card_state &card, int argc, char **argv);

int run_bench_strap(card_state &card, int argc, char **argv)
{
    return set_bench(CMD_BENCH_STRAP, {&bench_state::ordering_option_b, &gpio_core::ORDERING_OPTION_B}, card,
                     argc, argv);
}

int run_bench_version(card_state &card, int argc, char **argv);

int run_bench_version(card_state &card, int argc, char **argv)
{
    return set_bench(CMD_BENCH_VERSION, {&bench_state::fpga_version, &gpio_core::VERSION}, card, argc,
                     argv);
}

int run_bench_signature(card_state &card, int argc, char **argv);

int run_bench_signature(card_state &card, int argc, char **argv)
{
    return set_bench(CMD_BENCH_SIGNATURE, {&bench_state::fpga_signature, &gpio_core::SIGNATURE}, card,
                     argc, argv);
}

// bench phase fixed|free
int run_bench_phase(card_state &card, int argc, char **argv)
{
    // The count is tested before the comparison, so argv[0] is not touched when no argument was
    // given. The words must match exactly, case included.
    if (argc == 1 && std::strcmp(argv[0], "fixed") == 0)
        card.bench.phase_fixed = 1;
    else if (argc == 1 && std::strcmp(argv[0], "free") == 0)
        card.bench.phase_fixed = 0;
    else
        return simctl_usage(CMD_BENCH_PHASE);
    return 0;
}

// bench converter ideal|datasheet
int run_bench_converter(card_state &card, int argc, char **argv)
{
    if (argc == 1 && std::strcmp(argv[0], "ideal") == 0)
        card.bench.converter = CONVERTER_IDEAL;
    else if (argc == 1 && std::strcmp(argv[0], "datasheet") == 0)
        card.bench.converter = CONVERTER_DATASHEET;
    else
        return simctl_usage(CMD_BENCH_CONVERTER);
    return 0;
}

}  // namespace

// The handlers above sit in an unnamed namespace and cannot be named from other source files.
// These forwarders give them external names and add no behaviour of their own.
int simctl_run_bench_converter(card_state &card, int argc, char **argv)
{
    return run_bench_converter(card, argc, argv);
}
int simctl_run_bench_phase(card_state &card, int argc, char **argv) { return run_bench_phase(card, argc, argv); }
int simctl_run_bench_signature(card_state &card, int argc, char **argv) { return run_bench_signature(card, argc, argv); }
int simctl_run_bench_strap(card_state &card, int argc, char **argv) { return run_bench_strap(card, argc, argv); }
int simctl_run_bench_version(card_state &card, int argc, char **argv) { return run_bench_version(card, argc, argv); }
int simctl_run_show(card_state &card, int argc, char **argv) { return run_show(card, argc, argv); }
int simctl_run_show_bench(card_state &card, int argc, char **argv) { return run_show_bench(card, argc, argv); }
