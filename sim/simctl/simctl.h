// The simulated card's control program: one table of commands
// (simctl/commands.cpp), checked when it is compiled (sorted by name, no
// name twice, every field set), each command run by a function of the file
// of its part of the card.
//
// A command runs with the card locked; argv holds the words after its name.
// It returns the program's exit status (2 for wrong arguments, after printing
// its synopsis through simctl_usage).
#pragma once

#include "card/state_file.h"

enum simctl_id : int {
    CMD_BENCH_CLOCK,
    CMD_BENCH_EXT_CLK,
    CMD_BENCH_PHASE,
    CMD_BENCH_REF_FP,
    CMD_BENCH_REF_FPGA,
    CMD_BENCH_SIGNATURE,
    CMD_BENCH_STRAP,
    CMD_BENCH_VERSION,
    CMD_FAULT_BIT,
    CMD_FAULT_CHIP,
    CMD_FAULT_FIFO,
    CMD_FAULT_SPI,
    CMD_INPUT,
    CMD_RESET,
    CMD_SCENARIO_CLEAR,
    CMD_SCENARIO_LINK_NEVER,
    CMD_SCENARIO_LINK_RERUNS,
    CMD_SCENARIO_LMK_ONE_LD,
    CMD_SCENARIO_NO_EXT_CLK,
    CMD_SCENARIO_NO_REF,
    CMD_SCENARIO_PLL_NEVER_LOCK,
    CMD_SHOW,
    CMD_SHOW_ADC0,
    CMD_SHOW_ADC1,
    CMD_SHOW_BENCH,
    CMD_SHOW_COUNTERS,
    CMD_SHOW_HMC,
    CMD_SHOW_INPUTS,
    CMD_SHOW_LMK,
    CMD_STATUS,
    CMD_COUNT
};

using simctl_fn = int(card_state &card, int argc, char **argv);

struct simctl_command {
    simctl_id   id;
    const char *name;      // one or more words, e.g. "fault fifo"
    const char *synopsis;  // arguments after the name
    const char *help;      // one line
    simctl_fn  &run;       // a reference: a row without its function does not compile
};

extern const simctl_command simctl_commands[CMD_COUNT];

// Prints "usage: tanager-simctl <name> <synopsis>" to standard error; returns 2.
int simctl_usage(simctl_id id);

// The commands' functions, by the file of their part of the card.
int simctl_run_bench_clock(card_state &card, int argc, char **argv);
int simctl_run_bench_ext_clk(card_state &card, int argc, char **argv);
int simctl_run_bench_phase(card_state &card, int argc, char **argv);
int simctl_run_bench_ref_fp(card_state &card, int argc, char **argv);
int simctl_run_bench_ref_fpga(card_state &card, int argc, char **argv);
int simctl_run_bench_signature(card_state &card, int argc, char **argv);
int simctl_run_bench_strap(card_state &card, int argc, char **argv);
int simctl_run_bench_version(card_state &card, int argc, char **argv);
int simctl_run_fault_bit(card_state &card, int argc, char **argv);
int simctl_run_fault_chip(card_state &card, int argc, char **argv);
int simctl_run_fault_fifo(card_state &card, int argc, char **argv);
int simctl_run_fault_spi(card_state &card, int argc, char **argv);
int simctl_run_input(card_state &card, int argc, char **argv);
int simctl_run_reset(card_state &card, int argc, char **argv);
int simctl_run_scenario_clear(card_state &card, int argc, char **argv);
int simctl_run_scenario_link_never(card_state &card, int argc, char **argv);
int simctl_run_scenario_link_reruns(card_state &card, int argc, char **argv);
int simctl_run_scenario_lmk_one_ld(card_state &card, int argc, char **argv);
int simctl_run_scenario_no_ext_clk(card_state &card, int argc, char **argv);
int simctl_run_scenario_no_ref(card_state &card, int argc, char **argv);
int simctl_run_scenario_pll_never_lock(card_state &card, int argc, char **argv);
int simctl_run_show(card_state &card, int argc, char **argv);
int simctl_run_show_adc0(card_state &card, int argc, char **argv);
int simctl_run_show_adc1(card_state &card, int argc, char **argv);
int simctl_run_show_bench(card_state &card, int argc, char **argv);
int simctl_run_show_counters(card_state &card, int argc, char **argv);
int simctl_run_show_hmc(card_state &card, int argc, char **argv);
int simctl_run_show_inputs(card_state &card, int argc, char **argv);
int simctl_run_show_lmk(card_state &card, int argc, char **argv);
int simctl_run_status(card_state &card, int argc, char **argv);
