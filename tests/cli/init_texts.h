// What a bring-up run (`i`) prints, phase by phase, in both clock modes,
// with the verdicts of its lock and link tests filled in.
#pragma once

#include <string>

namespace init_text {

// The tests compare program output with these texts byte for byte, so every space, tab and newline
// counts.
inline const std::string ON_BOARD_HEAD = "Initializing the board with on-board ADC sampling clock\n"
                                         "Initializing LMK04828\n";
inline const std::string EXTERNAL_HEAD =
    "Initializing the board with external direct ADC sampling clock\n"
    "\tMake sure a 1GHz 9dBm clock source is connected to the front panel CLK IN port\n"
    "Initializing LMK04828\n";
// Both modes print this stretch unchanged, between their own opening and the link checks.
inline const std::string ADC_TO_JESD = "Initializing AD9234 ADCs\n"
                                       "Delay 300ms\n"
                                       "Initializing JESD204 Core\n"
                                       "Enabling JESD204 clocks\n";

inline constexpr const char *LOCKED     = "locked.";
inline constexpr const char *NOT_LOCKED = "not locked after 50 ms!!!";
inline constexpr const char *LINKED     = "linked.";
inline constexpr const char *NOT_LINKED = "link not established after 50ms!!!";

inline std::string links(const char *core0, const char *core1)
{
    // The std::string wrapper makes the first + a string concatenation; a literal plus a const
    // char * would not compile.
    return std::string("Checking JESD204 core 0 links ... ") + core0 + "\n" +
           "Checking JESD204 core 1 links ... " + core1 + "\n";
}

inline std::string on_board(const char *lmk, const char *hmc, const char *core0, const char *core1)
{
    return ON_BOARD_HEAD + "Checking if the LMK04828 is locked ... " + lmk + "\n" +
           "Initializing two HMC835LP6GE chips\n" + "Checking if HMC is locked ... " + hmc + "\n" +
           ADC_TO_JESD + links(core0, core1);
}

// Takes no lock verdicts because the expected output of this mode has no LMK04828 or HMC835 lock
// check, only the two link checks.
inline std::string external(const char *core0, const char *core1)
{
    return EXTERNAL_HEAD + ADC_TO_JESD + links(core0, core1);
}

// Built during static initialization from ON_BOARD_HEAD and ADC_TO_JESD, so it has to stay below
// them; moved above, it would read strings not yet constructed.
inline const std::string ON_BOARD_OK = on_board(LOCKED, LOCKED, LINKED, LINKED);
inline const std::string EXTERNAL_OK = external(LINKED, LINKED);

}  // namespace init_text
