// The simulated card's control program: subcommands are rows registered by
// the files sim/simctl*.cpp, each for its own part of the card.
//
//   SIMCTL_COMMAND(input_set, "input set", "<ch> <freq_hz> <amp> ...",
//                  "set one channel's analog input", run_input_set);
//
// A command runs with the card locked; argv holds the words after its name.
// It returns the program's exit status (2 for wrong arguments, after printing
// its synopsis through simctl_usage).
#pragma once

#include "card.h"

struct simctl_command {
    const char *name;      // one or more words, e.g. "fault fifo"
    const char *synopsis;  // arguments after the name
    const char *help;      // one line
    int (*run)(card_state &card, int argc, char **argv);
};

void simctl_register(const simctl_command *cmd);
// Prints "usage: tanager-simctl <name> <synopsis>" to standard error; returns 2.
int  simctl_usage(const simctl_command *cmd);
// Looks a registered command up by name (for usage messages).
const simctl_command *simctl_find(const char *name);
// Converts a whole argument (base 0: 0x hexadecimal, leading 0 octal, else
// decimal) to a number no greater than max; false for anything else (no
// digits, trailing text, a sign, out of range).
bool simctl_parse_u32(const char *text, uint32_t max, uint32_t *out);

#define SIMCTL_COMMAND(id, name, synopsis, help, fn)                                  \
    static const simctl_command simctl_cmd_##id{name, synopsis, help, fn};          \
    [[maybe_unused]] static const bool simctl_reg_##id =                            \
        (simctl_register(&simctl_cmd_##id), true)
