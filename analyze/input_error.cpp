#include "input_error.h"

std::string describe(const input_error &e)
{
    if (e.line > 0)
        return e.file + ":" + std::to_string(e.line) + ": " + e.what();
    return e.file + ": " + e.what();
}
