/*
 * Turns a snapshot of dumped registers into one dump_explanation and prints it as text or as JSON.
 * explain_dump fills the record; dump_text and dump_json only read it, so both views rest on the
 * same decoded values. The frequency plan may stand partly on bring-up's values, for blocks
 * without a dump, while lock, clock and sync reports come from dumped blocks alone. Flags in the
 * record tell the two apart and have to be tested before a report is used. For the text, plan_text
 * hands a row table and the callback dump_note_of to plan_render, with put_string to collect the
 * lines.
 */
#include "dump_report.h"

#include <cstdarg>
#include <cstdio>

#include "capture_report.h"
#include "chips/freq_text.h"
#include "chips/ad9234_map.h"
#include "chips/plan_text.h"
#include "chips/hmc835_map.h"
#include "chips/jesd204_decode.h"
#include "chips/lmk04828_map.h"
#include "chips/jesd204_map.h"

namespace {

// Looks an address up without inserting it. An address that was not dumped reads as 0, the same as
// a register that holds 0, so a caller that must tell the two apart needs a test of its own, as
// explain_dump makes for the lock values.
uint32_t reg(const dumped_regs &d, uint32_t a)
{
    auto it = d.value.find(a);
    return it == d.value.end() ? 0 : it->second;
}

// The attribute has the compiler check each call's arguments against its format string.
std::string printf_str(const char *f, ...) __attribute__((format(printf, 1, 2)));
std::string printf_str(const char *f, ...)
{
    // vsnprintf ends the text within the buffer, so a result longer than 511 characters is cut
    // there. inputs_text appends its lists of names with += and is not bound by this limit.
    char buf[512];
    va_list ap;
    va_start(ap, f);
    std::vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return buf;
}

std::string mhz(double hz) { return mhz_text(hz); }

// Zero, a negative value and NaN all fail the comparison and become null; 2.5e9 stays a number.
nlohmann::json hz_or_null(double hz) { return hz > 0 ? nlohmann::json(hz) : nlohmann::json(nullptr); }

// Where what the card reports disagrees with what its registers program.
std::vector<std::string> disagreements(const dump_explanation &e)
{
    std::vector<std::string> out;
    const clock_plan &p = e.plan;
    // The lock checks need a dumped LMK04828 and the on-board clock. A PLL counts only when it is
    // powered and programmed to lock, so one that is off, or whose settings cannot lock, adds no
    // message here.
    if (e.chips.lmk && !e.external) {
        if (p.pll1.powered && p.pll1.ok && !e.chips.lmk_readback.ld[0])
            out.push_back("PLL1 not locked");
        if (p.pll2.powered && p.pll2.ok && !e.chips.lmk_readback.ld[1])
            out.push_back("PLL2 not locked");
    }
    if (e.chips.hmc && !e.external && p.hmc[0].powered && p.hmc[0].ok && !e.chips.hmc_locked)
        out.push_back("HMC835 not locked");
    // Bit 0 is the detect flag, and the parentheses are needed because == binds tighter than &. A
    // converter whose plan gives it no sample clock is passed over.
    for (int i = 0; i < 2; ++i)
        if (e.chips.adc[i] && p.link[i].fs_hz > 0 && (e.adc_clock_detect[i] & 1) == 0)
            out.push_back("AD9234 " + std::to_string(i) + " detects no clock");
    // A core in reset counts as down even if its sync flag is set, and a link gives one message
    // whichever of the two conditions holds.
    for (int i = 0; i < 2; ++i)
        if (e.rx[i].dumped && p.link[i].ok && (!e.rx[i].in_sync || e.rx[i].in_reset))
            out.push_back("link " + std::to_string(i) + " down");
    return out;
}

}  // namespace

std::string mhz_text(double hz) { return clock_mhz(hz).s; }

// The words and the LD digits come from rb, while value and addr are only printed, so the caller
// must pass the raw register that rb was decoded from.
std::string lmk_lock_report(uint32_t value, uint32_t addr, const lmk04828_readback &rb, int pll)
{
    return printf_str("reports %s (0x%03X = 0x%02X: LD %d, LD_LOST %d)", rb.ld[pll] ? "locked" : "not locked", addr,
                      value, rb.ld[pll] ? 1 : 0, rb.ld_lost[pll] ? 1 : 0);
}

// locked decides the words and the last digit; reg12 is printed as six hex digits and not decoded
// here. The cast gives %X the unsigned int it needs, whatever type the register map uses for
// addresses.
std::string hmc_lock_report(uint32_t reg12, bool locked)
{
    return printf_str("reports %s (0x%02X = 0x%06X: lock detect %d)", locked ? "locked" : "not locked",
                      static_cast<unsigned>(hmc835::LOCK_DETECT.addr), reg12,
                      locked ? 1 : 0);
}

dump_explanation explain_dump(const register_snapshot &snap, bool external, const bench_inputs &bench)
{
    // Everything starts at zero or false. A receiver without a dump leaves the loop below early,
    // and its fields then keep these zeros.
    dump_explanation e{};
    e.external = external;
    e.bench = bench;
    for (const dump_block_def &b : DUMP_BLOCKS)
        if (snap.blk[b.id].present)
            e.dumped.push_back(std::string(b.name) + " (" + snap.blk[b.id].where + ")");
    // One call does two things: it returns the plan and appends to e.assumed the names of the
    // blocks that had no dump.
    e.plan = plan_from_registers(snap, external, bench, e.assumed);
    for (int i = 0; i < 2; ++i) {
        dump_block ab = i == 0 ? BLK_ADC0 : BLK_ADC1;
        // A copy, not a reference: operator[] in the next lines inserts a 0 for an address the map
        // lacks, and that must not touch the caller's snapshot. A converter that was not dumped is
        // described by bring-up's values.
        auto adc = snap.blk[ab].present ? snap.blk[ab].value : bringup_values(ab, external);
        e.adc_subclass[i] = ad9234::SUBCLASS.of(adc[ad9234::SUBCLASS.addr]);
        e.adc_scrambling[i] = ad9234::SCRAMBLING.of(adc[ad9234::SCRAMBLING.addr]);
        // Unlike the converter's settings above, the receiver's state is taken from a dump alone,
        // since the values bring-up writes do not tell whether a link is up.
        const dumped_regs &d = snap.blk[i == 0 ? BLK_JESD0 : BLK_JESD1];
        receiver_state &r = e.rx[i];
        r.dumped = d.present;
        if (!d.present)
            continue;
        // the core's registers through the core's own decoders
        const reg_span  regs = span_of(d.value);
        const rx_config cfg  = jesd204_config_of(regs);
        const rx_report rep  = jesd204_report_of(regs);
        r.in_reset = rep.in_reset;
        r.in_sync = rep.in_sync;
        r.sysref_captured = rep.sysref_captured;
        r.lanes = cfg.lanes;
        // The decoder gives F and K less one, so a field of 31 becomes K 32 and a field of 0
        // becomes F 1.
        r.f = cfg.f_minus_1 + 1;
        r.k = cfg.k_minus_1 + 1;
        r.subclass = cfg.subclass;
        r.scrambling = cfg.scrambling;
        r.ila = cfg.ila;
        r.link_errors = reg(d, jesd204::RX_LINK_ERRORS);
        // One error counter per lane, at the address lane_reg works out; a counter missing from
        // the dump shows as 0.
        for (uint32_t n = 0; n < 4; ++n)
            r.lane_errors[n] = reg(d, jesd204::lane_reg(n, jesd204::LANE_LINK_ERRORS));
    }
    e.diffs = differences(snap, external);
    e.chips = chips_from_registers(snap);
    // The raw lock registers are stored only if the dump holds them. A missing key is how
    // lock_reported knows that there is nothing to print; a stored 0 would be shown as a value
    // read from the chip.
    for (const reg_field &f : lmk04828::RB_LD)
        if (snap.blk[BLK_LMK].value.count(f.addr))
            e.lmk_lock_values[f.addr] = snap.blk[BLK_LMK].value.at(f.addr);
    // Without an HMC835 dump this is 0, so it means something only when e.chips.hmc is set. The
    // same holds for adc_clock_detect below and e.chips.adc.
    e.hmc_lock_value = reg(snap.blk[BLK_HMC], hmc835::LOCK_DETECT.addr);
    for (int i = 0; i < 2; ++i)
        e.adc_clock_detect[i] = reg(snap.blk[i == 0 ? BLK_ADC0 : BLK_ADC1], ad9234::CLOCK_DETECTED.addr);
    return e;
}

namespace {

// What was dumped, what it is compared with, what was taken as bring-up
// leaves it.
std::string inputs_text(const dump_explanation &e)
{
    std::string s = "Dumped: ";
    for (size_t i = 0; i < e.dumped.size(); ++i)
        s += (i ? ", " : "") + e.dumped[i];
    s += "\n";
    // The strings behind the c_str() calls are temporaries that live until this statement ends, so
    // the text has to be built within it. The external clock is named only in external mode.
    s += printf_str("Bring-up compared with: i %s (%s sampling clock); bench: reference %s, VCXO %s%s\n",
                    e.external ? "b1" : "b0", e.external ? "external" : "on-board", mhz(e.bench.ref_hz).c_str(),
                    mhz(e.bench.vcxo_hz).c_str(),
                    e.external ? (", external clock " + mhz(e.bench.ext_clk_hz)).c_str() : "");
    if (!e.assumed.empty()) {
        s += "Not dumped, taken as bring-up leaves them: ";
        for (size_t i = 0; i < e.assumed.size(); ++i)
            s += (i ? ", " : "") + e.assumed[i];
        s += "\n";
    }
    return s;
}

// The view's own lines.
enum dump_note : int { NOTE_LMK_RESET, NOTE_JESD0, NOTE_JESD1, NOTE_LINK0, NOTE_LINK1 };

// Each row has a kind, an index and a label. The index picks the entry in the plan's array for
// that kind: {ROW_SDCLK, 3} is sdclk_hz[3], labelled SDCLKout7, as clock group n has outputs 2n
// and 2n + 1. For ROW_NOTE the index is a dump_note instead. lmk04828_json uses the DCLK and SDCLK
// labels as its keys, so changing one of them changes the JSON too.
constexpr plan_row DUMP_ROWS[] = {
    {ROW_HEADING, 0, "\nLMK04828 frequency plan"},
    {ROW_NOTE, NOTE_LMK_RESET, nullptr},
    {ROW_PLL1, 0, "PLL1"},
    {ROW_PLL2, 0, "PLL2"},
    {ROW_DIST, 0, "Distrib."},
    {ROW_DCLK, 0, "DCLKout0"},
    {ROW_SDCLK, 0, "SDCLKout1"},
    {ROW_DCLK, 1, "DCLKout2"},
    {ROW_SDCLK, 1, "SDCLKout3"},
    {ROW_DCLK, 2, "DCLKout4"},
    {ROW_SDCLK, 2, "SDCLKout5"},
    {ROW_DCLK, 3, "DCLKout6"},
    {ROW_SDCLK, 3, "SDCLKout7"},
    {ROW_DCLK, 4, "DCLKout8"},
    {ROW_SDCLK, 4, "SDCLKout9"},
    {ROW_DCLK, 5, "DCLKout10"},
    {ROW_SDCLK, 5, "SDCLKout11"},
    {ROW_DCLK, 6, "DCLKout12"},
    {ROW_SDCLK, 6, "SDCLKout13"},
    {ROW_SYSREF, 0, "SYSREF"},
    {ROW_OSCOUT, 0, "OSCout"},
    {ROW_HEADING, 0, "\nHMC835 pair"},
    {ROW_HMC, 0, "PLL"},
    {ROW_HMC_OUT, 0, "RF out"},
    {ROW_HEADING, 0, "\nAD9234 0"},
    {ROW_ADC_CLOCK, 0, "sample clock"},
    {ROW_NOTE, NOTE_JESD0, nullptr},
    {ROW_LANES, 0, nullptr},
    {ROW_NOTE, NOTE_LINK0, nullptr},
    {ROW_HEADING, 0, "\nAD9234 1"},
    {ROW_ADC_CLOCK, 1, "sample clock"},
    {ROW_NOTE, NOTE_JESD1, nullptr},
    {ROW_LANES, 1, nullptr},
    {ROW_NOTE, NOTE_LINK1, nullptr},
};
// The rows are written out by hand for groups 0 to 6, so another group count has to stop the build
// until they are brought into line.
static_assert(CLK_GROUPS == 7, "DUMP_ROWS lists every clock group's two outputs");

// Designated initialisers must follow the order in which plan_words declares its members.
constexpr plan_words DUMP_WORDS = {
    .indent = "  ", .width = 10, .zero_off = true, .ref = "reference ", .pfd = "phase detector ", .vco = "VCO ",
    .out = nullptr, .pfd_from = false, .fs_msps = false, .lanes_on_clock = false,
};

// What the chips report of a lock, when they were dumped.
std::string lock_reported(const dump_explanation &e, plan_row_kind pll)
{
    // An empty string means that there is no report to show: the chip was not dumped or, for the
    // LMK04828, its lock register is not in the dump.
    if (pll == ROW_HMC)
        return e.chips.hmc ? hmc_lock_report(e.hmc_lock_value, e.chips.hmc_locked) : "";
    int n      = pll == ROW_PLL1 ? 0 : 1;
    uint32_t a = lmk04828::RB_LD[n].addr;
    // Without an LMK04828 dump the search is replaced by end(), so both ways of having no value
    // meet in the one test below.
    auto it    = e.chips.lmk ? e.lmk_lock_values.find(a) : e.lmk_lock_values.end();
    return it == e.lmk_lock_values.end() ? std::string() : lmk_lock_report(it->second, a, e.chips.lmk_readback, n);
}

// "programmed to lock" or why not, then what the chip reports.
std::string pll_note(const pll_plan &p, const char *freq, const std::string &reported)
{
    // A PLL without power shows neither its frequency nor a report.
    if (!p.powered)
        return "powered down";
    std::string s = freq;
    // why.text is used only when ok is false. With freq "2500 MHz", ok set and no report, the
    // result is "2500 MHz: programmed to lock"; a report would follow after "; ".
    s += p.ok ? ": programmed to lock" : std::string(": programmed not to lock (") + p.why.text + ")";
    return s + (reported.empty() ? "" : "; " + reported);
}

// ADC i's sample clock, with its clock detection when dumped.
std::string adc_clock_note(const dump_explanation &e, int i, const char *freq)
{
    // Without a dump the stored detect value is 0 and would print as "no clock detected", so the
    // frequency is returned alone.
    if (!e.chips.adc[i])
        return freq;
    return printf_str("%s; reports %s (0x%03X = 0x%02X)", freq,
                      e.adc_clock_detect[i] & 1 ? "its clock detected" : "no clock detected",
                      static_cast<unsigned>(ad9234::CLOCK_DETECTED.addr), e.adc_clock_detect[i]);
}

// Whether ADC i's link is programmed to come up, with what its receiver
// reports when dumped.
std::string link_note(const dump_explanation &e, int i)
{
    const link_plan &l = e.plan.link[i];
    // garbled is looked at only for a link that comes up; for one that does not, the reason in why
    // is printed instead.
    std::string s = l.ok ? (l.garbled ? "link: programmed to come up, but scrambling differs at the two ends"
                                      : "link: programmed to come up")
                         : std::string("link: programmed not to come up (") + l.why.text + ")";
    // Reset is tested before sync, so a core held in reset is shown as such whatever its sync flag
    // says.
    if (e.rx[i].dumped)
        s += printf_str("; core %d reports %s", i,
                        e.rx[i].in_reset  ? "in reset (link down)"
                        : e.rx[i].in_sync ? "in sync (link up)"
                                          : "not in sync (link down)");
    return s;
}

// Gives the text for one row. Kinds without a case of their own return freq unchanged, so a new
// kind in DUMP_ROWS needs a case only if it has something to add.
std::string dump_note_text(const dump_explanation &e, const plan_row &r, const char *freq)
{
    const clock_plan &p = e.plan;
    switch (r.kind) {
    case ROW_NOTE:
        switch (r.index) {
        case NOTE_LMK_RESET: return "held in reset (GPIO LMK04828_RST): no PLL, no output";
        case NOTE_JESD0:
        case NOTE_JESD1: {
            // The comparison gives 0 or 1, which is the converter's index.
            int i              = r.index == NOTE_JESD1;
            const link_plan &l = p.link[i];
            return printf_str("JESD204B L %d, M %d, F %d, K %d, N %d, N' %d, S %d, subclass %u, scrambling %s", l.L,
                              l.M, l.F, l.K, l.N, l.Np, l.S, e.adc_subclass[i], e.adc_scrambling[i] ? "on" : "off");
        }
        // NOTE_LINK0 and NOTE_LINK1 end up here. A new dump_note needs its own case above, or it
        // would print the line of link 0.
        default: return link_note(e, r.index == NOTE_LINK1);
        }
    case ROW_PLL1: return pll_note(p.pll1, freq, lock_reported(e, ROW_PLL1));
    case ROW_PLL2: return pll_note(p.pll2, freq, lock_reported(e, ROW_PLL2));
    case ROW_HMC: return pll_note(p.hmc[0], freq, lock_reported(e, ROW_HMC));
    case ROW_DIST:
        // The VCO is tested first, so CLKin1 is named only when the distribution is not fed from
        // the VCO.
        return std::string(freq) + (p.dist_from_vco ? " (from the VCO)" : p.vco_mux == 2 ? " (from CLKin1)" : "");
    case ROW_SDCLK:
        // An output that is off gets no SYSREF tag, even if SYSREF is its source.
        return std::string(freq) + (p.sdclk_hz[r.index] > 0 && p.sdclk_sysref[r.index] ? " (SYSREF)" : "");
    case ROW_SYSREF:
        // Running gives ", continuous"; a frequency without running gives ", not running
        // continuously"; neither of them adds nothing.
        return std::string(freq) +
               (p.sysref_running ? ", continuous" : p.sysref_hz > 0 ? ", not running continuously" : "");
    case ROW_ADC_CLOCK: return adc_clock_note(e, r.index, freq);
    case ROW_LANES: return std::string(freq) + ", receiver core clock " + mhz(p.link[r.index].core_clk_hz);
    default: return freq;
    }
}

// The callback plan_text gives to plan_render. ctx must point to a dump_explanation. The result is
// false, with body left as it was, only for the reset note of an LMK04828 that is not in reset;
// otherwise the row's text is copied into body.
bool dump_note_of(const void *ctx, const plan_row &r, const char *freq, char *body, size_t len)
{
    const dump_explanation &e = *static_cast<const dump_explanation *>(ctx);
    if (r.kind == ROW_NOTE && r.index == NOTE_LMK_RESET && !e.plan.lmk_in_reset)
        return false;
    // The text is cut to len - 1 characters and ended, however long the reason in it is.
    std::snprintf(body, len, "%s", dump_note_text(e, r, freq).c_str());
    return true;
}

// sink must be the std::string that plan_text passes. Lines are appended as they come, and no line
// end is added here.
void put_string(void *sink, const char *line) { *static_cast<std::string *>(sink) += line; }

// The frequency plan, chip by chip, with what the registers program and the
// dumped chips report.
std::string plan_text(const dump_explanation &e)
{
    std::string s;
    // The row count is worked out from the array, so rows can be added to DUMP_ROWS without a
    // change here.
    plan_render(e.plan, {DUMP_WORDS, DUMP_ROWS, sizeof DUMP_ROWS / sizeof DUMP_ROWS[0], dump_note_of, &e}, put_string,
                &s);
    return s;
}

// Meant for a dumped core only. dump_text tests the flag first, since the zeros of a core without
// a dump would print as out of reset and not in sync.
std::string receiver_text(const receiver_state &r, int i)
{
    std::string s = printf_str("\nXilinx JESD204 Core %d\n", i);
    s += printf_str("  %s, %s, SYSREF %scaptured\n", r.in_reset ? "in reset" : "out of reset",
                    r.in_sync ? "in sync (link up)" : "not in sync (link down)", r.sysref_captured ? "" : "not ");
    s += printf_str("  lanes 0x%X, F %u, K %u, subclass %u, scrambling %s, ILA %s\n", r.lanes, r.f, r.k, r.subclass,
                    r.scrambling ? "on" : "off", r.ila ? "on" : "off");
    s += printf_str("  link error status 0x%X, lane error counts %u %u %u %u\n", r.link_errors, r.lane_errors[0],
                    r.lane_errors[1], r.lane_errors[2], r.lane_errors[3]);
    return s;
}

// The registers that differ from bring-up, and where the card reports
// otherwise than its registers program.
std::string differences_text(const dump_explanation &e)
{
    std::string s;
    std::vector<std::string> off = disagreements(e);
    std::string reports;
    for (size_t i = 0; i < off.size(); ++i)
        reports += (i ? ", " : "") + off[i];
    // Without differences the text is "none", or "none in the registers" when the chips' reports
    // disagree, so a bare "none" means that neither was found. Three differences give "3" and one
    // line for each below.
    s += printf_str("\nDifferences from bring-up (i %s): %s%s\n", e.external ? "b1" : "b0",
                    e.diffs.empty()  ? (off.empty() ? "none" : "none in the registers")
                                     : std::to_string(e.diffs.size()).c_str(),
                    off.empty() ? "" : ("; the card reports otherwise: " + reports).c_str());
    for (const reg_difference &d : e.diffs)
        s += printf_str("  %s 0x%03X \"%s\": expected 0x%X, read 0x%X\n", d.device.c_str(), d.addr, d.desc.c_str(),
                        d.expected, d.actual);
    return s;
}

}  // namespace

std::string dump_text(const dump_explanation &e)
{
    std::string s = inputs_text(e) + plan_text(e);
    for (int i = 0; i < 2; ++i)
        if (e.rx[i].dumped)
            s += receiver_text(e.rx[i], i);
    return s + differences_text(e);
}

namespace {

using nlohmann::json;

// "locks" says what the registers program. What the chip itself reports is added afterwards by the
// callers as "reports_locked". "why" is null when the PLL is programmed to lock.
json pll_json(const pll_plan &q)
{
    return json{{"powered", q.powered}, {"locks", q.ok},          {"ref_hz", hz_or_null(q.ref_hz)},
                {"pfd_hz", hz_or_null(q.pfd_hz)}, {"vco_hz", hz_or_null(q.vco_hz)},
                {"why", q.ok ? json(nullptr) : json(q.why.text)}};
}

json lmk04828_json(const dump_explanation &e)
{
    const clock_plan &p = e.plan;
    json outputs = json::object();
    // The output names are taken from the text's row table, so both views use the same ones. An
    // output that is off is listed with null and not left out.
    for (const plan_row &r : DUMP_ROWS)
        if (r.kind == ROW_DCLK || r.kind == ROW_SDCLK)
            outputs[r.label] = hz_or_null(r.kind == ROW_DCLK ? p.dclk_hz[r.index] : p.sdclk_hz[r.index]);
    json j = {{"in_reset", p.lmk_in_reset},
              {"pll1", pll_json(p.pll1)},
              {"pll2", pll_json(p.pll2)},
              {"vco_hz", p.pll2.powered ? hz_or_null(p.pll2.vco_hz) : json(nullptr)},
              {"distribution_hz", hz_or_null(p.dist_hz)},
              {"outputs", outputs},
              {"sysref_hz", hz_or_null(p.sysref_hz)},
              {"sysref_continuous", p.sysref_running},
              {"oscout_hz", hz_or_null(p.oscout_hz)}};
    // What the read-backs report, when the LMK04828 was dumped.
    for (int pll = 0; pll < 2; ++pll)
        j[pll == 0 ? "pll1" : "pll2"]["reports_locked"] =
            e.chips.lmk ? json(e.chips.lmk_readback.ld[pll]) : json(nullptr);
    return j;
}

json hmc835_json(const dump_explanation &e)
{
    // Entry 0 speaks for the pair, since plan_from_registers decodes the same registers into both.
    json j = {{"pll", pll_json(e.plan.hmc[0])}, {"out_hz", hz_or_null(e.plan.hmc_out_hz[0])}};
    j["pll"]["reports_locked"] = e.chips.hmc ? json(e.chips.hmc_locked) : json(nullptr);
    return j;
}

json ad9234_json(const dump_explanation &e)
{
    json chips = json::array();
    for (int i = 0; i < 2; ++i) {
        const link_plan &l = e.plan.link[i];
        chips.push_back({{"name", "AD9234 " + std::to_string(i)},
                         {"fs_hz", hz_or_null(l.fs_hz)},
                         {"L", l.L}, {"M", l.M}, {"F", l.F}, {"K", l.K}, {"N", l.N}, {"Np", l.Np}, {"S", l.S},
                         {"subclass", e.adc_subclass[i]},
                         {"scrambling", e.adc_scrambling[i]},
                         {"lane_rate_bps", hz_or_null(l.lane_bps)},
                         {"lmfc_hz", hz_or_null(l.lmfc_hz)},
                         {"link_ok", l.ok},
                         {"why", l.ok ? json(nullptr) : json(l.why.text)}});
    }
    // The first converter's fields appear twice: at the top level, copied before the array is
    // attached, and again as the first entry of "chips".
    json j = chips[0];
    j["chips"] = chips;
    return j;
}

json receivers_json(const dump_explanation &e)
{
    json rx = json::array();
    for (int i = 0; i < 2; ++i) {
        const receiver_state &r = e.rx[i];
        // Cores without a dump are left out, so the array holds zero to two entries and a reader
        // must go by "name", not by position.
        if (!r.dumped)
            continue;
        rx.push_back({{"name", "Xilinx JESD204 Core " + std::to_string(i)},
                      {"in_reset", r.in_reset}, {"in_sync", r.in_sync}, {"sysref_captured", r.sysref_captured},
                      {"lanes", r.lanes}, {"F", r.f}, {"K", r.k}, {"subclass", r.subclass},
                      {"scrambling", r.scrambling != 0}, {"ila", r.ila != 0}, {"link_error_status", r.link_errors},
                      {"lane_error_counts", r.lane_errors}});
    }
    return rx;
}

json differences_json(const dump_explanation &e)
{
    json d = json::array();
    // Addresses and values are plain numbers here, where the text prints them in hex.
    for (const reg_difference &x : e.diffs)
        d.push_back({{"device", x.device}, {"addr", x.addr}, {"desc", x.desc}, {"expected", x.expected},
                     {"actual", x.actual}});
    return d;
}

}  // namespace

nlohmann::json dump_json(const dump_explanation &e)
{
    // json keeps its keys sorted, so the order of these assignments does not show in the output.
    json j;
    j["mode"] = e.external ? "b1" : "b0";
    // The bench frequencies are written as they are: here 0, not null, means absent.
    j["bench"] = {{"ref_hz", e.bench.ref_hz}, {"vcxo_hz", e.bench.vcxo_hz}, {"ext_clk_hz", e.bench.ext_clk_hz}};
    j["dumped"] = e.dumped;
    j["assumed"] = e.assumed;
    j["lmk04828"] = lmk04828_json(e);
    j["hmc835"] = hmc835_json(e);
    j["ad9234"] = ad9234_json(e);
    j["jesd204"] = receivers_json(e);
    j["differences"] = differences_json(e);
    j["card_reports_otherwise"] = disagreements(e);
    return j;
}
