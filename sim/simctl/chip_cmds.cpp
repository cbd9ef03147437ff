// tanager-simctl: faults of the SPI/SDIO controllers and of the chips behind
// them, and the chips' register files.

#include <cstdio>
#include <cstring>

#include "simctl/simctl.h"

namespace {

// Chip positions, in the order of the controllers that reach them.
constexpr const char *positions[4] = {"lmk", "hmc", "adc0", "adc1"};

int position_of(const char *name)
{
    for (int i = 0; i < 4; ++i)
        if (std::strcmp(name, positions[i]) == 0)
            return i;
    return -1;
}

// A word of a fault command and the fault it sets; clear sets none.
struct fault_word {
    const char *word;
    // 0 is reserved for clear: set_fault treats it as "remove everything", not as a value to
    // combine.
    uint32_t    fault;
};

// The fault named by argv[1] on the chip position argv[0]. A controller's
// faults combine; a chip is deaf in one way at a time.
int set_fault(simctl_id command, le32 (&faults)[4], const fault_word (&words)[3], bool combine,
              int argc, char **argv)
{
    // A wrong argument count and an unknown position both end as -1. The loop then never reads
    // argv[1], and control falls through to the usage message.
    int at = argc == 2 ? position_of(argv[0]) : -1;
    for (const fault_word &f : words) {
        if (at >= 0 && std::strcmp(argv[1], f.word) == 0) {
            // With combine, the new bit joins those already set: never-done followed by
            // ctrl-mismatch leaves both. Without it the new fault replaces the old one. A fault of
            // 0 clears the whole word in either case, so one fault of a combined pair cannot be
            // removed alone.
            faults[at] = f.fault == 0 ? 0 : (combine ? faults[at].get() : 0u) | f.fault;
            return 0;
        }
    }
    return simctl_usage(command);
}

// fault spi <lmk|hmc|adc0|adc1> never-done|ctrl-mismatch|clear
int run_fault_spi(card_state &card, int argc, char **argv)
{
    static constexpr fault_word words[3] = {
        {"never-done", SPI_FAULT_NEVER_DONE}, {"ctrl-mismatch", SPI_FAULT_CTRL_MISMATCH}, {"clear", 0}};
    return set_fault(CMD_FAULT_SPI, card.bench.spi_fault, words, true, argc, argv);
}

// fault chip <lmk|hmc|adc0|adc1> ones|zeros|clear
int run_fault_chip(card_state &card, int argc, char **argv)
{
    // Passed with combine off, because print_faults compares the chip's word for equality: it must
    // be exactly one of these values, not a mix of them.
    static constexpr fault_word words[3] = {{"ones", CHIP_FAULT_ONES}, {"zeros", CHIP_FAULT_ZEROS}, {"clear", 0}};
    return set_fault(CMD_FAULT_CHIP, card.bench.chip_fault, words, false, argc, argv);
}

// Prints nothing for a position without faults. The controller's faults are tested bit by bit, so
// two lines can appear for one controller, and a chip fault can add a third.
void print_faults(const card_state &card, int at)
{
    uint32_t spi = card.bench.spi_fault[at];
    if ((spi & SPI_FAULT_NEVER_DONE) != 0)
        std::printf("fault: controller never finishes a transfer\n");
    if ((spi & SPI_FAULT_CTRL_MISMATCH) != 0)
        std::printf("fault: control word reads back wrong\n");
    if (card.bench.chip_fault[at] == CHIP_FAULT_ONES)
        std::printf("fault: chip does not answer, reads all ones\n");
    if (card.bench.chip_fault[at] == CHIP_FAULT_ZEROS)
        std::printf("fault: chip does not answer, reads all zeros\n");
}

// The register files as the chips hold them now, status registers as a read
// would find them; nothing here changes the card but for the clock tree
// bringing its lock state up to date.
int run_show_lmk(card_state &card, int argc, char **)
{
    if (argc != 0)
        return simctl_usage(CMD_SHOW_LMK);
    uint64_t now = card_time_now(card.time);
    // Settling comes before any register is read, since the status registers below are worked out
    // from card.view.
    card_settle(card, now);
    std::printf("LMK04828 behind SPI controller 0x1000\n");
    // A chip held in reset is announced, but its registers are still listed below.
    if (gpio_line(card.gpio, gpio_core::LMK_RST))
        std::printf("held in reset (LMK04828_RST)\n");
    print_faults(card, 0);
    // Walks the whole address range and skips addresses without a name, so what is listed is
    // decided by lmk04828_reg_name.
    for (uint32_t addr = 0; addr < 0x200; ++addr)
        if (const char *name = lmk04828_reg_name(addr); name != nullptr)
            std::printf("0x%03X  0x%02X  %s\n", static_cast<unsigned>(addr),
                        static_cast<unsigned>(lmk04828_read(card.lmk, card.view, addr)), name);
    return 0;
}

// Two chips share one controller, so the faults of position 1 are printed once for the pair, and
// each register line shows chip 0's value followed by chip 1's.
int run_show_hmc(card_state &card, int argc, char **)
{
    if (argc != 0)
        return simctl_usage(CMD_SHOW_HMC);
    uint64_t now = card_time_now(card.time);
    card_settle(card, now);
    std::printf("HMC835 pair behind SPI controller 0x2000 (chip 0, chip 1)\n");
    print_faults(card, 1);
    std::printf("next read shifts out register 0x%02X, 0x%02X\n",
                static_cast<unsigned>(card.hmc[0].read_addr),
                static_cast<unsigned>(card.hmc[1].read_addr));
    // The register number is printed in two hexadecimal digits and the values in six, enough for
    // 24 bits.
    for (uint32_t reg = 0; reg < 0x20; ++reg)
        if (const char *name = hmc835_reg_name(reg); name != nullptr)
            std::printf("0x%02X  0x%06X  0x%06X  %s\n", static_cast<unsigned>(reg),
                        static_cast<unsigned>(hmc835_read(card.hmc[0], card.view.hmc_locked, reg)),
                        static_cast<unsigned>(hmc835_read(card.hmc[1], card.view.hmc_locked, reg)), name);
    return 0;
}

int show_adc(card_state &card, int adc, int argc)
{
    if (argc != 0)
        return simctl_usage(adc == 0 ? CMD_SHOW_ADC0 : CMD_SHOW_ADC1);
    uint64_t now = card_time_now(card.time);
    card_settle(card, now);
    // The controllers are 0x1000 apart: adc 1 gives 0x4000, matching its row in the window table
    // of show.
    std::printf("AD9234 %d behind SPI controller 0x%X\n", adc, 0x3000u + 0x1000u * adc);
    // The comparison also guards the unsigned subtraction, which would wrap once the deadline had
    // passed. The division drops the remainder: 1999 ns left prints as 1 us, and anything under
    // 1000 ns as 0.
    if (now < card.adc[adc].reset_until_ns)
        std::printf("soft reset settling: SPI answers 0 for %llu us more\n",
                    static_cast<unsigned long long>((card.adc[adc].reset_until_ns - now) / 1000));
    print_faults(card, 2 + adc);
    for (uint32_t addr = 0; addr < 0x600; ++addr) {
        const char *name = ad9234_reg_name(addr);
        if (name == nullptr)
            continue;
        // A paged register has a separate value for each channel, so both are printed. The others
        // are read through channel 0.
        if (ad9234_reg_paged(addr)) {
            std::printf("0x%03X  A 0x%02X  B 0x%02X  %s\n", static_cast<unsigned>(addr),
                        static_cast<unsigned>(ad9234_reg(card.adc[adc], 0, addr)),
                        static_cast<unsigned>(ad9234_reg(card.adc[adc], 1, addr)), name);
            continue;
        }
        // Clock detection is built here from the settled view instead of being taken from the
        // register file. The field is put into a zero word, so the other bits of this register
        // show as 0.
        uint32_t value = addr == ad9234::CLOCK_DETECTED.addr
                             ? ad9234::CLOCK_DETECTED.put(0, card.view.adc_clock[adc] ? 1 : 0)
                             : ad9234_reg(card.adc[adc], 0, addr);
        std::printf("0x%03X  0x%02X            %s\n", static_cast<unsigned>(addr),
                    static_cast<unsigned>(value), name);
    }
    return 0;
}

int run_show_adc0(card_state &card, int argc, char **) { return show_adc(card, 0, argc); }
int run_show_adc1(card_state &card, int argc, char **) { return show_adc(card, 1, argc); }

}  // namespace

// External names for the handlers above, which are local to this source file.
int simctl_run_fault_chip(card_state &card, int argc, char **argv) { return run_fault_chip(card, argc, argv); }
int simctl_run_fault_spi(card_state &card, int argc, char **argv) { return run_fault_spi(card, argc, argv); }
int simctl_run_show_adc0(card_state &card, int argc, char **argv) { return run_show_adc0(card, argc, argv); }
int simctl_run_show_adc1(card_state &card, int argc, char **argv) { return run_show_adc1(card, argc, argv); }
int simctl_run_show_hmc(card_state &card, int argc, char **argv) { return run_show_hmc(card, argc, argv); }
int simctl_run_show_lmk(card_state &card, int argc, char **argv) { return run_show_lmk(card, argc, argv); }
