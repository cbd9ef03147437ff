// A reason's field citations as its text says them.

#include "chips/plan_reason.h"

#include <cstdio>
#include <cstring>

namespace {

// "0x140" for the chips with 15-bit addresses and the receivers' byte
// offsets; "reg 0x09" for the HMC835's five-bit register numbers.
int put_at(char *s, size_t len, const cited_field &c)
{
    if (c.file == FILE_HMC)
        return std::snprintf(s, len, "reg 0x%02X", static_cast<unsigned>(c.field->addr));
    return std::snprintf(s, len, "0x%03X", static_cast<unsigned>(c.field->addr));
}

// The length of a field's name before its description.
int label_len(const reg_field &f)
{
    const char *colon = std::strstr(f.name, ": ");
    return colon != nullptr ? static_cast<int>(colon - f.name) : static_cast<int>(std::strlen(f.name));
}

}  // namespace

cite_text field_label(const reg_field &f)
{
    cite_text t{};
    std::snprintf(t.s, sizeof t.s, "%.*s", label_len(f), f.name);
    return t;
}

cite_text cite_at(const cited_field &c)
{
    cite_text t{};
    put_at(t.s, sizeof t.s, c);
    return t;
}

cite_text cite_named(const cited_field &c)
{
    cite_text t{};
    int n = put_at(t.s, sizeof t.s, c);
    std::snprintf(t.s + n, sizeof t.s - static_cast<size_t>(n), " %.*s", label_len(*c.field), c.field->name);
    return t;
}

cite_text cite_bit(const cited_field &c)
{
    cite_text t{};
    int n = put_at(t.s, sizeof t.s, c);
    std::snprintf(t.s + n, sizeof t.s - static_cast<size_t>(n), " bit %u", static_cast<unsigned>(c.field->lsb));
    return t;
}

cite_text cite_bits(const cited_field &c)
{
    cite_text t{};
    int n = put_at(t.s, sizeof t.s, c);
    std::snprintf(t.s + n, sizeof t.s - static_cast<size_t>(n), " [%u:%u]",
                  static_cast<unsigned>(c.field->lsb + c.field->width - 1), static_cast<unsigned>(c.field->lsb));
    return t;
}
