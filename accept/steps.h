// Running the tool's commands: PREFIX PROGRAM ARGS, the prefix split at
// blanks, standard output and standard error kept whole; and the run's
// interruption by SIGINT or SIGTERM, noted for the caller to finish cleanly.
#pragma once

#include <csignal>
#include <string>
#include <vector>

struct command_output {
    std::string out, err;
    int         status = -1;  // exit status; 128 + signal when killed; 127 cannot be run
    double      seconds = 0;
};

// The prefix's words followed by the program and the arguments.
std::vector<std::string> command_line(const std::string &prefix, const std::string &program,
                                      const std::vector<std::string> &args);

command_output run_command(const std::vector<std::string> &argv);

// SIGINT and SIGTERM only set the flag from here on; the run in progress
// goes on to its end.
void catch_interruptions();
int  interruption();  // the signal that arrived, 0 none

// Seconds since an arbitrary start, monotonic.
double now_seconds();
