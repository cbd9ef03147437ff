// The table of tanager-simctl's commands, in name order.

#include "simctl/simctl.h"

namespace {

// Holds the program's command table and proves at compile time that it is well formed. main looks
// a command up by scanning the table for the longest name the arguments begin with and calls that
// row's function, while simctl_usage and the help printer read the same rows for their text.
// simctl_usage indexes the table directly with a command's id, so each row must sit at the
// position its enum value gives. table_sound walks the rows, using compare for the order of
// neighbouring names, and the static_assert turns a false result into a build error.
constexpr int compare(const char *a, const char *b)
{
    // Stops at the first differing character or at the end of a. If b ends first, its terminator
    // differs from the character in a, so neither string is read past its end.
    for (; *a != '\0' && *a == *b; ++a, ++b) {
    }
    // Compares as unsigned char so the order does not depend on whether plain char is signed. A
    // name that is a prefix of another sorts first: "bench ref-fp" against "bench ref-fpga" gives
    // 0 - 103, which is negative. Zero comes out only for equal names.
    return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}

}  // namespace

// Declared extern in simctl.h: one table with external linkage.
constexpr simctl_command simctl_commands[CMD_COUNT] = {
    {CMD_BENCH_CLOCK, "bench clock", "<virtual|wall>",
     "the card's time base: a virtual clock that sleeps advance (tests), or the wall clock",
     simctl_run_bench_clock},
    {CMD_BENCH_CONVERTER, "bench converter", "<ideal|datasheet>",
     "every channel's converter: ideal (the input rounded, exact samples) or the AD9234's datasheet noise and distortion",
     simctl_run_bench_converter},
    {CMD_BENCH_EXT_CLK, "bench ext-clk", "<0|1>",
     "1 GHz sampling clock on the front panel absent/present (wins over ref-fp)",
     simctl_run_bench_ext_clk},
    {CMD_BENCH_PHASE, "bench phase", "<fixed|free>",
     "captures start at the inputs' set phases with seeded noise, or where the card's time puts them",
     simctl_run_bench_phase},
    {CMD_BENCH_REF_FP, "bench ref-fp", "<0|1>",
     "10 MHz reference on the front panel into CLKin1 absent/present",
     simctl_run_bench_ref_fp},
    {CMD_BENCH_REF_FPGA, "bench ref-fpga", "<0|1>",
     "10 MHz reference from the FPGA into CLKin0 absent/present",
     simctl_run_bench_ref_fpga},
    {CMD_BENCH_SIGNATURE, "bench signature", "<value>",
     "set the FPGA signature (GPIO SIG, 0xFFC)",
     simctl_run_bench_signature},
    {CMD_BENCH_STRAP, "bench strap", "<0|1>",
     "set the ORDERING_OPTION_B strap (GPIO 0x000 bit 0)",
     simctl_run_bench_strap},
    {CMD_BENCH_VERSION, "bench version", "<0-255>",
     "set the FPGA version (top byte of GPIO VER, 0xFF8)",
     simctl_run_bench_version},
    {CMD_FAULT_BIT, "fault bit",
     "<0|1> <a|b> stuck0|stuck1|invert <bit> | <0|1> <a|b> swap <bit> <bit> | <0|1> <a|b> clear",
     "a wrong bit (0-11) of one ADC channel's samples in the FPGA's transport layer",
     simctl_run_fault_bit},
    {CMD_FAULT_CHIP, "fault chip", "<lmk|hmc|adc0|adc1> ones|zeros|clear",
     "make a chip deaf and its data line read all ones or zeros",
     simctl_run_fault_chip},
    {CMD_FAULT_FIFO, "fault fifo", "<0|1> never-fills|clear | <0|1> words <word>...",
     "a sample FIFO that never fills, or one that takes up to 16 test words in a cycle",
     simctl_run_fault_fifo},
    {CMD_FAULT_SPI, "fault spi", "<lmk|hmc|adc0|adc1> never-done|ctrl-mismatch|clear",
     "make an SPI/SDIO controller hang or read its control word back wrong",
     simctl_run_fault_spi},
    {CMD_INPUT, "input", "<0-3> freq|amp|phase|noise <value> | all freq|amp|phase <value> | seed <n>",
     "set a channel's analog input (0 ADC0 A, 1 ADC0 B, 2 ADC1 A, 3 ADC1 B), all four's (one source split four ways) or the noise seed",
     simctl_run_input},
    {CMD_RESET, "reset", "[--bench] [--force]",
     "power-on again, bench kept (--bench: to defaults; --force: replace any file)",
     simctl_run_reset},
    {CMD_SCENARIO_CLEAR, "scenario clear", "",
     "clear every clock scenario (bench inputs stay)",
     simctl_run_scenario_clear},
    {CMD_SCENARIO_LINK_NEVER, "scenario link-never", "<core>",
     "JESD204 core 0 or 1 never links",
     simctl_run_scenario_link_never},
    {CMD_SCENARIO_LINK_RERUNS, "scenario link-reruns", "<core> <n>",
     "the core links only after n SYSREF sequences once out of reset",
     simctl_run_scenario_link_reruns},
    {CMD_SCENARIO_LMK_ONE_LD, "scenario lmk-one-ld", "<pll1|pll2>",
     "the LMK04828 reports only that PLL's lock bit",
     simctl_run_scenario_lmk_one_ld},
    {CMD_SCENARIO_NO_EXT_CLK, "scenario no-ext-clk", "",
     "no external 1 GHz sampling clock",
     simctl_run_scenario_no_ext_clk},
    {CMD_SCENARIO_NO_REF, "scenario no-ref", "",
     "no 10 MHz reference at all (FPGA and front panel)",
     simctl_run_scenario_no_ref},
    {CMD_SCENARIO_PLL_NEVER_LOCK, "scenario pll-never-lock", "<pll1|pll2|hmc>",
     "that PLL never locks, whatever its configuration",
     simctl_run_scenario_pll_never_lock},
    {CMD_SHOW, "show", "",
     "the window: every register that holds a value other than 0",
     simctl_run_show},
    {CMD_SHOW_ADC0, "show adc0", "",
     "AD9234 0's register file",
     simctl_run_show_adc0},
    {CMD_SHOW_ADC1, "show adc1", "",
     "AD9234 1's register file",
     simctl_run_show_adc1},
    {CMD_SHOW_BENCH, "show bench", "",
     "the bench inputs, one 'name = value' per line",
     simctl_run_show_bench},
    {CMD_SHOW_COUNTERS, "show counters", "",
     "SYNC pulses and lock/link status reads since power-on",
     simctl_run_show_counters},
    {CMD_SHOW_HMC, "show hmc", "",
     "the two HMC835s' register files",
     simctl_run_show_hmc},
    {CMD_SHOW_INPUTS, "show inputs", "",
     "the analog inputs, the seed and the FIFO faults",
     simctl_run_show_inputs},
    {CMD_SHOW_LMK, "show lmk", "",
     "the LMK04828's register file",
     simctl_run_show_lmk},
    {CMD_STATUS, "status", "[--json]",
     "frequency plan, each lock and link, and why it is down",
     simctl_run_status},
    {CMD_UNLOCK, "unlock", "[--force]",
     "take the card's lock from a stopped or vanished holder (--force: from a live one)",
     simctl_run_unlock},
};

// Every row in its place and complete, the names in strictly rising order:
// the listing's order, and no command twice.
constexpr bool table_sound()
{
    for (int i = 0; i < CMD_COUNT; ++i) {
        const simctl_command &c = simctl_commands[i];
        // The id test guards the direct indexing in simctl_usage. The null test of name must
        // precede the reads of name[0], since reading through null would itself end the constant
        // evaluation. An empty synopsis is allowed, for commands without arguments, but not a null
        // one, because the printing code dereferences it.
        if (c.id != i || c.name == nullptr || c.name[0] == '\0' || c.name[0] == ' ' || c.synopsis == nullptr ||
            c.help == nullptr)
            return false;
        // Row 0 has no predecessor. Comparing neighbours is enough: if each name is greater than
        // the one before, no two rows can be equal, however far apart. The order also keeps names
        // with the same first word together, which print_commands relies on when it puts a blank
        // line wherever the group changes between neighbours.
        if (i > 0 && compare(simctl_commands[i - 1].name, c.name) >= 0)
            return false;
    }
    return true;
}
// Forces the check to run in the compiler, which is why the table, compare and table_sound are all
// constexpr. Nothing is left to check when the program runs.
static_assert(table_sound(), "a command row is out of place, incomplete or listed twice");
