// A fault in an input file: which file, which line (0: the file as a whole)
// and what is wrong. The program reports it and exits with status 2 before it
// writes anything.
#pragma once

#include <stdexcept>
#include <string>

struct input_error : std::runtime_error {
    std::string file;
    int         line;
    input_error(std::string file_, int line_, const std::string &what)
        : std::runtime_error(what), file(std::move(file_)), line(line_) {}
};

// "FILE:LINE: what" (or "FILE: what" for line 0).
std::string describe(const input_error &e);
