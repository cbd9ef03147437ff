// Why the frequency plan says a PLL cannot lock or a link cannot come up: a
// reason carries the register fields it cites (which register file, the
// field, the value read, the value the plan needs) and its text, which names
// them, at their addresses, from the same records. A reader that wants the registers behind a
// reason (the diagnosis, for its evidence) takes them from the records, not
// from the text.
#pragma once

#include <cstdint>

#include "chips/reg_row.h"

inline constexpr int REASON_LEN   = 120;
inline constexpr int REASON_CITES = 3;

// The register files of the card a reason can cite.
enum reg_file : uint8_t {
    FILE_NONE,
    FILE_LMK,      // LMK04828
    FILE_HMC,      // the HMC835 pair (one file: both take every frame)
    FILE_ADC0,
    FILE_ADC1,
    FILE_JESD0,    // JESD204 receiver core 0
    FILE_JESD1,
    FILE_GPIO,
};

inline constexpr reg_file adc_file(int i) { return i == 0 ? FILE_ADC0 : FILE_ADC1; }
inline constexpr reg_file jesd_file(int i) { return i == 0 ? FILE_JESD0 : FILE_JESD1; }

struct cited_field {
    reg_file         file;
    const reg_field *field;
    uint32_t         read;     // the field's value as programmed
    uint32_t         needed;   // a value the plan needs there
};

struct plan_reason {
    char        text[REASON_LEN];
    cited_field cite[REASON_CITES];
    uint8_t     cites;

    bool empty() const { return text[0] == '\0'; }
};

// A field as a reason's text names it, in its chip's own address form:
// "0x140" (at), "0x140 PLL1_PD" (named: the field's name up to any ": "),
// "0x571 bit 0" (bit), "0x572 [7:6]" (bits); the HMC835's as "reg 0x09".
struct cite_text {
    char s[48];
};
cite_text cite_at(const cited_field &c);
cite_text cite_named(const cited_field &c);
cite_text cite_bit(const cited_field &c);
cite_text cite_bits(const cited_field &c);
// The field's name up to any ": " (its description).
cite_text field_label(const reg_field &f);
