#include "input_error.h"

#include <cstdio>

namespace {

// The message with its control characters shown (a CRLF file's \r would
// otherwise hide what precedes it on a terminal).
std::string visible(const std::string &text)
{
    std::string out;
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '\r') {
            out += "\\r";
        } else if (u < 0x20 || u == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string describe(const input_error &e)
{
    if (e.line > 0)
        return e.file + ":" + std::to_string(e.line) + ": " + visible(e.what());
    return e.file + ": " + visible(e.what());
}
