// The simulated card's one number parser, for the control program's
// arguments and the driver stand-in's settings.
#pragma once

#include <cstdint>

// A whole text as a number no greater than max: base 0 (0x hexadecimal, a
// leading 0 octal, else decimal) or the given base. False for anything else:
// no digits, trailing text, a sign, out of range.
bool parse_u32(const char *text, uint32_t max, uint32_t *out, int base = 0);
// A whole text as a finite real number.
bool parse_real(const char *text, double *out);
