// tanager-simctl: the clock tree's status view, its scenarios and the bench
// clock inputs.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "clocks/clock_report.h"
#include "chips/freq_text.h"
#include "chips/plan_text.h"
#include "simctl/simctl.h"
#include "util/parse.h"

namespace {

// Time by the card's own clock, which may be virtual; code here should use it in place of the
// host's clock so that both modes work.
uint64_t now(const card_state &card) { return card_time_now(card.time); }

// After a bench change: the clock tree takes it now.
void settle(card_state &card) { card_settle(card, now(card)); }


// Joins what the status says of a PLL (state and reason) with the frequencies the plan gives it.
// The "why" key is left out when the reason is empty, so a reader of the JSON must not expect it.
nlohmann::json pll_json(const status_pll &q, const pll_plan &p)
{
    nlohmann::json j = {{"state", q.state}, {"pfd_mhz", in_mhz(p.pfd_hz)}, {"vco_mhz", in_mhz(p.vco_hz)}};
    if (q.why[0] != '\0')
        j["why"] = q.why;
    return j;
}

// Builds the --json form of the status from st alone; it neither settles nor reads the card, so
// the caller must have filled st first. Optional keys are omitted instead of being written as
// null.
nlohmann::json status_json(const clock_status &st)
{
    const clock_plan &p = st.plan;
    nlohmann::json j;
    j["inputs"] = {{"clkin0_mhz", in_mhz(p.clkin_hz[0])}, {"clkin1_mhz", in_mhz(p.clkin_hz[1])},
                   {"oscin_mhz", in_mhz(p.oscin_hz)}};
    j["lmk04828"] = st.lmk;
    j["pll1"]     = pll_json(st.pll1, p.pll1);
    // A negative clkin_sel means that no input is selected, and the key is then absent. It is
    // added after pll_json has built the object, since the assignment above would otherwise
    // replace it.
    if (p.clkin_sel >= 0)
        j["pll1"]["clkin"] = p.clkin_sel;
    j["pll2"]         = pll_json(st.pll2, p.pll2);
    j["distribution"] = {{"mhz", in_mhz(p.dist_hz)}, {"from", st.dist_from}};
    for (int k = 0; k < STATUS_OUTPUTS; ++k) {
        const status_output &o = st.out[k];
        nlohmann::json x = {{"mhz", in_mhz(status_output_hz(st, k))}, {"use", o.use}};
        // Here the reason is a pointer that may be null, unlike the character arrays tested for an
        // empty string elsewhere in this function.
        if (o.why != nullptr)
            x["why"] = o.why;
        // Outputs are keyed by name, so the names in st.out must differ or a later output would
        // overwrite an earlier one.
        j["outputs"][o.name] = x;
    }
    j["sysref"] = {{"mhz", in_mhz(p.sysref_hz)}, {"running", p.sysref_running}, {"aligned", st.sysref_aligned}};
    for (int i = 0; i < 2; ++i) {
        nlohmann::json x = pll_json(st.hmc[i], p.hmc[i]);
        x["out_mhz"]     = in_mhz(p.hmc_out_hz[i]);
        // The first push_back turns the missing entry into an array. The elements carry no number
        // of their own: position 0 is chip 0. The adc and links arrays work the same way.
        j["hmc835"].push_back(x);
    }
    for (int i = 0; i < 2; ++i) {
        const status_adc &a = st.adc[i];
        const link_plan &l  = p.link[i];
        nlohmann::json x    = {{"mode", a.mode},
                               {"msps", l.fs_hz / 1e6},
                               {"clock_from", adc_clock_source(p, i)},
                               {"lane_gbps", l.lane_bps / 1e9},
                               {"lmfc_mhz", in_mhz(l.lmfc_hz)}};
        if (a.why[0] != '\0')
            x["why"] = a.why;
        j["adc"].push_back(x);
    }
    for (const status_link &k : st.link) {
        nlohmann::json x = {{"up", k.up}, {"garbled", k.garbled}, {"config_pending", k.config_pending}};
        // A reason is given only for a link that is down.
        if (!k.up)
            x["why"] = k.why;
        j["links"].push_back(x);
    }
    return j;
}

// The transport layer's bit faults, "ADC0 A: bit 5 stuck at 0" and the like.
std::vector<std::string> bit_fault_texts(const card_state &card)
{
    // Filled in the order ADC0 A, ADC0 B, ADC1 A, ADC1 B, and left empty when no channel has a
    // fault.
    std::vector<std::string> out;
    for (int adc = 0; adc < 2; ++adc)
        for (int ch = 0; ch < 2; ++ch) {
            const fifo_bit_fault &f = card.bench.bit_fault[adc][ch];
            // The longest text is the swap: even with two ten-digit bit numbers it takes 46
            // characters and the terminator.
            char buf[96];
            // Copied into plain unsigned variables because %u needs exactly that type in a
            // variable argument list.
            unsigned bit = f.bit, other = f.other;
            const char *name = ch == 0 ? "A" : "B";
            switch (f.kind) {
            case BIT_FAULT_STUCK0: std::snprintf(buf, sizeof buf, "ADC%d %s: bit %u stuck at 0", adc, name, bit); break;
            case BIT_FAULT_STUCK1: std::snprintf(buf, sizeof buf, "ADC%d %s: bit %u stuck at 1", adc, name, bit); break;
            case BIT_FAULT_INVERT: std::snprintf(buf, sizeof buf, "ADC%d %s: bit %u inverted", adc, name, bit); break;
            case BIT_FAULT_SWAP:
                std::snprintf(buf, sizeof buf, "ADC%d %s: bits %u and %u swapped", adc, name, bit, other);
                break;
            // This continue belongs to the channel loop, not to the switch, so a channel without a
            // known fault kind skips the push_back and adds no text.
            default: continue;
            }
            out.push_back(buf);
        }
    return out;
}

// status [--json]
int run_status(card_state &card, int argc, char **argv)
{
    // True only for exactly one argument equal to --json. The test below then accepts no arguments
    // or this one, and refuses the rest.
    bool json = argc == 1 && std::strcmp(argv[0], "--json") == 0;
    if (argc != 0 && !json)
        return simctl_usage(CMD_STATUS);
    // The clock tree must be brought up to the present first, or the status would describe the
    // moment of the last settling.
    settle(card);
    clock_status st;
    clock_status_of(card.clocks, card_clock_inputs(card), card.bench.clocks, st);
    if (json) {
        nlohmann::json j = status_json(st);
        // This key and data_path_faults appear only when there is something to report, so their
        // absence means there is nothing.
        if (card.holder_died != 0)
            j["holder_died"] = static_cast<unsigned>(card.holder_died);  // the card may be inconsistent
        std::vector<std::string> faults = bit_fault_texts(card);
        if (!faults.empty())
            j["data_path_faults"] = faults;
        std::printf("%s\n", j.dump(2).c_str());
        return 0;
    }
    // Printed ahead of the report, so that the warning is seen before the figures it casts doubt
    // on.
    if (card.holder_died != 0)
        std::printf("card: %u process(es) died holding the card's lock; its state may be inconsistent "
                    "(a reset clears this)\n",
                    static_cast<unsigned>(card.holder_died));
    clock_report(st, stdout);
    for (const std::string &f : bit_fault_texts(card))
        std::printf("data path fault: %s\n", f.c_str());
    return 0;
}

// Prints the running counts without resetting them. The labels carry the register addresses whose
// reads are counted: 0x182 and 0x183 in the LMK04828, 0x038 in each JESD204 core.
int run_counters(card_state &card, int argc, char **)
{
    if (argc != 0)
        return simctl_usage(CMD_SHOW_COUNTERS);
    settle(card);
    std::printf("sync_pulses = %u\n", static_cast<unsigned>(card.clocks.sync_pulses));
    std::printf("reads_0x182 = %u\n", static_cast<unsigned>(card.lmk.reads_ld[0]));
    std::printf("reads_0x183 = %u\n", static_cast<unsigned>(card.lmk.reads_ld[1]));
    std::printf("reads_core0_0x038 = %u\n", static_cast<unsigned>(card.jesd[0].reads_sync_status));
    std::printf("reads_core1_0x038 = %u\n", static_cast<unsigned>(card.jesd[1].reads_sync_status));
    return 0;
}

// bench ref-fpga|ref-fp|ext-clk <0|1>
int set_input(card_state &card, simctl_id id, le32 *field, int argc, char **argv)
{
    uint32_t v = 0;
    if (argc != 1 || !parse_u32(argv[0], 1, &v))
        return simctl_usage(id);
    *field = v;
    settle(card);
    return 0;
}
int run_ref_fpga(card_state &c, int argc, char **argv)
{
    return set_input(c, CMD_BENCH_REF_FPGA, &c.bench.ref_fpga_present, argc, argv);
}
int run_ref_fp(card_state &c, int argc, char **argv)
{
    return set_input(c, CMD_BENCH_REF_FP, &c.bench.ref_fp_present, argc, argv);
}
int run_ext_clk(card_state &c, int argc, char **argv)
{
    return set_input(c, CMD_BENCH_EXT_CLK, &c.bench.ext_clk_present, argc, argv);
}

// Both references go before the single settle, so the clock tree never sees a state with just one
// of them gone. scenario clear does not bring them back, as they lie outside bench.clocks; bench
// ref-fpga 1 and bench ref-fp 1 do.
int run_no_ref(card_state &card, int argc, char **)
{
    if (argc != 0)
        return simctl_usage(CMD_SCENARIO_NO_REF);
    card.bench.ref_fpga_present = 0;
    card.bench.ref_fp_present   = 0;
    settle(card);
    return 0;
}

// Has the same effect as bench ext-clk 0, and is undone by bench ext-clk 1, not by scenario clear.
int run_no_ext_clk(card_state &card, int argc, char **)
{
    if (argc != 0)
        return simctl_usage(CMD_SCENARIO_NO_EXT_CLK);
    card.bench.ext_clk_present = 0;
    settle(card);
    return 0;
}

// The index in names is the bit number in the mask: pll1 sets 1, pll2 sets 2, hmc sets 4. Calls
// add up, so pll1 followed by hmc leaves 5. The order of names must therefore stay as it is.
int run_never_lock(card_state &card, int argc, char **argv)
{
    static const char *const names[3] = {"pll1", "pll2", "hmc"};
    // The argument count is part of the loop condition, so with a wrong count the body never runs
    // and argv[0] is not read.
    for (uint32_t i = 0; argc == 1 && i < 3; ++i) {
        if (std::strcmp(argv[0], names[i]) == 0) {
            card.bench.clocks.pll_never_lock |= 1u << i;
            settle(card);
            return 0;
        }
    }
    return simctl_usage(CMD_SCENARIO_PLL_NEVER_LOCK);
}

// Stores the number of the chosen PLL, 1 or 2. A second call replaces the first choice, whereas
// run_never_lock accumulates.
int run_one_ld(card_state &card, int argc, char **argv)
{
    if (argc == 1 && std::strcmp(argv[0], "pll1") == 0)
        card.bench.clocks.lmk_one_ld = 1;
    else if (argc == 1 && std::strcmp(argv[0], "pll2") == 0)
        card.bench.clocks.lmk_one_ld = 2;
    else
        return simctl_usage(CMD_SCENARIO_LMK_ONE_LD);
    return 0;
}

int run_link_never(card_state &card, int argc, char **argv)
{
    uint32_t core = 0;
    // The limit of 1 does more than check the wording: it keeps core within the two cores that
    // link_never is indexed by.
    if (argc != 1 || !parse_u32(argv[0], 1, &core))
        return simctl_usage(CMD_SCENARIO_LINK_NEVER);
    card.bench.clocks.link_never[core] = 1;
    settle(card);
    return 0;
}

int run_link_reruns(card_state &card, int argc, char **argv)
{
    uint32_t core = 0, n = 0;
    // Both numbers are parsed before anything is stored, so a bad count does not leave half a
    // change behind. A count of 0 is accepted.
    if (argc != 2 || !parse_u32(argv[0], 1, &core) || !parse_u32(argv[1], 1000000, &n))
        return simctl_usage(CMD_SCENARIO_LINK_RERUNS);
    card.bench.clocks.link_reruns[core] = n;
    settle(card);
    return 0;
}

int run_clear(card_state &card, int argc, char **)
{
    if (argc != 0)
        return simctl_usage(CMD_SCENARIO_CLEAR);
    // Replaces the whole scenario with a freshly initialized one, which drops the never-lock mask,
    // the lock-detect choice and both link settings together. Faults of controllers, chips and
    // data bits are kept elsewhere in the bench and survive.
    card.bench.clocks = clock_scenario{};
    settle(card);
    return 0;
}

}  // namespace

// bench clock virtual|wall
int simctl_run_bench_clock(card_state &card, int argc, char **argv)
{
    // The mode is changed through card_time_set_mode, not by storing into card.time, so the time
    // code handles the switch itself.
    if (argc == 1 && std::strcmp(argv[0], "virtual") == 0)
        card_time_set_mode(card.time, CARD_CLOCK_VIRTUAL);
    else if (argc == 1 && std::strcmp(argv[0], "wall") == 0)
        card_time_set_mode(card.time, CARD_CLOCK_WALL);
    else
        return simctl_usage(CMD_BENCH_CLOCK);
    return 0;
}


// Forwarders again, for the handlers in the unnamed namespace; simctl_run_bench_clock above needs
// none because it is defined outside it.
int simctl_run_bench_ext_clk(card_state &card, int argc, char **argv) { return run_ext_clk(card, argc, argv); }
int simctl_run_bench_ref_fp(card_state &card, int argc, char **argv) { return run_ref_fp(card, argc, argv); }
int simctl_run_bench_ref_fpga(card_state &card, int argc, char **argv) { return run_ref_fpga(card, argc, argv); }
int simctl_run_scenario_clear(card_state &card, int argc, char **argv) { return run_clear(card, argc, argv); }
int simctl_run_scenario_link_never(card_state &card, int argc, char **argv) { return run_link_never(card, argc, argv); }
int simctl_run_scenario_link_reruns(card_state &card, int argc, char **argv) { return run_link_reruns(card, argc, argv); }
int simctl_run_scenario_lmk_one_ld(card_state &card, int argc, char **argv) { return run_one_ld(card, argc, argv); }
int simctl_run_scenario_no_ext_clk(card_state &card, int argc, char **argv) { return run_no_ext_clk(card, argc, argv); }
int simctl_run_scenario_no_ref(card_state &card, int argc, char **argv) { return run_no_ref(card, argc, argv); }
int simctl_run_scenario_pll_never_lock(card_state &card, int argc, char **argv) { return run_never_lock(card, argc, argv); }
int simctl_run_show_counters(card_state &card, int argc, char **argv) { return run_counters(card, argc, argv); }
int simctl_run_status(card_state &card, int argc, char **argv) { return run_status(card, argc, argv); }
