// Board bring-up (i): clock source, LMK04828, HMC835 pair, AD9234 ADCs,
// JESD204 receivers, SYSREF synchronisation and the link check.

#include <cstdio>
#include <cstring>

#include "fpga_window.h"
#include "sysref_sequence.h"
#include "tanager.h"
#include "zt_platform.h"

namespace {

// A GPIO register's window offset.
constexpr uint32_t gpio(uint32_t reg) { return GPIO_BLOCK + reg; }

// JESD204 receiver cores
constexpr uint32_t JESD204_SYNC_STATUS = 0x038;  // [0] link established

// LMK04828 lock-detect readbacks
constexpr uint32_t LMK_RB_PLL1 = 0x182;  // [1] RB_PLL1_LD
constexpr uint32_t LMK_RB_PLL2 = 0x183;  // [1] RB_PLL2_LD

constexpr int  POLL_TRIES = 50;
constexpr long POLL_US    = 500;  // at the start of every try

// Both values are non-negative, which leaves parse_mode's -1 free to mean an unknown option.
enum clock_mode { CLK_ON_BOARD = 0, CLK_EXTERNAL = 1 };

// A failed read leaves the value at zero: a failed try, or on-board mode.
uint32_t read_fpga(uint32_t offset)
{
    uint32_t value = 0;
    read_reg32(fd, base, offset, &value);
    return value;
}

uint32_t read_lmk(uint32_t reg)
{
    uint32_t value = 0;
    dev_lmk.read(&dev_lmk, reg, &value);
    return value;
}

// An announcement whose verdict completes the line; stdout is buffered as
// usual (only the peek/poke commands flush).
void print(const char *text) { std::fputs(text, stdout); }
void print_line(const char *text) { std::puts(text); }

bool lmk_locked()
{
    // Bit 1 holds the lock flag: a readback of 0x02 gives (2 >> 1) & 1 = 1. Both PLLs must report
    // lock in the same try.
    uint32_t pll1 = (read_lmk(LMK_RB_PLL1) >> 1) & 1;
    uint32_t pll2 = (read_lmk(LMK_RB_PLL2) >> 1) & 1;
    return pll1 != 0 && pll2 != 0;
}

bool hmc_locked() { return (read_fpga(gpio(GPIO_HMC835_LD)) & HMC835_LD) != 0; }

// Up to POLL_TRIES tries, each opened by a POLL_US sleep.
bool poll_lock(bool (*locked)())
{
    for (int i = 0; i < POLL_TRIES; ++i) {
        zt_delay(POLL_US);
        // Success ends the polling at once, so the shortest wait is one sleep. A false result is
        // only printed by cmd_init, which then carries on.
        if (locked())
            return true;
    }
    return false;
}

// Every failed try, the last included, is followed by a new SYSREF sequence.
void wait_link(uint32_t core, const char *announce)
{
    print(announce);
    bool linked = false;
    for (int i = 0; i < POLL_TRIES && !linked; ++i) {
        zt_delay(POLL_US);
        // core is the receiver's register block offset in the FPGA window (JESD204_BLOCK_0 or _1),
        // not an index 0 or 1. Only bit 0 of the status decides.
        if ((check_jesd204_link(fd, base, static_cast<int>(core)) & 1) != 0)
            linked = true;
        else
            sync_clk_gen(fd, base);
    }
    print_line(linked ? "linked." : "link not established after 50ms!!!");
}

// Option word; -1 when it names no mode.
int parse_mode(const char *opt)
{
    if (std::strcmp(opt, "b0") == 0 || std::strcmp(opt, "B0") == 0)
        return CLK_ON_BOARD;
    if (std::strcmp(opt, "b1") == 0 || std::strcmp(opt, "B1") == 0)
        return CLK_EXTERNAL;
    return -1;
}

}  // namespace

// The fd and base parameters hide the globals and serve the GPIO writes only; the LMK04828 writes
// use the pair stored in dev_lmk, so both must refer to the same window.
int sync_clk_gen(int fd, void *base)
{
    for (int i = 0; i < 6; ++i) {
        // At i = 2 register 0x144 gets 0x00, which lets the outputs take the SYNC; at i = 3 the
        // pulse is sent first and only then does 0x144 get 0x9F. A pulse sent after that write
        // would no longer reach the outputs it masks.
        if (i == sync_pulse_before) {
            write_reg32(fd, base, gpio(GPIO_LMK04828_SYNC), LMK04828_SYNC_CTRL);
            zt_delay(10);
            write_reg32(fd, base, gpio(GPIO_LMK04828_SYNC), 0);
            zt_delay(10);
        }
        dev_lmk.write(&dev_lmk, sync_regs[i], sync_vals[i]);
    }
    return 0;
}

uint32_t check_jesd204_link(int fd, void *base, int core)
{
    uint32_t status = 0;
    read_reg32(fd, base, static_cast<uint32_t>(core) + JESD204_SYNC_STATUS, &status);
    return status;
}

// Runs in dependency order: clocks first, then the ADCs, then the JESD204 receivers. A missing
// lock or link shows only in the printed lines; 0 means the sequence ran to its end, and 1 is kept
// for bad arguments.
int cmd_init(int argc, char **argv)
{
    if (argc > 1)
        return 1;
    int mode;
    if (argc == 1) {
        mode = parse_mode(argv[0]);
        if (mode < 0)
            return 1;
    } else {
        // Without an option word the board's own ordering option register picks the clock source.
        mode = (read_fpga(gpio(GPIO_ORDERING_OPTION)) & ORDERING_OPTION_B) != 0 ? CLK_EXTERNAL : CLK_ON_BOARD;
    }

    print("Initializing the board with ");
    if (mode == CLK_ON_BOARD) {
        print_line("on-board ADC sampling clock");
    } else {
        print_line("external direct ADC sampling clock");
        print_line("\tMake sure a 1GHz 9dBm clock source is connected to the front panel CLK IN port");
    }

    if (mode == CLK_ON_BOARD) {
        write_reg32(fd, base, gpio(GPIO_VCXO_EN), VCXO_EN);
    } else {
        write_reg32(fd, base, gpio(GPIO_VCXO_EN), 0);
        // This has to come before dev_lmk.init below, which can learn of the other table only
        // through the record.
        dev_lmk.init_regs = lmk04828_regs_dist_only;  // dumps keep lmk04828_regs
    }
    write_reg32(fd, base, gpio(GPIO_USER_LED), 0);
    // The receivers stay in reset while their clocks and the ADCs are set up; the reset is
    // released near the end, after the first SYSREF sequence.
    write_reg32(fd, base, gpio(GPIO_JESD204_RESET), JESD204_RESET_ALL);

    print_line("Initializing LMK04828");
    write_reg32(fd, base, gpio(GPIO_LMK04828_RST), LMK04828_RST);
    zt_delay(10);
    write_reg32(fd, base, gpio(GPIO_LMK04828_RST), 0);
    zt_delay(10);
    dev_lmk.init(&dev_lmk);

    if (mode == CLK_ON_BOARD) {
        print("Checking if the LMK04828 is locked ... ");
        print_line(poll_lock(lmk_locked) ? "locked." : "not locked after 50 ms!!!");

        print_line("Initializing two HMC835LP6GE chips");
        // Driving chip enable low first gives the chips a fresh start even if an earlier run left
        // them enabled.
        write_reg32(fd, base, gpio(GPIO_HMC835_CE), 0);
        zt_delay(10);
        write_reg32(fd, base, gpio(GPIO_HMC835_CE), HMC835_CE);
        dev_hmc.init(&dev_hmc);
        zt_delay(10000);
        print("Checking if HMC is locked ... ");
        print_line(poll_lock(hmc_locked) ? "locked." : "not locked after 50 ms!!!");
    } else {
        // With an external sampling clock the HMC835 pair is not needed, so it stays disabled and
        // is neither programmed nor polled.
        write_reg32(fd, base, gpio(GPIO_HMC835_CE), 0);
    }

    print_line("Initializing AD9234 ADCs");
    // Both ADCs are powered down and released together, then get 10 ms before the first SPI
    // access.
    write_reg32(fd, base, gpio(GPIO_ADC_PDWN), ADC0_PDWN | ADC1_PDWN);
    zt_delay(10);
    write_reg32(fd, base, gpio(GPIO_ADC_PDWN), 0);
    zt_delay(10000);
    dev_adc0.init(&dev_adc0);
    dev_adc1.init(&dev_adc1);

    print_line("Delay 300ms");
    zt_delay(300000);

    print_line("Initializing JESD204 Core");
    // The table ends at the entry with a null desc. Entries without REG_WR are skipped, and both
    // cores get identical values.
    for (const reg_desc *r = xilinx_jesd204_regs; r->desc != nullptr; ++r) {
        if ((r->flags & REG_WR) == 0)
            continue;
        write_reg32(fd, base, JESD204_BLOCK_0 + r->addr, r->init_val);
        write_reg32(fd, base, JESD204_BLOCK_1 + r->addr, r->init_val);
    }

    sync_clk_gen(fd, base);
    zt_delay(1000);

    print_line("Enabling JESD204 clocks");
    write_reg32(fd, base, gpio(GPIO_JESD204_RESET), 0);
    zt_delay(1000);

    // The cores are checked in turn, and a failed try on either repeats the SYSREF sequence on the
    // one clock chip they share.
    wait_link(JESD204_BLOCK_0, "Checking JESD204 core 0 links ... ");
    wait_link(JESD204_BLOCK_1, "Checking JESD204 core 1 links ... ");
    return 0;
}
