/*
 * Converts whole strings through strtoull and strtod, writing *out only on success.
 */
#include "util/parse.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

bool parse_u32(const char *text, uint32_t max, uint32_t *out, int base)
{
    // strtoull itself would skip leading spaces and accept "-1" as a wrapped value.
    if (text == nullptr || *text < '0' || *text > '9')
        return false;
    errno = 0;
    char *end = nullptr;
    unsigned long long v = std::strtoull(text, &end, base);
    if (errno != 0 || end == text || *end != '\0' || v > max)
        return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

bool parse_real(const char *text, double *out)
{
    if (text == nullptr)
        return false;
    char *end = nullptr;
    double v  = std::strtod(text, &end);
    // Refuses "inf", "nan" and an overflow such as "1e999".
    if (end == text || *end != '\0' || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}
