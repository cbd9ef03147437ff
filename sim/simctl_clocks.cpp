// tanager-simctl: the clock tree's status view, its scenarios and the bench
// clock inputs.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "simctl.h"

namespace {

// Accepts the text only when strtoul consumes all of it and the value is at most max; otherwise
// *out is left as it was. Empty text fails on end == text, and "1x" fails on the leftover
// character.
bool parse_uint(const char *text, uint32_t max, uint32_t *out)
{
    char *end = nullptr;
    // Base 0 takes the C prefixes, so "0x10" is 16 and "010" is 8. A number too large for unsigned
    // long comes back as ULONG_MAX, which exceeds the limits passed in here, so errno need not be
    // checked.
    unsigned long v = std::strtoul(text, &end, 0);
    if (end == text || *end != '\0' || v > max || text[0] == '-')
        return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

// Callers store their bench or scenario change first, so that this update already works from the
// new value.
void settle(card_state &card) { clock_tree_update(card, card_now_ns()); }

int run_status(card_state &card, int argc, char **)
{
    if (argc != 0)
        return simctl_usage(simctl_find("status"));
    clock_tree_report(card, card_now_ns(), stdout);
    return 0;
}

int run_counters(card_state &card, int argc, char **)
{
    if (argc != 0)
        return simctl_usage(simctl_find("show counters"));
    // Brings the clock tree up to the card's present time first, so that whatever the update
    // counts is in the figures printed.
    clock_tree_update(card, card_now_ns());
    const clock_tree_state &s = card.clocks;
    std::printf("sync_pulses = %u\n", s.sync_pulses);
    std::printf("reads_0x182 = %u\n", s.reads_pll1_ld);
    std::printf("reads_0x183 = %u\n", s.reads_pll2_ld);
    std::printf("reads_core0_0x038 = %u\n", s.reads_sync_status[0]);
    std::printf("reads_core1_0x038 = %u\n", s.reads_sync_status[1]);
    return 0;
}

// bench ref-fpga|ref-fp|ext-clk <0|1>
int set_input(card_state &card, const char *name, uint32_t *field, int argc, char **argv)
{
    uint32_t v = 0;
    // The limit of 1 keeps the field a plain 0 or 1, and a refused argument returns before the
    // field is touched.
    if (argc != 1 || !parse_uint(argv[0], 1, &v))
        return simctl_usage(simctl_find(name));
    *field = v;
    settle(card);
    return 0;
}
int run_ref_fpga(card_state &c, int argc, char **argv)
{
    // The name serves only to find the usage text and has to match the one registered for this
    // command below.
    return set_input(c, "bench ref-fpga", &c.bench.ref_fpga_present, argc, argv);
}
int run_ref_fp(card_state &c, int argc, char **argv)
{
    return set_input(c, "bench ref-fp", &c.bench.ref_fp_present, argc, argv);
}
int run_ext_clk(card_state &c, int argc, char **argv)
{
    return set_input(c, "bench ext-clk", &c.bench.ext_clk_present, argc, argv);
}

int run_no_ref(card_state &card, int argc, char **)
{
    if (argc != 0)
        return simctl_usage(simctl_find("scenario no-ref"));
    // Both references go before the single settle, so the tree is not updated with one of them
    // still present. "scenario clear" does not bring them back; "bench ref-fpga 1" and "bench
    // ref-fp 1" do.
    card.bench.ref_fpga_present = 0;
    card.bench.ref_fp_present   = 0;
    settle(card);
    return 0;
}

int run_no_ext_clk(card_state &card, int argc, char **)
{
    if (argc != 0)
        return simctl_usage(simctl_find("scenario no-ext-clk"));
    card.bench.ext_clk_present = 0;
    settle(card);
    return 0;
}

int run_never_lock(card_state &card, int argc, char **argv)
{
    static const char *const names[3] = {"pll1", "pll2", "hmc"};
    // The argc test sits in the loop condition, so a wrong argument count skips the loop and ends
    // at the usage text, as an unknown name does.
    for (uint32_t i = 0; argc == 1 && i < 3; ++i) {
        if (std::strcmp(argv[0], names[i]) == 0) {
            // The bit number is the position in names, and bits add up over calls: "pll1" then
            // "hmc" gives 1 | 4 = 5. "scenario clear" drops them all.
            card.bench.clocks.pll_never_lock |= 1u << i;
            settle(card);
            return 0;
        }
    }
    return simctl_usage(simctl_find("scenario pll-never-lock"));
}

// Holds one choice, 1 for pll1 or 2 for pll2, so a second call replaces the first instead of
// adding to it.
int run_one_ld(card_state &card, int argc, char **argv)
{
    if (argc == 1 && std::strcmp(argv[0], "pll1") == 0)
        card.bench.clocks.lmk_one_ld = 1;
    else if (argc == 1 && std::strcmp(argv[0], "pll2") == 0)
        card.bench.clocks.lmk_one_ld = 2;
    else
        return simctl_usage(simctl_find("scenario lmk-one-ld"));
    return 0;
}

int run_link_never(card_state &card, int argc, char **argv)
{
    uint32_t core = 0;
    // The limit of 1 also bounds the index into link_never.
    if (argc != 1 || !parse_uint(argv[0], 1, &core))
        return simctl_usage(simctl_find("scenario link-never"));
    card.bench.clocks.link_never[core] = 1;
    settle(card);
    return 0;
}

int run_link_reruns(card_state &card, int argc, char **argv)
{
    uint32_t core = 0, n = 0;
    // Both numbers are parsed before anything is stored, so a bad count leaves the core's earlier
    // setting alone. A count of 0 is accepted.
    if (argc != 2 || !parse_uint(argv[0], 1, &core) || !parse_uint(argv[1], 1000000, &n))
        return simctl_usage(simctl_find("scenario link-reruns"));
    card.bench.clocks.link_reruns[core] = n;
    settle(card);
    return 0;
}

int run_clear(card_state &card, int argc, char **)
{
    if (argc != 0)
        return simctl_usage(simctl_find("scenario clear"));
    // Replaces the whole scenario struct, so a field added to it is reset here too.
    card.bench.clocks = clock_scenario{};
    settle(card);
    return 0;
}

}  // namespace

// The commands are registered after their handlers, which therefore look up their usage by name
// with simctl_find. Renaming a command here means changing the string in its handler as well.
SIMCTL_COMMAND(clk_status, "status", "",
               "frequency plan, each lock and link, and why it is down", run_status);
SIMCTL_COMMAND(clk_counters, "show counters", "",
               "SYNC pulses and lock/link status reads since power-on", run_counters);
SIMCTL_COMMAND(clk_ref_fpga, "bench ref-fpga", "<0|1>",
               "10 MHz reference from the FPGA into CLKin0 absent/present", run_ref_fpga);
SIMCTL_COMMAND(clk_ref_fp, "bench ref-fp", "<0|1>",
               "10 MHz reference on the front panel into CLKin1 absent/present", run_ref_fp);
SIMCTL_COMMAND(clk_ext_clk, "bench ext-clk", "<0|1>",
               "1 GHz sampling clock on the front panel absent/present (wins over ref-fp)", run_ext_clk);
SIMCTL_COMMAND(clk_no_ref, "scenario no-ref", "",
               "no 10 MHz reference at all (FPGA and front panel)", run_no_ref);
SIMCTL_COMMAND(clk_no_ext, "scenario no-ext-clk", "",
               "no external 1 GHz sampling clock", run_no_ext_clk);
// The choices listed here repeat the names array in run_never_lock; keep the two in step.
SIMCTL_COMMAND(clk_never_lock, "scenario pll-never-lock", "<pll1|pll2|hmc>",
               "that PLL never locks, whatever its configuration", run_never_lock);
SIMCTL_COMMAND(clk_one_ld, "scenario lmk-one-ld", "<pll1|pll2>",
               "the LMK04828 reports only that PLL's lock bit", run_one_ld);
SIMCTL_COMMAND(clk_link_never, "scenario link-never", "<core>",
               "JESD204 core 0 or 1 never links", run_link_never);
SIMCTL_COMMAND(clk_link_reruns, "scenario link-reruns", "<core> <n>",
               "the core links only after n SYSREF sequences once out of reset", run_link_reruns);
SIMCTL_COMMAND(clk_clear, "scenario clear", "",
               "clear every clock scenario (bench inputs stay)", run_clear);
