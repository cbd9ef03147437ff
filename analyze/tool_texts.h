// The texts the tool (tanager and its carrier programs) prints that the host
// programs (tanager-analyze, tanager-accept) recognise in its output, each
// declared once, byte for byte as the tool prints it, without the line end.
// The register dumps' heads and column lines are the tool's own
// declarations (fpga_window.h: DUMP_HEAD_PREFIX, DUMP_BASE_PREFIX, ...), read
// from there.
#pragma once

#include <string_view>

namespace tool_text {

// ---- The capture (c) ---------------------------------------------------------

// c: the capture's first line, to the file or to standard output.
inline constexpr std::string_view CAPTURE_HEAD = "ADC0 A\tADC0 B\tADC1 A\tADC1 B";
// c: both FIFOs full; the capture is read.
inline constexpr std::string_view FIFO_READ = "start reading adc fifo ";
// c: a FIFO not full after the wait; the GPIO FIFO status follows (%X).
inline constexpr std::string_view FIFO_NOT_FULL = "ADC1 and ADC0 FIFOs are not full. FIFO status = 0x";
// c FILE: the file's name and a closing quote follow.
inline constexpr std::string_view RECORDING = ">>> Recording to file '";

// ---- Around any command ------------------------------------------------------

// tanager-pci: its messages about the carrier and its BAR0 start so.
inline constexpr std::string_view TOOL_PREFIX = "tanager: ";
// tanager-pci: the board found is the maker's own.
inline constexpr std::string_view FOUND_MAKER_BOARD = "found Zantrel board";
// dd: the device's key follows.
inline constexpr std::string_view FOUND_DEVICE = "found device name = ";
// The usage (no command, or one the tool does not know), on standard error:
// the FPGA's version follows.
inline constexpr std::string_view USAGE_VERSION = "TANAGER on AMC Carrier Tool v";

// ---- Bring-up (i) ------------------------------------------------------------

// i: the sampling clock follows, INIT_ON_BOARD or INIT_EXTERNAL.
inline constexpr std::string_view INIT_BOARD    = "Initializing the board with ";
inline constexpr std::string_view INIT_ON_BOARD = "on-board ADC sampling clock";
inline constexpr std::string_view INIT_EXTERNAL = "external direct ADC sampling clock";

// i: each check's line, its verdict following on the same line. The locks
// are checked with the on-board clock only.
inline constexpr std::string_view CHECK_LMK04828 = "Checking if the LMK04828 is locked ... ";
inline constexpr std::string_view CHECK_HMC835   = "Checking if HMC is locked ... ";
inline constexpr std::string_view CHECK_LINKS[2] = {"Checking JESD204 core 0 links ... ",
                                                    "Checking JESD204 core 1 links ... "};
inline constexpr std::string_view LOCKED     = "locked.";
inline constexpr std::string_view NOT_LOCKED = "not locked after 50 ms!!!";
inline constexpr std::string_view LINKED     = "linked.";
inline constexpr std::string_view NOT_LINKED = "link not established after 50ms!!!";

// ---- Tests more than one reader makes ---------------------------------------

// tanager-pci's lines about finding the carrier.
constexpr bool is_discovery_line(std::string_view s)
{
    return s.starts_with(TOOL_PREFIX) || s == FOUND_MAKER_BOARD;
}

// Lines any program prints around a command's output: an empty line,
// tanager-pci's discovery of the carrier, dd's device line.
constexpr bool is_passing_line(std::string_view s)
{
    return s.empty() || is_discovery_line(s) || s.starts_with(FOUND_DEVICE);
}

}  // namespace tool_text
