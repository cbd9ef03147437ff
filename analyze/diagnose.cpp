/*
 * Judges the signal chain stage by stage, from the reference clock to the captured samples, and
 * gives each stage a state, a reason, evidence lines and things to check. diagnose() gathers the
 * dumped registers, the plan explained from them and the bring-up log into one judge, then runs
 * the rows of STAGES in order. Each row tries a list of checks until one returns true. Verdicts go
 * straight into the shared diagnosis, where later stages read them to tell a fault of their own
 * from a consequence, so the order of the rows and of the checks decides the result. The text and
 * JSON reports render the finished diagnosis.
 */
#include "diagnose.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "bringup_state.h"
#include "bit_check.h"
#include "capture_warnings.h"
#include "dump_report.h"
#include "freq_plan.h"
#include "pattern_check.h"

#include "chips/ad9234_map.h"
#include "chips/fifo_map.h"
#include "chips/gpio_map.h"
#include "chips/hmc835_map.h"
#include "chips/jesd204_map.h"
#include "chips/lmk04828_map.h"
#include "chips/plan_reason.h"

namespace {

// Indexed by stage_id, so the order must follow the enum. The static_assert further down checks
// STAGES, not this table.
constexpr const char *STAGE_NAMES[STAGE_COUNT] = {"reference", "pll1",  "pll2",  "lmk-outputs", "hmc835",
                                                  "adc0",      "adc1",  "link0", "link1",       "samples"};
// Indexed by stage_state; a new state needs its name at the matching place.
constexpr const char *STATE_NAMES[] = {"ok", "fault", "consequence", "unused", "unknown"};
// Indexed by fault_kind. Both reports look a name up for stages in STAGE_FAULT alone, since set()
// clears the kind of the others.
constexpr const char *KIND_NAMES[]  = {"", "programming", "hardware", "no-answer"};

// rfind() from position 0 can match at the start alone, so a long string is not searched to its
// end.
bool starts(const std::string &s, const char *p) { return s.rfind(p, 0) == 0; }

// ---- The capture's findings -------------------------------------------------
//
// The one adapter between the capture analysis (its warnings, its pattern
// recognition) and the samples stage: what a capture shows per channel.

struct capture_finding {
    // Index of the channel, as used for CAPTURE_CHANNEL_NAMES in the reason.
    int         channel;
    // finding_check() chooses its advice by comparing this text, so the spelling must be the same
    // there. "stuck bit" and "low SNR" occur as well.
    std::string what;    // "test pattern", "offset-binary", "clipping", "no-tone"
    std::string detail;
    fault_kind  kind;
};

// A channel whose SNR lies far below the other channels' (one input, one
// source: the four should agree within a few dB): a data-path fault the
// spectrum shows, such as two bits swapped. Empty when it does not.
constexpr double SNR_APART_DB = 10.0;

// Compares the channel with the median of the others. With others at 60, 61 and 62 dB the median
// is 61: a channel at 50.9 dB is reported as 10.1 dB below, one at 51.0 dB is not.
std::string snr_apart(const capture_analysis &a, int c)
{
    std::vector<double> others;
    // A channel without a signal, without a tone or clipped says nothing about the SNR to expect,
    // so it is kept out of the median.
    for (int o = 0; o < CAPTURE_CHANNELS; ++o)
        if (o != c && a.ch[o].has_signal && std::isfinite(a.ch[o].snr_db) &&
            (a.ch[o].warnings & (WARN_NO_TONE | WARN_CLIPPING)) == 0)  // a test pattern's SNR is infinite
            others.push_back(a.ch[o].snr_db);
    // One other channel alone could itself be the odd one, so at least two are needed. A channel
    // whose own SNR is not finite cannot be compared.
    if (others.size() < 2 || !std::isfinite(a.ch[c].snr_db))
        return "";
    std::sort(others.begin(), others.end());
    // With two others left this is their mean (elements 0 and 1); with three, the middle one
    // (element 1). Both need the sorted order.
    double median = others.size() % 2 ? others[others.size() / 2]
                                      : (others[others.size() / 2 - 1] + others[others.size() / 2]) / 2;
    // Exactly SNR_APART_DB below the median still passes.
    if (a.ch[c].snr_db >= median - SNR_APART_DB)
        return "";
    char buf[128];
    std::snprintf(buf, sizeof buf, "SNR %.1f dB, %.1f dB below the other channels' %.1f dB", a.ch[c].snr_db,
                  median - a.ch[c].snr_db, median);
    return buf;
}

// Gives at most one finding per channel, in channel order. The branches are ranked: a test
// pattern, a stuck bit, offset binary, clipping, no tone, low SNR. The order matters to
// settle_findings(), which takes the kind of fault and the advice from the first finding.
std::vector<capture_finding> capture_findings(const capture_data &cap)
{
    std::vector<capture_finding> out;
    // capture_warnings() runs its own analysis at its default rate of 1.0e9, the rate passed on
    // the next line too, so both results describe the same analysis.
    std::array<std::vector<std::string>, CAPTURE_CHANNELS> warned = capture_warnings(cap);
    const capture_analysis a = analyse_capture(cap, 1.0e9);  // SNR does not depend on the rate
    for (int c = 0; c < CAPTURE_CHANNELS; ++c) {
        // Tried before anything spectral: a channel that carries an exact pattern holds no input
        // signal, and its warnings would point the wrong way.
        pattern_result p = check_pattern(cap.ch[c], pattern_expect{});
        if (!p.has_error) {
            out.push_back({c, "test pattern", std::string(pattern_name(p.kind)) + ", exactly", KIND_PROGRAMMING});
            continue;
        }
        // Compares by content with the names from CAPTURE_WARNING_NAMES. Renaming an entry there
        // without changing it here would silently switch its branch off.
        auto has = [&](const char *w) { return std::find(warned[c].begin(), warned[c].end(), w) != warned[c].end(); };
        if (std::vector<stuck_bit> st = stuck_bits(cap.ch[c]); !st.empty()) {
            std::string bits;
            // Bits 3 and 7 stuck at 1 and 0 give "bit 3 at 1, bit 7 at 0".
            for (const stuck_bit &b : st)
                bits += (bits.empty() ? "bit " : ", bit ") + std::to_string(b.bit) + " at " + std::to_string(b.level);
            out.push_back({c, "stuck bit", bits + " while the signal moves through it", KIND_HARDWARE});
        } else if (has("offset-binary"))
            out.push_back({c, "offset-binary", "offset binary samples read as two's complement", KIND_PROGRAMMING});
        else if (has("clipping"))
            out.push_back({c, "clipping", "samples at the rails", KIND_HARDWARE});
        else if (has("no-tone"))
            out.push_back({c, "no-tone", "nothing above the noise", KIND_HARDWARE});
        else if (std::string why = snr_apart(a, c); !why.empty())
            out.push_back({c, "low SNR", why, KIND_HARDWARE});
    }
    return out;
}

// ---- Judging the stages -----------------------------------------------------

struct judge {
    // A reference, as is d: the judge owns neither, and both must outlive it. diagnose() fills the
    // members with a brace list, so their order must not change without changing it there.
    const diagnose_input &in;
    // True when the card runs on the external sampling clock.
    bool                  ext;
    // The plan computed from the dump, its differences from bring-up and the receivers' states.
    dump_explanation      ex;
    // The same registers decoded into fields and readbacks.
    dumped_chips          chips;
    diagnosis            &d;

    // Whether the block was dumped at all. The checks ask this before they trust a 0 from val().
    bool have(dump_block b) const { return in.snap.blk[b].present; }
    // A register that is not in the dump reads as 0 here, just like one that holds 0.
    uint32_t val(dump_block b, uint32_t a) const
    {
        auto it = in.snap.blk[b].value.find(a);
        return it == in.snap.blk[b].value.end() ? 0 : it->second;
    }
    evidence row(dump_block b, uint32_t a) const
    {
        const dumped_regs &r = in.snap.blk[b];
        auto it = r.row.find(a);
        return it == r.row.end() ? evidence{r.file, 0, ""} : evidence{r.file, it->second.line, it->second.text};
    }
    stage_verdict &st(stage_id s) { return d.stage[s]; }
    // Unknown and unused stages do not count as failed, so nothing after them is excused on their
    // account.
    bool failed(stage_id s) const
    {
        return d.stage[s].state == STAGE_FAULT || d.stage[s].state == STAGE_CONSEQUENCE;
    }
};

// The kind is kept for a fault alone, so callers may pass one kind whether the state turns out to
// be a fault or a consequence. Evidence, device and advice are left as they are.
void set(stage_verdict &v, stage_state s, fault_kind k, const std::string &reason)
{
    v.state  = s;
    v.kind   = s == STAGE_FAULT ? k : KIND_NONE;
    v.reason = reason;
}

// The number of digits is a minimum: 0x4 gives "0x04" with the default of 2 and "0x004" with 3,
// while 0x184 is never cut.
std::string hex(uint32_t v, int digits = 2)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*X", digits, v);
    return buf;
}

// A register as the diagnosis names it, from its field: "0x184" (the
// LMK04828's, the AD9234's and the receivers'), "0x12" (the HMC835's).
std::string at(const reg_field &f) { return hex(f.addr, 3); }
std::string hmc_at(const reg_field &f) { return hex(f.addr); }
std::string label(const reg_field &f) { return field_label(f).s; }
// A GPIO line with its register: "GPIO 0x004 VCXO_EN"; a register by its
// row's name: "GPIO 0x070 JESD204_RESET".
std::string gpio_named(const reg_field &f) { return "GPIO " + at(f) + " " + label(f); }
// Takes the row's name up to its first colon, or whole when it has none. An offset that is not in
// the map gives the address with no name after it.
std::string gpio_reg_named(uint32_t offset)
{
    const reg_row *r = gpio_core::gpio_map.find(offset);
    std::string name = r != nullptr ? r->name : "";
    return "GPIO " + hex(offset, 3) + " " + name.substr(0, name.find(':'));
}

constexpr const reg_field &LMK_CLKIN_STATUS = lmk04828::RB_CLKIN_LOS[0];  // with the selected input

// A chip that does not answer reads all zeros or all ones: every bit of its
// registers' width.
constexpr uint32_t LMK_ONES = lmk04828::lmk_map.rows[0].mask;
// no_answer() compares each dumped value with this one number, so the first row of the chip's map
// must carry the mask of a full-width register.
constexpr uint32_t ADC_ONES = ad9234::adc_map.rows[0].mask;
constexpr uint32_t HMC_ONES = hmc835::hmc_map.rows[0].mask;

// A chip that does not answer reads all zeros or all ones.
bool no_answer(const dumped_regs &r, uint32_t ones)
{
    // A block that is absent or empty is no silent chip; the checks for missing input deal with
    // it. mark_no_answer() relies on this, as it reads the first value without asking.
    if (!r.present || r.value.empty())
        return false;
    // Both guesses start true and each register can disprove them. The values 0, 0 and all ones
    // disprove both, so that chip does answer.
    bool zeros = true, all_ones = true;
    for (const auto &[a, v] : r.value) {
        zeros    = zeros && v == 0;
        all_ones = all_ones && v == ones;
    }
    return zeros || all_ones;
}

// Call it only after no_answer() was true for the block: the map then has a first entry, and that
// entry's value stands for all of them. One row is enough as evidence, since all read alike.
void mark_no_answer(judge &j, stage_id s, dump_block b, uint32_t ones)
{
    stage_verdict &v = j.st(s);
    // Replaces the device that diagnose() set from the stage's row with the name of the dumped
    // block.
    v.device = DUMP_BLOCKS[b].name;
    uint32_t first = j.in.snap.blk[b].value.begin()->second;
    set(v, STAGE_FAULT, KIND_NO_ANSWER,
        std::string("every register reads ") + (first == 0 ? "0" : hex(ones)) + ": the chip does not answer");
    v.ev.push_back(j.row(b, j.in.snap.blk[b].value.begin()->first));
    v.check = {"the chip's supply and its reset", "its serial line (chip select, clock, data) from the FPGA",
               "the SPI controller's chip select (the dump of this chip through the other programs)"};
}

// The block a reason's register file is dumped as.
constexpr dump_block block_of(reg_file f)
{
    // A register file that is not listed maps to BLK_COUNT, which equals no real block. The result
    // is meant for comparison, not as an index.
    switch (f) {
    case FILE_LMK: return BLK_LMK;
    case FILE_HMC: return BLK_HMC;
    case FILE_ADC0: return BLK_ADC0;
    case FILE_ADC1: return BLK_ADC1;
    case FILE_JESD0: return BLK_JESD0;
    case FILE_JESD1: return BLK_JESD1;
    case FILE_GPIO: return BLK_GPIO;
    default: return BLK_COUNT;
    }
}

// The registers a reason cites in block b as evidence, and every register of
// the block that differs from bring-up.
void programming_evidence(judge &j, stage_verdict &v, dump_block b, const plan_reason *why)
{
    // A null reason cites nothing; the differences from bring-up are still added below.
    for (uint8_t k = 0; why != nullptr && k < why->cites; ++k) {
        // A citation counts if its register belongs to this block and was dumped. Two citations in
        // a row of one register, such as two of its fields, give a single evidence line.
        const cited_field &c = why->cite[k];
        if (block_of(c.file) == b && j.in.snap.blk[b].row.count(c.field->addr) &&
            (k == 0 || c.field->addr != why->cite[k - 1].field->addr))
            v.ev.push_back(j.row(b, c.field->addr));
    }
    for (const reg_difference &diff : j.ex.diffs)
        if (diff.device == DUMP_BLOCKS[b].name) {
            // Matched by its line in the dump, so a register already cited for the reason is not
            // listed twice.
            evidence e = j.row(b, diff.addr);
            bool seen = false;
            for (const evidence &o : v.ev)
                seen = seen || o.line == e.line;
            if (!seen)
                v.ev.push_back(e);
        }
    // Assigns the whole list. A caller with advice of its own must add it after this call, as
    // sysref_off_lmfc() does.
    v.check = {"the register values the bring-up writes (i " + std::string(j.ext ? "b1" : "b0") +
               " again), and any wd after it"};
}

// Finds a check of the bring-up log by its exact name. The pointer leads into the input, so it is
// good as long as that is; null means no log or no such check.
const init_check *init_check_of(const diagnose_input &in, const char *name)
{
    if (!in.have_init)
        return nullptr;
    for (const init_check &c : in.init.checks)
        if (c.name == name)
            return &c;
    return nullptr;
}

// Accepts null, so callers can pass on what init_check_of() gave them. A check without a line in
// the log adds nothing.
void add_init_evidence(const diagnose_input &in, stage_verdict &v, const init_check *c)
{
    if (c != nullptr && c->line > 0)
        v.ev.push_back(evidence{in.init.file, c->line, c->text});
}

// What the bring-up said against what a dump reports now.
std::string against_bringup(const init_check *c, bool now_ok, const char *good, const char *bad)
{
    // Without a bring-up result there is nothing to compare, and the reason gets no addition.
    if (c == nullptr || c->result == "missing")
        return "";
    bool then_ok = c->ok;
    // The text appears only on a change. A lock reported then and lost now gives "; reported
    // locked at bring-up, not locked now".
    if (then_ok == now_ok)
        return "";
    return std::string("; reported ") + (then_ok ? good : bad) + " at bring-up, " + (now_ok ? good : bad) + " now";
}

// ---- One stage's checks -----
//
// A stage is judged by a list of checks tried in order: each either settles
// the stage's verdict (returns true) or leaves it to the next one. The last
// check of every list settles it.

// The stage being judged: its verdict and its unit (the PLL, ADC or link
// number).
struct stage_ctx {
    // The judge gives access to the other stages' verdicts; v is this stage's own entry in the
    // same diagnosis.
    judge         &j;
    stage_verdict &v;
    stage_id       id;
    int            unit;
};

using stage_check = bool (*)(stage_ctx &);

// The list is a template argument, so every instance has the plain signature that
// stage_row::judging points to, and one loop serves all lists.
template <const auto &CHECKS>
void settle_by(stage_ctx &c)
{
    for (stage_check check : CHECKS)
        if (check(c))
            return;
}

// The PLLs and the HMC835s with the external sampling clock.
bool off_by_design(stage_ctx &c)
{
    // The stage becomes unused, which judge::failed() does not count, so switching these chips off
    // makes no later stage a consequence.
    if (!c.j.ext)
        return false;
    set(c.v, STAGE_UNUSED, KIND_NONE, "off by design with the external sampling clock");
    return true;
}

// Shared by the LMK04828, the HMC835s and the ADCs. The test must come first, as mark_no_answer()
// needs a block with at least one value.
bool chip_no_answer(stage_ctx &c, dump_block b, uint32_t ones)
{
    if (!no_answer(c.j.in.snap.blk[b], ones))
        return false;
    mark_no_answer(c.j, c.id, b, ones);
    return true;
}

// ---- an LMK04828 held in reset or not answering -----
//
// Its registers then tell nothing: the reference stage carries the fault,
// PLL1, PLL2 and the outputs follow from it.

bool lmk_held_in_reset(const judge &j)
{
    // Without a dump of the GPIO core the line is unknown and taken as released; a silent chip is
    // then still caught by its registers.
    return j.have(BLK_GPIO) && gpio_core::LMK_RST.set(j.val(BLK_GPIO, GPIO_LMK_RST));
}

// Held in reset, the chip neither runs nor answers.
bool lmk_in_reset(stage_ctx &c)
{
    if (!lmk_held_in_reset(c.j))
        return false;
    set(c.v, STAGE_FAULT, KIND_PROGRAMMING,
        "held in reset by " + gpio_named(gpio_core::LMK_RST) + " = 1: no PLL, no output");
    c.v.ev.push_back(c.j.row(BLK_GPIO, GPIO_LMK_RST));
    c.v.check = {"the reset line the bring-up releases (" + gpio_named(gpio_core::LMK_RST) + " = 0)"};
    return true;
}

bool lmk_no_answer(stage_ctx &c) { return chip_no_answer(c, BLK_LMK, LMK_ONES); }

// PLL1, PLL2 or the outputs of an LMK04828 in reset or not answering.
bool lmk_silent(stage_ctx &c)
{
    // A chip in reset is silent too, so the reset is asked about first and gives the more exact
    // reason.
    bool reset = lmk_held_in_reset(c.j);
    if (!reset && !no_answer(c.j.in.snap.blk[BLK_LMK], LMK_ONES))
        return false;
    set(c.v, STAGE_CONSEQUENCE, KIND_NONE, reset ? "the LMK04828 is held in reset" : "the LMK04828 does not answer");
    return true;
}

// ---- reference -----
//
// On the card's own clock, PLL1's 10 MHz reference: 0x184 tells a missing
// reference (loss of signal on the selected input) from a PLL1 that does not
// lock.

bool ref_not_dumped(stage_ctx &c)
{
    // With the chip's dump at hand, the checks that follow judge the reference from its registers.
    if (c.j.have(BLK_LMK))
        return false;
    // A lock at bring-up proves the reference was there. A failed one does not tell the reference
    // from the PLLs, so the state then stays at its initial value and just the reason is written.
    const init_check *ic = init_check_of(c.j.in, "LMK04828");
    if (ic != nullptr && ic->ok) {
        set(c.v, STAGE_OK, KIND_NONE, "the LMK04828 locked at bring-up: PLL1 had its reference");
        add_init_evidence(c.j.in, c.v, ic);
    } else {
        c.v.reason = "judged by LMK04828 " + at(LMK_CLKIN_STATUS) + " (dd l): not in the input";
    }
    return true;
}

// The input status register as evidence; " (0x184 = 0x..", its value, for
// the reason.
std::string cite_clkin_status(stage_ctx &c)
{
    // Adds the evidence and returns text whose bracket is still open: the caller must close it,
    // and must call this once per verdict or the row is listed twice.
    const uint32_t reg = LMK_CLKIN_STATUS.addr;
    c.v.ev.push_back(c.j.row(BLK_LMK, reg));
    return " (" + at(LMK_CLKIN_STATUS) + " = " + hex(c.j.val(BLK_LMK, reg));
}

bool ref_no_input_programmed(stage_ctx &c)
{
    const pll_plan &pll1 = c.j.ex.plan.pll1;
    // The plan gives a negative number when the programming selects no input. This is asked before
    // the readback, because a wrong setting explains whatever the chip then reports.
    if (c.j.ex.plan.clkin_sel >= 0)
        return false;
    // Called for its evidence; the returned text is not needed, as the reason comes from the plan.
    cite_clkin_status(c);
    set(c.v, STAGE_FAULT, KIND_PROGRAMMING, std::string("no input selected for PLL1: ") + pll1.why.text);
    programming_evidence(c.j, c.v, BLK_LMK, &pll1.why);
    return true;
}

bool ref_loss_of_signal(stage_ctx &c)
{
    const lmk04828_readback &rb = c.j.chips.lmk_readback;
    // The range test stands first because it guards the index into clkin_los, which is looked up
    // here for inputs 0 and 1.
    if (rb.clkin_sel < 0 || rb.clkin_sel >= 2 || !rb.clkin_los[rb.clkin_sel])
        return false;
    const std::string input = "CLKin" + std::to_string(rb.clkin_sel);
    set(c.v, STAGE_FAULT, KIND_HARDWARE,
        input + " selected, reports loss of signal" + cite_clkin_status(c) + ": " + input + "_LOS 1)");
    c.v.check = {"the 10 MHz reference from the FPGA into CLKin0 (its source, the FPGA's clock output)",
                 "the CLKin0 routing and termination on the card"};
    return true;
}

bool ref_none_selected(stage_ctx &c)
{
    // Here the programming does select an input, yet the chip reports none, so the fault is put
    // down to hardware.
    if (c.j.chips.lmk_readback.clkin_sel >= 0)
        return false;
    set(c.v, STAGE_FAULT, KIND_HARDWARE, "no input reported selected" + cite_clkin_status(c) + ")");
    c.v.check = {"the 10 MHz reference from the FPGA into CLKin0", "the LMK04828's supply"};
    return true;
}

bool ref_selected(stage_ctx &c)
{
    // Not negative here, since ref_none_selected() has already settled that case.
    const int sel = c.j.chips.lmk_readback.clkin_sel;
    set(c.v, STAGE_OK, KIND_NONE,
        "CLKin" + std::to_string(sel) + " selected, no loss of signal" + cite_clkin_status(c) + ")");
    return true;
}

// The external sampling clock into CLKin1: the external-clock set-up leaves
// the LMK04828's loss-of-signal detection off, so the ADCs' clock detection
// (0x11C) judges it.

struct clock_detection {
    int seen     = 0;  // ADCs dumped and answering
    int detected = 0;  // of them, detecting their clock
};

// A silent ADC would read its clock detection as 0 or 1 by chance of the stuck level, so it must
// not have a say.
bool adc_answers(const judge &j, dump_block b) { return j.have(b) && !no_answer(j.in.snap.blk[b], ADC_ONES); }

clock_detection adcs_clock_detection(const judge &j)
{
    clock_detection d;
    for (dump_block b : {BLK_ADC0, BLK_ADC1})
        if (adc_answers(j, b)) {
            ++d.seen;
            // Adds the field's value itself, which counts ADCs as long as the field is one bit
            // wide. Two answering ADCs, one with a clock, give seen 2 and detected 1.
            d.detected += ad9234::CLOCK_DETECTED.of(j.val(b, ad9234::CLOCK_DETECTED.addr));
        }
    return d;
}

// Uses the same filter as the count above, so the evidence shows exactly the ADCs that were
// counted.
void cite_clock_detection(stage_ctx &c)
{
    for (dump_block b : {BLK_ADC0, BLK_ADC1})
        if (adc_answers(c.j, b))
            c.v.ev.push_back(c.j.row(b, ad9234::CLOCK_DETECTED.addr));
}

bool ext_ref_not_dumped(stage_ctx &c)
{
    // No ADC that answers means no witness. The state stays at its initial value instead of
    // blaming the external clock.
    if (adcs_clock_detection(c.j).seen > 0)
        return false;
    c.v.reason = "judged by AD9234 " + at(ad9234::CLOCK_DETECTED) + " clock detection (dd a0, dd a1): not in the input";
    return true;
}

// One ADC that detects its clock shows the external clock is there.
bool ext_ref_detected(stage_ctx &c)
{
    const clock_detection d = adcs_clock_detection(c.j);
    // At least one ADC was seen by now, so detected equal to seen means that each ADC that
    // answered has its clock, not that there was none to ask.
    if (d.detected == 0)
        return false;
    cite_clock_detection(c);
    set(c.v, STAGE_OK, KIND_NONE,
        d.detected == d.seen ? "the ADCs detect their clock (AD9234 " + at(ad9234::CLOCK_DETECTED) + ")"
                             : "an ADC detects its clock (AD9234 " + at(ad9234::CLOCK_DETECTED) +
                                   "): the external clock is there");
    return true;
}

bool ext_ref_not_passed_on(stage_ctx &c)
{
    // Without the LMK04828's dump nothing shows whether it passes the clock on, and the verdict is
    // left to ext_ref_missing().
    if (!c.j.have(BLK_LMK) || c.j.ex.plan.dist_hz > 0)
        return false;
    // The state is unknown and not a fault: with the path closed inside the LMK04828, the ADCs
    // cannot tell whether the clock arrives at CLKin1.
    cite_clock_detection(c);
    set(c.v, STAGE_UNKNOWN, KIND_NONE, "the ADCs detect no clock, but the LMK04828 does not pass CLKin1 on");
    return true;
}

bool ext_ref_missing(stage_ctx &c)
{
    // What remains is an ADC that answers, none that detects a clock, and no sign that the
    // LMK04828 blocks it.
    cite_clock_detection(c);
    set(c.v, STAGE_FAULT, KIND_HARDWARE,
        "programmed to take the external clock on CLKin1; the ADCs detect no clock (AD9234 " +
            at(ad9234::CLOCK_DETECTED) + " = 0)");
    c.v.check = {"the external 1 GHz sampling clock at the front panel (its source, level and cable)",
                 "the CLKin1 routing on the card"};
    return true;
}

// Reset and silence come first, because registers read in those states would mislead the checks
// after them. ref_selected() settles whatever is left and must stay last.
constexpr stage_check REFERENCE_CHECKS[] = {
    lmk_in_reset,       lmk_no_answer,     ref_not_dumped, ref_no_input_programmed,
    ref_loss_of_signal, ref_none_selected, ref_selected,
};
// The same start as the list above; the ADCs' clock detection then takes the place of the input
// status.
constexpr stage_check EXTERNAL_REFERENCE_CHECKS[] = {
    lmk_in_reset,     lmk_no_answer,         ext_ref_not_dumped,
    ext_ref_detected, ext_ref_not_passed_on, ext_ref_missing,
};

// The mode is known at run time only, so this stage has a function that picks the list, where the
// other rows of STAGES name settle_by directly.
void judge_reference(stage_ctx &c)
{
    if (c.j.ext)
        settle_by<EXTERNAL_REFERENCE_CHECKS>(c);
    else
        settle_by<REFERENCE_CHECKS>(c);
}

// ---- the LMK04828 PLLs -----

const pll_plan &pll_plan_of(const stage_ctx &c) { return c.unit == 0 ? c.j.ex.plan.pll1 : c.j.ex.plan.pll2; }

// The bring-up's check is the LMK04828's, both PLLs at once.
const init_check *lmk_bringup(const stage_ctx &c) { return init_check_of(c.j.in, "LMK04828"); }

bool pll_not_dumped(stage_ctx &c)
{
    if (c.j.have(BLK_LMK))
        return false;
    // The check covers both PLLs. Success settles both; a failure is charged to PLL1, the earlier
    // stage, while PLL2 stays undecided, so that one message does not count as two faults.
    const init_check *ic = lmk_bringup(c);
    if (ic == nullptr || ic->result == "missing") {
        c.v.reason = "judged by LMK04828 " + at(lmk04828::RB_LD[c.unit]) + " (dd l): not in the input";
    } else if (ic->ok) {
        set(c.v, STAGE_OK, KIND_NONE, "locked at bring-up");
        add_init_evidence(c.j.in, c.v, ic);
    } else if (c.unit == 0) {
        set(c.v, STAGE_FAULT, KIND_HARDWARE,
            "the LMK04828 did not lock at bring-up (PLL1 or PLL2: a dump of the LMK04828, dd l, tells which)");
        add_init_evidence(c.j.in, c.v, ic);
        c.v.check = {"dd l: " + at(lmk04828::RB_LD[0]) + " and " + at(lmk04828::RB_LD[1]) +
                     " say which PLL does not lock"};
    } else {
        c.v.reason = "the LMK04828 did not lock at bring-up; which PLL is judged by " + at(lmk04828::RB_LD[1]) +
                     " (dd l): not in the input";
    }
    return true;
}

// The PLL's lock as its readback register reports it.
std::string pll_reported(const stage_ctx &c)
{
    const uint32_t reg = lmk04828::RB_LD[c.unit].addr;
    return lmk_lock_report(c.j.val(BLK_LMK, reg), reg, c.j.chips.lmk_readback, c.unit);
}

// What the PLL is programmed to do, what it reports, and what the bring-up
// said when that differs.
std::string pll_reason(const stage_ctx &c)
{
    // Builds up to three parts: the programmed state, the reported lock and, on a change, the
    // bring-up's result. For PLL2 the VCO's frequency is put in front.
    const pll_plan &p = pll_plan_of(c);
    std::string programmed = std::string("programmed ") +
                             (p.powered && p.ok ? "to lock" : std::string("not to lock: ") + p.why.text);
    if (c.unit == 1 && p.vco_hz > 0)
        programmed = "VCO " + mhz_text(p.vco_hz) + ": " + programmed;
    const lmk04828_readback &rb = c.j.chips.lmk_readback;
    const init_check *ic = lmk_bringup(c);
    const bool ld = rb.ld[c.unit], both = rb.ld[0] && rb.ld[1];
    std::string then;
    // A failed check at bring-up does not say which PLL failed, so it is compared only when both
    // lock now. If PLL1 locks and PLL2 does not, a past failure is no news for either. A past
    // success is news for whichever PLL has lost its lock.
    if (ic != nullptr && ic->result != "missing" && ((ic->ok && !ld) || (!ic->ok && both)))
        then = against_bringup(ic, ld, "locked", "not locked");
    return programmed + "; " + pll_reported(c) + then;
}

// Adds the lock register's row and, if the log has one, the bring-up's line.
void cite_pll_lock(stage_ctx &c)
{
    c.v.ev.push_back(c.j.row(BLK_LMK, lmk04828::RB_LD[c.unit].addr));
    add_init_evidence(c.j.in, c.v, lmk_bringup(c));
}

bool pll_vcxo_off(stage_ctx &c)
{
    // Needs the GPIO dump; without it the VCXO is not accused. The check serves both PLLs, so both
    // show the fault and first_fault names PLL1.
    if (!c.j.have(BLK_GPIO) || gpio_core::VCXO_EN.set(c.j.val(BLK_GPIO, GPIO_VCXO_EN)))
        return false;
    c.v.ev.push_back(c.j.row(BLK_GPIO, GPIO_VCXO_EN));
    cite_pll_lock(c);
    set(c.v, STAGE_FAULT, KIND_PROGRAMMING,
        gpio_named(gpio_core::VCXO_EN) + " = 0: no VCXO on OSCin; " + pll_reported(c));
    c.v.check = {"the VCXO enable the bring-up sets (" + gpio_named(gpio_core::VCXO_EN) + " = 1)"};
    return true;
}

bool pll_programmed_not_to_lock(stage_ctx &c)
{
    const pll_plan &p = pll_plan_of(c);
    // A plan that cannot lock is judged before the reported lock, so a lock bit that reads 1 does
    // not hide wrong programming.
    if (p.powered && p.ok)
        return false;
    cite_pll_lock(c);
    // Only PLL1 can be excused by the reference. Then set() drops the programming kind, and the
    // registers are not offered as evidence of a fault.
    const bool upstream = c.unit == 0 && c.j.failed(STAGE_REFERENCE);
    set(c.v, upstream ? STAGE_CONSEQUENCE : STAGE_FAULT, KIND_PROGRAMMING, pll_reason(c));
    if (!upstream)
        programming_evidence(c.j, c.v, BLK_LMK, &p.why);
    return true;
}

bool pll_locked(stage_ctx &c)
{
    // Reached only when the plan says the PLL should lock, so lock and programming agree.
    if (!c.j.chips.lmk_readback.ld[c.unit])
        return false;
    cite_pll_lock(c);
    set(c.v, STAGE_OK, KIND_NONE, pll_reason(c));
    return true;
}

// PLL1 does not lock without its reference.
bool pll_no_reference(stage_ctx &c)
{
    // PLL2 is not excused by a failed reference or by PLL1; it goes on to pll_not_locked().
    if (c.unit != 0 || !c.j.failed(STAGE_REFERENCE))
        return false;
    cite_pll_lock(c);
    set(c.v, STAGE_CONSEQUENCE, KIND_NONE, pll_reason(c));
    return true;
}

bool pll_not_locked(stage_ctx &c)
{
    // Programmed to lock, its reference not failing, and still no lock: what remains is the
    // hardware around the PLL.
    cite_pll_lock(c);
    set(c.v, STAGE_FAULT, KIND_HARDWARE, pll_reason(c));
    if (c.j.have(BLK_GPIO))
        c.v.ev.push_back(c.j.row(BLK_GPIO, GPIO_LMK_LD));
    if (c.unit == 0)
        c.v.check = {"the VCXO's tuning (PLL1's charge pump output CPout1 to the VCXO's control voltage)",
                     "PLL1's loop filter", "the 10 MHz reference's frequency (PLL1 compares it with the VCXO)"};
    else
        c.v.check = {"the VCXO enable (GPIO VCXO_EN) and the VCXO's supply",
                     "OSCin: the VCXO's 100 MHz at the LMK04828", "PLL2's loop filter (CPout2, LF2)"};
    return true;
}

// Unused with the external clock even when the LMK04828 is silent.
constexpr stage_check PLL_CHECKS[] = {
    off_by_design, lmk_silent,       pll_not_dumped,   pll_vcxo_off, pll_programmed_not_to_lock,
    pll_locked,    pll_no_reference, pll_not_locked,
};

// ---- the LMK04828 outputs -----

struct used_output {
    // The number k of the clock-output group: group 2 holds DCLKout4 and SDCLKout5.
    int         group;
    bool        sd;          // SDCLKout 2k+1 (else DCLKout 2k)
    bool        external;    // used in this mode
    // Used when the card runs on its own clock. The ADC clock outputs are false here because the
    // HMC835s then clock the ADCs.
    bool        on_board;
    const char *use;
};

// The order is the order of reporting: first_off_output() names the first row that is off, so the
// cores' clock comes before the SYSREF outputs.
constexpr used_output USED_OUTPUTS[] = {
    {0, false, true,  true,  "the JESD204 cores' clock"},
    {2, false, true,  false, "ADC 0's clock"},
    {3, false, true,  false, "ADC 1's clock"},
    {2, true,  true,  true,  "ADC 0's SYSREF"},
    {3, true,  true,  true,  "ADC 1's SYSREF"},
    {5, true,  true,  true,  "core 0's SYSREF"},
    {6, true,  true,  true,  "core 1's SYSREF"},
};

// The register of clock-output group k's power-down: the whole group's, or
// only its SDCLKout's.
uint32_t group_pd_addr(int k, bool sdclk_only)
{
    // Both power-down fields are described for one group; in_group() gives the field of group k.
    const reg_field &f = sdclk_only ? lmk04828::SDCLK_PD : lmk04828::GROUP_PD;
    return lmk04828::in_group(f, static_cast<uint32_t>(k)).addr;
}

bool outputs_not_dumped(stage_ctx &c)
{
    if (c.j.have(BLK_LMK))
        return false;
    c.v.reason = "judged by the LMK04828's output registers (dd l): not in the input";
    return true;
}

// An output's power-down: its group's, and for an SDCLKout also its own.
bool output_pd(const judge &j, const used_output &o)
{
    const auto &g = j.chips.lmk_fields.group[o.group];
    return o.sd ? g.sdclk_pd || g.group_pd : g.group_pd;
}

// The first output this mode uses that is off: powered down or without a
// frequency. Null when every one runs.
const used_output *first_off_output(const judge &j)
{
    for (const used_output &o : USED_OUTPUTS) {
        // An output this mode does not use may be off without being a fault.
        if (!(j.ext ? o.external : o.on_board))
            continue;
        double hz = o.sd ? j.ex.plan.sdclk_hz[o.group] : j.ex.plan.dclk_hz[o.group];
        // Written as a negated comparison so that a frequency that is not a number counts as off
        // too.
        if (!(hz > 0) || output_pd(j, o))
            return &o;
    }
    return nullptr;
}

std::string output_name(const used_output &o)
{
    // Group 5 gives SDCLKout11 for its SDCLKout and DCLKout10 for its DCLKout.
    return (o.sd ? "SDCLKout" : "DCLKout") + std::to_string(o.sd ? 2 * o.group + 1 : 2 * o.group);
}

bool output_powered_down(stage_ctx &c)
{
    const used_output *o = first_off_output(c.j);
    // An output that is off merely for want of a frequency is left to the next two checks, which
    // ask whether its source has failed.
    if (o == nullptr || !output_pd(c.j, *o))
        return false;
    // the datasheet's name of the field in this group
    const bool  sd_only = o->sd && !c.j.chips.lmk_fields.group[o->group].group_pd;
    // When the group's bit is set it is the one named, even if the SDCLKout's own bit is set as
    // well. For group 3 the names are "SDCLKout7_PD" and "CLKout6_7_PD".
    std::string field   = sd_only ? "SDCLKout" + std::to_string(2 * o->group + 1) + "_PD"
                                  : "CLKout" + std::to_string(2 * o->group) + "_" + std::to_string(2 * o->group + 1) +
                                        "_PD";
    evidence e = c.j.row(BLK_LMK, group_pd_addr(o->group, sd_only));
    // The address is copied from the start of the dump's own line, up to the first blank. A
    // register that was not dumped has no line, and the bracket with address and field is left
    // out.
    std::string addr = e.line ? e.text.substr(0, e.text.find_first_of(" \t")) : "";
    set(c.v, STAGE_FAULT, KIND_PROGRAMMING,
        output_name(*o) + " (" + o->use + ") powered down" + (e.line ? " (" + addr + " " + field + " 1)" : ""));
    if (e.line)
        c.v.ev.push_back(e);
    // There is no reason with citations here, so null is passed and the registers that differ from
    // bring-up are added.
    programming_evidence(c.j, c.v, BLK_LMK, nullptr);
    return true;
}

// What the outputs pass on: the external clock, or PLL2's VCO.
stage_id outputs_source(const judge &j) { return j.ext ? STAGE_REFERENCE : STAGE_PLL2; }

bool output_without_clock(stage_ctx &c)
{
    const used_output *o = first_off_output(c.j);
    // Comes after the power-down check: a powered-down output is a fault of its own, but a missing
    // frequency is excused when the source has failed.
    if (o == nullptr || !c.j.failed(outputs_source(c.j)))
        return false;
    set(c.v, STAGE_CONSEQUENCE, KIND_NONE, output_name(*o) + " (" + o->use + ") has no clock to pass on");
    return true;
}

bool output_off(stage_ctx &c)
{
    const used_output *o = first_off_output(c.j);
    // Not powered down and the source not failing, so the registers themselves leave the output
    // without a frequency.
    if (o == nullptr)
        return false;
    set(c.v, STAGE_FAULT, KIND_PROGRAMMING, output_name(*o) + " (" + o->use + ") is off in the registers");
    programming_evidence(c.j, c.v, BLK_LMK, nullptr);
    return true;
}

// OSCout, the HMC835s' reference, on the card's own clock.
bool oscout_off(stage_ctx &c)
{
    // With the external clock the HMC835s are unused, and a silent OSCout is no fault.
    const bool off = !c.j.ext && c.j.ex.plan.oscout_hz <= 0;
    if (!off)
        return false;
    set(c.v, STAGE_FAULT, KIND_PROGRAMMING,
        "OSCout (the HMC835s' reference) is off (" + at(lmk04828::OSCOUT_FMT) + " " + label(lmk04828::OSCOUT_FMT) +
            ")");
    c.v.ev.push_back(c.j.row(BLK_LMK, lmk04828::OSCOUT_FMT.addr));
    return true;
}

bool outputs_no_source(stage_ctx &c)
{
    // The outputs are programmed well but have nothing to distribute; without this check they
    // would be reported as ok.
    if (!c.j.failed(outputs_source(c.j)))
        return false;
    set(c.v, STAGE_CONSEQUENCE, KIND_NONE,
        c.j.ext ? "programmed; no external clock to distribute" : "programmed; no VCO clock while PLL2 is not locked");
    return true;
}

bool outputs_programmed(stage_ctx &c)
{
    const clock_plan &p = c.j.ex.plan;
    std::string s = "programmed: DCLKout0 " + mhz_text(p.dclk_hz[0]) + ", SYSREF " + mhz_text(p.sysref_hz);
    s += c.j.ext ? ", DCLKout4 and DCLKout6 " + mhz_text(p.dclk_hz[2]) : ", OSCout " + mhz_text(p.oscout_hz);
    // An undecided source leaves this stage undecided too: the reason is written and the state
    // keeps its initial value.
    if (c.j.st(outputs_source(c.j)).state == STAGE_UNKNOWN)
        c.v.reason = s + "; their source is not in the input";
    else
        set(c.v, STAGE_OK, KIND_NONE, s);
    return true;
}

// SYSREF must fall on LMFC boundaries: a divider that makes its period no
// whole multiple of a subclass-1 link's LMFC period is a programming fault
// of the outputs, whatever the links report.
bool sysref_off_lmfc(stage_ctx &c)
{
    const clock_plan &p = c.j.ex.plan;
    for (const link_plan &l : p.link) {
        // The plan has already compared the rates; a link that is not subclass 1 does not depend
        // on SYSREF and is passed over.
        if (!l.subclass1 || !l.sysref_off_lmfc)
            continue;
        set(c.v, STAGE_FAULT, KIND_PROGRAMMING, l.sysref_why.text);
        // The divider is spread over several registers, and each part is cited so that the whole
        // value can be read from the evidence.
        for (uint8_t k = 0; k < lmk04828::SYSREF_DIV.parts; ++k)
            c.v.ev.push_back(c.j.row(BLK_LMK, lmk04828::SYSREF_DIV.part[k].addr));
        programming_evidence(c.j, c.v, BLK_LMK, nullptr);
        // Added after programming_evidence(), which would have overwritten it.
        c.v.check.push_back("SYSREF_DIV: the distribution clock over it must divide the LMFC rate (" +
                            mhz_text(l.lmfc_hz) + ") a whole number of times");
        // SYSREF_DIV is common to both links, so the first link it does not suit settles the
        // stage.
        return true;
    }
    return false;
}

// Power-down and wrong frequencies are looked for before the source is blamed. The SYSREF rate is
// judged only once the source is not failing, and outputs_programmed() accepts whatever reaches
// it, so it must stay last.
constexpr stage_check OUTPUT_CHECKS[] = {
    lmk_silent, outputs_not_dumped, output_powered_down, output_without_clock, output_off,
    oscout_off, outputs_no_source,  sysref_off_lmfc,     outputs_programmed,
};

// ---- the HMC835 pair -----

const init_check *hmc_bringup(const stage_ctx &c) { return init_check_of(c.j.in, "HMC835"); }

bool hmc_disabled(stage_ctx &c)
{
    // One line enables both synthesizers. It is asked about before the lock, which a disabled pair
    // would merely report as missing.
    if (!c.j.have(BLK_GPIO) || gpio_core::HMC_CE.set(c.j.val(BLK_GPIO, GPIO_HMC_CE)))
        return false;
    set(c.v, STAGE_FAULT, KIND_PROGRAMMING, gpio_named(gpio_core::HMC_CE) + " = 0: both synthesizers disabled");
    c.v.ev.push_back(c.j.row(BLK_GPIO, GPIO_HMC_CE));
    c.v.check = {"the chip enable the bring-up sets (" + gpio_named(gpio_core::HMC_CE) + " = 1)"};
    return true;
}

bool hmc_not_in_input(stage_ctx &c)
{
    const init_check *ic = hmc_bringup(c);
    // Goes on when there is a dump or a bring-up result. hmc_by_lock_line() depends on this:
    // without a dump it reads the bring-up's check with no test for null.
    if (c.j.have(BLK_HMC) || (ic != nullptr && ic->result != "missing"))
        return false;
    c.v.reason = "judged by HMC835 " + hmc_at(hmc835::LOCK_DETECT) + " (dd h) and GPIO " + at(gpio_core::HMC_LD) +
                 " (d g): not in the input";
    return true;
}

// Locked; not locked for want of the LMK04828's outputs; else a hardware
// fault, with what to check.
void settle_hmc_lock(stage_ctx &c, bool locked, const std::string &reason, std::vector<std::string> check)
{
    // A lock stands even when the outputs stage has failed, because the pair evidently has what it
    // needs.
    if (locked)
        set(c.v, STAGE_OK, KIND_NONE, reason);
    else if (c.j.failed(STAGE_LMK_OUTPUTS))
        set(c.v, STAGE_CONSEQUENCE, KIND_NONE, reason);
    else {
        set(c.v, STAGE_FAULT, KIND_HARDWARE, reason);
        c.v.check = std::move(check);
    }
}

// Without the HMC835s' dump: their lock detect line when the GPIO core is
// dumped, else the bring-up's check.
bool hmc_by_lock_line(stage_ctx &c)
{
    if (c.j.have(BLK_HMC))
        return false;
    // Not null here, as hmc_not_in_input() has settled the stage when neither a dump nor a result
    // exists.
    const init_check *ic = hmc_bringup(c);
    // True when the GPIO core is dumped, which means the lock detect line can be read.
    const bool ce_known = c.j.have(BLK_GPIO);
    // The line as it is now counts for more than the log's older result, which then serves for
    // comparison.
    const bool now = ce_known ? gpio_core::HMC_LD.set(c.j.val(BLK_GPIO, GPIO_HMC_LD)) : ic->ok;
    std::string reason = std::string(ic->ok ? "locked" : "not locked") + " at bring-up";
    if (ce_known) {
        reason = std::string("reports ") + (now ? "locked" : "not locked") + " (" + gpio_named(gpio_core::HMC_LD) +
                 " = " + (now ? "1" : "0") + ")" + against_bringup(ic, now, "locked", "not locked");
        c.v.ev.push_back(c.j.row(BLK_GPIO, GPIO_HMC_LD));
    }
    add_init_evidence(c.j.in, c.v, ic);
    settle_hmc_lock(c, now, reason,
                    {"OSCout: the HMC835s' 100 MHz reference", "the HMC835s' supplies and loop filters"});
    return true;
}

bool hmc_no_answer(stage_ctx &c) { return chip_no_answer(c, BLK_HMC, HMC_ONES); }

// What the pair is programmed to do, what it reports, and what the bring-up
// said when that differs.
std::string hmc_reason(const stage_ctx &c)
{
    // The plan of synthesizer 0 stands for the pair here.
    const pll_plan &p = c.j.ex.plan.hmc[0];
    const bool locked = c.j.chips.hmc_locked;
    std::string programmed = "VCO " + mhz_text(p.vco_hz) + ", RF out " + mhz_text(c.j.ex.plan.hmc_out_hz[0]) +
                             ": programmed " +
                             (p.powered && p.ok ? "to lock" : std::string("not to lock: ") + p.why.text);
    // Unlike the LMK04828's check, this one compares like with like, so any change since bring-up
    // can be reported.
    return programmed + "; " + hmc_lock_report(c.j.val(BLK_HMC, hmc835::LOCK_DETECT.addr), locked) +
           against_bringup(hmc_bringup(c), locked, "locked", "not locked");
}

void cite_hmc_lock(stage_ctx &c)
{
    // The chip's own lock register first, then the lock line and the bring-up's result as further
    // witnesses where the input has them.
    c.v.ev.push_back(c.j.row(BLK_HMC, hmc835::LOCK_DETECT.addr));
    if (c.j.have(BLK_GPIO))
        c.v.ev.push_back(c.j.row(BLK_GPIO, GPIO_HMC_LD));
    add_init_evidence(c.j.in, c.v, hmc_bringup(c));
}

bool hmc_programmed_off(stage_ctx &c)
{
    const pll_plan &p = c.j.ex.plan.hmc[0];
    // An output divider of 0 gives no output frequency. The synthesizer may then lock and still
    // deliver no clock, so this counts as programmed off.
    const bool muted = c.j.ex.plan.hmc_out_hz[0] <= 0;
    if (p.powered && p.ok && !muted)
        return false;
    cite_hmc_lock(c);
    const bool upstream = c.j.failed(STAGE_LMK_OUTPUTS);
    set(c.v, upstream ? STAGE_CONSEQUENCE : STAGE_FAULT, KIND_PROGRAMMING,
        p.ok && muted ? "RF out muted (reg " + hmc_at(hmc835::OUT_DIV) + " divider 0)" : hmc_reason(c));
    // With failed LMK04828 outputs the registers are not put forward as the cause.
    if (!upstream)
        programming_evidence(c.j, c.v, BLK_HMC, &p.why);
    return true;
}

bool hmc_lock(stage_ctx &c)
{
    cite_hmc_lock(c);
    settle_hmc_lock(c, c.j.chips.hmc_locked, hmc_reason(c),
                    {"OSCout: the HMC835s' 100 MHz reference from the LMK04828", "the HMC835s' supplies",
                     "their loop filters", "the chip enable line HMC835_CE"});
    return true;
}

// The enable line is asked first, then whether there is any input. hmc_by_lock_line() settles
// every case without a dump, so the last three checks can rely on the registers.
constexpr stage_check HMC835_CHECKS[] = {
    off_by_design, hmc_disabled,       hmc_not_in_input, hmc_by_lock_line,
    hmc_no_answer, hmc_programmed_off, hmc_lock,
};

// ---- the ADCs -----

dump_block adc_block(const stage_ctx &c) { return c.unit == 0 ? BLK_ADC0 : BLK_ADC1; }
uint32_t   adc_val(const stage_ctx &c, uint32_t addr) { return c.j.val(adc_block(c), addr); }
// ADC and link of the same number share one plan. A finding whose text starts with "ADC " belongs
// to the ADC's stage and any other to the link's, so that prefix must be kept in the reasons'
// texts.
const link_plan &link_plan_of(const stage_ctx &c) { return c.j.ex.plan.link[c.unit]; }

// What clocks the ADCs: the LMK04828's outputs with the external clock, else
// the HMC835s.
stage_id adc_clock_stage(const judge &j) { return j.ext ? STAGE_LMK_OUTPUTS : STAGE_HMC835; }

bool adc_not_dumped(stage_ctx &c)
{
    // The later ADC checks read registers through val(), which would give 0 for a missing block;
    // they depend on this check coming first.
    if (c.j.have(adc_block(c)))
        return false;
    c.v.reason = std::string("judged by AD9234 ") + std::to_string(c.unit) + " (dd a" + std::to_string(c.unit) +
                 "): not in the input";
    return true;
}

bool adc_no_answer(stage_ctx &c) { return chip_no_answer(c, adc_block(c), ADC_ONES); }

// A programming fault the ADC's own registers show, with those registers.
void adc_programming(stage_ctx &c, const std::string &why, std::initializer_list<uint32_t> regs)
{
    set(c.v, STAGE_FAULT, KIND_PROGRAMMING, why);
    // The registers that show the fault come first; programming_evidence() then adds other
    // differences without repeating them.
    for (uint32_t a : regs)
        c.v.ev.push_back(c.j.row(adc_block(c), a));
    programming_evidence(c.j, c.v, adc_block(c), nullptr);
}

bool adc_chan_mode(stage_ctx &c)
{
    const ad9234_fields &f = c.j.chips.adc_fields[c.unit];
    // Mode 0 on both channels is normal operation, and either channel alone can fail the ADC.
    if (f.chan_mode[0] == 0 && f.chan_mode[1] == 0)
        return false;
    // The worse of the two channels gives the word: modes 0 and 1 read "in standby", modes 1 and 2
    // "powered down".
    adc_programming(c,
                    std::string(f.chan_mode[0] >= 2 || f.chan_mode[1] >= 2 ? "powered down" : "in standby") + " (" +
                        at(ad9234::CHAN_MODE) + " = " + hex(adc_val(c, ad9234::CHAN_MODE.addr)) + ")",
                    {ad9234::CHAN_MODE.addr});
    return true;
}

// The power-down pin, when the ADC is programmed to heed it.
bool adc_pdwn_pin(stage_ctx &c)
{
    const reg_field &pin = gpio_core::ADC_PDWN[c.unit];
    // The pin matters only if the ADC's registers enable it, so a pin at 1 that the ADC ignores is
    // no fault.
    if (!c.j.have(BLK_GPIO) || !c.j.chips.adc_fields[c.unit].pdwn_pin_enabled ||
        !pin.set(c.j.val(BLK_GPIO, GPIO_ADC_PDWN)))
        return false;
    set(c.v, STAGE_FAULT, KIND_PROGRAMMING, "powered down by " + gpio_named(pin) + " = 1");
    c.v.ev.push_back(c.j.row(BLK_GPIO, GPIO_ADC_PDWN));
    return true;
}

bool adc_test_mode(stage_ctx &c)
{
    const reg_field &test_mode = ad9234::TEST_MODE;
    const uint32_t   reg       = adc_val(c, test_mode.addr);
    // Any test mode but 0 replaces the input signal, so the ADC is at fault even with its clock
    // present.
    if (test_mode.of(reg) == 0)
        return false;
    adc_programming(c,
                    "test mode " + hex(test_mode.of(reg)) + " on (" + at(test_mode) + " = " + hex(reg) +
                        "): the samples are a test pattern",
                    {test_mode.addr});
    return true;
}

// The output format the bring-up writes: two's complement, as the FPGA takes.
// The ADC's output format against the one the FPGA takes (GPIO data format:
// offset binary, which it converts, or two's complement; bring-up's when the
// GPIO core is not dumped). Offset binary at both ends is as good as two's
// complement at both.
bool adc_output_format(stage_ctx &c)
{
    const reg_field &format = ad9234::OUTPUT_FORMAT;
    // The bring-up's values for this ADC in this mode, used as the expected format when the GPIO
    // core does not select offset binary.
    std::map<uint32_t, uint32_t> written = bringup_values(adc_block(c), c.j.ext);
    const uint32_t reg = adc_val(c, format.addr);
    const bool fpga_offset = c.j.have(BLK_GPIO) && gpio_core::DATA_FORMAT.set(c.j.val(BLK_GPIO, GPIO_FORMAT));
    // What the receiving end expects. An ADC that sends offset binary passes if the FPGA is set to
    // take it, and fails against the bring-up's two's complement.
    const uint32_t takes = fpga_offset ? ad9234::OUTPUT_OFFSET_BINARY : format.of(written[format.addr]);
    if (format.of(reg) == takes)
        return false;
    // Formats differ by now, so "two's complement" can apply only when the FPGA takes offset
    // binary. Against a two's complement FPGA any other code is described by what it is not.
    const char *sends = format.of(reg) == ad9234::OUTPUT_OFFSET_BINARY ? "offset binary"
                        : fpga_offset && format.of(reg) == ad9234::OUTPUT_TWOS_COMPLEMENT
                            ? "two's complement"
                            : "not two's complement";
    std::string fpga = fpga_offset ? "the FPGA takes offset binary (GPIO " + at(gpio_core::DATA_FORMAT) + " bit " +
                                         std::to_string(gpio_core::DATA_FORMAT.lsb) + " = 1)"
                                   : "the FPGA takes two's complement";
    adc_programming(c, "output format " + std::string(sends) + " (" + at(format) + " = " + hex(reg) + "), " + fpga,
                    {format.addr});
    // The mismatch has two ends, so the FPGA's setting is shown next to the ADC's when it was
    // changed.
    if (fpga_offset)
        c.v.ev.push_back(c.j.row(BLK_GPIO, GPIO_FORMAT));
    return true;
}

bool adc_rate_too_high(stage_ctx &c)
{
    const link_plan &l = link_plan_of(c);
    if (!l.fs_too_high)
        return false;
    char buf[128];
    // A rate of 1.1e9 with a limit of 1e9 gives "sample rate 1100 MSPS above the 1000 MSPS of its
    // grade".
    std::snprintf(buf, sizeof buf, "sample rate %g MSPS above the %g MSPS of its grade", l.fs_hz / 1e6,
                  l.fs_max_hz / 1e6);
    // No single register sets the rate, so the list is empty and the differences from bring-up are
    // the evidence.
    adc_programming(c, buf, {});
    return true;
}

// The plan's finding on the ADC itself ("ADC ..."): without a sample clock,
// the consequence of its clock's stage when that fails.
bool adc_no_sample_clock(stage_ctx &c)
{
    const link_plan &l = link_plan_of(c);
    const bool no_clock = l.fs_hz <= 0;
    // If there is no clock but the stage that supplies it has not failed, neither this check nor
    // the next one settles the matter; adc_clock() then goes by what the ADC detects.
    if (l.ok || !starts(l.why.text, "ADC ") || !no_clock || !c.j.failed(adc_clock_stage(c.j)))
        return false;
    set(c.v, STAGE_CONSEQUENCE, KIND_NONE, std::string("no sample clock: ") + l.why.text);
    return true;
}

// With a sample clock, the plan's finding on the ADC is its programming.
bool adc_plan_fault(stage_ctx &c)
{
    const link_plan &l = link_plan_of(c);
    const bool no_clock = l.fs_hz <= 0;
    // A finding without the "ADC " prefix is about the link and is left to link_programmed_off().
    if (l.ok || !starts(l.why.text, "ADC ") || no_clock)
        return false;
    adc_programming(c, l.why.text, {});
    return true;
}

// What the ADC is programmed to and whether it detects its clock.
std::string adc_report(const stage_ctx &c, bool clock)
{
    const link_plan &l = link_plan_of(c);
    const int i = c.unit;
    char buf[200];
    // "normal" and "test mode off" are fixed text. They hold because adc_chan_mode() and
    // adc_test_mode() have let the ADC pass, so this must not be called before them. The strings
    // behind c_str() last until the call ends.
    std::snprintf(buf, sizeof buf, "normal, %s from %s, L %d M %d F %d K %d, test mode off; reports %s (%s = %s)",
                  l.fs_hz > 0 ? (std::to_string(static_cast<int>(l.fs_hz / 1e6)) + " MSPS").c_str() : "no clock",
                  c.j.ex.plan.adc_clk_from_hmc[i] ? (i ? "HMC835 1" : "HMC835 0") : (i ? "DCLKout6" : "DCLKout4"),
                  l.L, l.M, l.F, l.K, clock ? "its clock detected" : "no clock detected",
                  at(ad9234::CLOCK_DETECTED).c_str(), hex(adc_val(c, ad9234::CLOCK_DETECTED.addr)).c_str());
    return buf;
}

bool adc_clock(stage_ctx &c)
{
    // The ADC's own detection decides, so a clock that is present gives ok even when a stage
    // before it has failed.
    const bool clock = ad9234::CLOCK_DETECTED.set(adc_val(c, ad9234::CLOCK_DETECTED.addr));
    c.v.ev.push_back(c.j.row(adc_block(c), ad9234::CLOCK_DETECTED.addr));
    // Used for every outcome below. Without a clock the clock's stage is blamed if it failed; with
    // the external clock a faulty reference is blamed too, which matters when the outputs are
    // undecided. Otherwise the ADC's clock input is at fault.
    const std::string report = adc_report(c, clock);
    if (clock)
        set(c.v, STAGE_OK, KIND_NONE, report);
    else if (c.j.failed(adc_clock_stage(c.j)))
        set(c.v, STAGE_CONSEQUENCE, KIND_NONE, report);
    else if (c.j.ext && c.j.st(STAGE_REFERENCE).state == STAGE_FAULT)
        set(c.v, STAGE_CONSEQUENCE, KIND_NONE, report);
    else {
        const int i = c.unit;
        set(c.v, STAGE_FAULT, KIND_HARDWARE, report);
        c.v.check = {std::string("the ADC's clock input from ") + (c.j.ext ? (i ? "DCLKout6" : "DCLKout4")
                                                                           : (i ? "HMC835 1" : "HMC835 0")),
                     "the ADC's supplies"};
    }
    return true;
}

// Input and answer come first, then settings that spoil the samples whatever the clock does, then
// the clock itself. adc_clock() settles the rest.
constexpr stage_check ADC_CHECKS[] = {
    adc_not_dumped,    adc_no_answer,     adc_chan_mode,       adc_pdwn_pin,   adc_test_mode,
    adc_output_format, adc_rate_too_high, adc_no_sample_clock, adc_plan_fault, adc_clock,
};

// ---- the links -----

dump_block link_block(const stage_ctx &c) { return c.unit == 0 ? BLK_JESD0 : BLK_JESD1; }

const init_check *link_bringup(const stage_ctx &c)
{
    // The names must be spelled as the bring-up log's checks are.
    return init_check_of(c.j.in, c.unit == 0 ? "JESD204 core 0" : "JESD204 core 1");
}

// A link fails with its ADC or with the clocks before it.
bool link_upstream_failed(const stage_ctx &c)
{
    const judge &j = c.j;
    // The HMC835s are not asked about directly; their failure reaches a link through its ADC's
    // verdict. The reference counts only with the external clock, because on the card's own clock
    // PLL2 stands between it and the outputs.
    return j.failed(c.unit == 0 ? STAGE_ADC0 : STAGE_ADC1) || j.failed(STAGE_LMK_OUTPUTS) || j.failed(STAGE_PLL2) ||
           (j.ext && j.failed(STAGE_REFERENCE));
}

std::vector<std::string> link_hardware_check(int i)
{
    // The SYSREF numbers agree with USED_OUTPUTS: link 0 uses groups 2 and 5, which are SDCLKout5
    // and SDCLKout11; link 1 uses groups 3 and 6, which are SDCLKout7 and SDCLKout13.
    return {"the lanes: the ADC's SERDOUT0-3 to the FPGA's transceivers",
            "the receiver's core clock (DCLKout0 at the FPGA)",
            "SYSREF routing (SDCLKout" + std::to_string(i ? 7 : 5) + " to the ADC, SDCLKout" +
                std::to_string(i ? 13 : 11) + " to the core)",
            "SYNC from the core to the ADC"};
}

bool link_not_in_input(stage_ctx &c)
{
    const init_check *ic = link_bringup(c);
    // Goes on with a dump or a bring-up result, so link_by_bringup() can read the check without a
    // test for null.
    if (c.j.have(link_block(c)) || (ic != nullptr && ic->result != "missing"))
        return false;
    c.v.reason = std::string("judged by Xilinx JESD204 Core ") + std::to_string(c.unit) + " (d j" +
                 std::to_string(c.unit) + ", d all): not in the input";
    return true;
}

bool link_by_bringup(stage_ctx &c)
{
    if (c.j.have(link_block(c)))
        return false;
    // Not null, by the check before this one.
    const init_check *ic = link_bringup(c);
    add_init_evidence(c.j.in, c.v, ic);
    // A link that came up is ok whatever the earlier stages say; one that did not is blamed on
    // them first.
    if (ic->ok)
        set(c.v, STAGE_OK, KIND_NONE, "linked at bring-up");
    else if (link_upstream_failed(c))
        set(c.v, STAGE_CONSEQUENCE, KIND_NONE, "not linked at bring-up");
    else {
        set(c.v, STAGE_FAULT, KIND_HARDWARE, "not linked at bring-up");
        c.v.check = link_hardware_check(c.unit);
    }
    return true;
}

const receiver_state &receiver(const stage_ctx &c) { return c.j.ex.rx[c.unit]; }

uint32_t lane_errors(const receiver_state &r)
{
    return r.lane_errors[0] + r.lane_errors[1] + r.lane_errors[2] + r.lane_errors[3];
}

void cite_receiver(stage_ctx &c)
{
    c.v.ev.push_back(c.j.row(link_block(c), jesd204::IN_SYNC.addr));
    // The reset register is shown only when it explains something.
    if (receiver(c).in_reset)
        c.v.ev.push_back(c.j.row(link_block(c), jesd204::RESET_BUSY.addr));
    add_init_evidence(c.j.in, c.v, link_bringup(c));
}

// What the receiver reports.
std::string receiver_report(const stage_ctx &c)
{
    const receiver_state &r = receiver(c);
    char rep[200];
    std::snprintf(rep, sizeof rep, "reports %s, %s, SYSREF %scaptured, link errors 0x%X, lane errors %u",
                  r.in_reset ? "in reset" : "out of reset", r.in_sync ? "in sync" : "not in sync",
                  r.sysref_captured ? "" : "not ", r.link_errors, lane_errors(r));
    return rep;
}

// What the link is programmed to do, what it reports, and what the bring-up
// said when that differs.
std::string link_reason(const stage_ctx &c)
{
    const link_plan &l = link_plan_of(c);
    std::string programmed;
    if (l.ok)
        programmed = "lane rate " + std::to_string(static_cast<int>(l.lane_bps / 1e9)) + " Gbps, core clock " +
                     mhz_text(l.core_clk_hz) + ": programmed to come up";
    else
        programmed = std::string("programmed not to come up: ") + l.why.text;
    // The bring-up is compared with the sync state alone; errors counted since then do not make a
    // link "not linked".
    return programmed + "; " + receiver_report(c) +
           against_bringup(link_bringup(c), receiver(c).in_sync, "linked", "not linked");
}

// The core's own reset or the transceivers' shared one.
bool link_held_in_reset(stage_ctx &c)
{
    if (!c.j.have(BLK_GPIO))
        return false;
    const uint32_t reg = c.j.val(BLK_GPIO, GPIO_JESD_RESET);
    // A link's own bit stops that link; the transceivers' shared bit stops both, and both stages
    // then report it.
    if (!gpio_core::JESD_RESET[c.unit].set(reg) && !gpio_core::XCVR_RESET.set(reg))
        return false;
    c.v.ev.push_back(c.j.row(BLK_GPIO, GPIO_JESD_RESET));
    cite_receiver(c);
    set(c.v, STAGE_FAULT, KIND_PROGRAMMING,
        "held in reset by " + gpio_reg_named(GPIO_JESD_RESET) + " = " + hex(reg) + "; " + receiver_report(c));
    return true;
}

// The plan's finding on the link itself (not on its ADC), nothing before it
// failing.
bool link_programmed_off(stage_ctx &c)
{
    const link_plan &l = link_plan_of(c);
    // A failed stage before the link may be what spoils its plan, so the link's programming is not
    // accused then.
    if (l.ok || starts(l.why.text, "ADC ") || link_upstream_failed(c))
        return false;
    cite_receiver(c);
    set(c.v, STAGE_FAULT, KIND_PROGRAMMING, link_reason(c));
    programming_evidence(c.j, c.v, link_block(c), &l.why);
    return true;
}

// In sync without errors: ok when programmed to come up.
bool link_up(stage_ctx &c)
{
    const receiver_state &r = receiver(c);
    const bool ok = link_plan_of(c).ok;
    // A clean link that the plan supports is ok even if an earlier stage failed. If the plan says
    // it cannot come up, an upstream failure leaves it to link_upstream(). Otherwise the
    // contradiction is a programming fault, which here means a finding on the ADC that the ADC's
    // stage did not report as failed.
    if (!r.in_sync || r.in_reset || r.link_errors != 0 || lane_errors(r) != 0 || (!ok && link_upstream_failed(c)))
        return false;
    cite_receiver(c);
    set(c.v, ok ? STAGE_OK : STAGE_FAULT, KIND_PROGRAMMING, link_reason(c));
    return true;
}

bool link_upstream(stage_ctx &c)
{
    // Reached when the link is not clean or not planned to work, so an earlier failure explains
    // it.
    if (!link_upstream_failed(c))
        return false;
    cite_receiver(c);
    set(c.v, STAGE_CONSEQUENCE, KIND_NONE, link_reason(c));
    return true;
}

bool link_down(stage_ctx &c)
{
    // Programmed to come up, nothing failing before it, not held in reset by the GPIO, and still
    // down or with errors.
    cite_receiver(c);
    set(c.v, STAGE_FAULT, KIND_HARDWARE, link_reason(c));
    // The four per-lane registers are cited only if their sum shows errors, to see which lane is
    // hit.
    if (lane_errors(receiver(c)))
        for (uint32_t n = 0; n < 4; ++n)
            c.v.ev.push_back(c.j.row(link_block(c), jesd204::lane_reg(n, jesd204::LANE_LINK_ERRORS)));
    c.v.check = link_hardware_check(c.unit);
    return true;
}

// link_up() stands before link_upstream() so that a working link is not called a consequence, and
// link_programmed_off() before both so that wrong settings are named first. link_down() takes all
// the rest.
constexpr stage_check LINK_CHECKS[] = {
    link_not_in_input, link_by_bringup, link_held_in_reset, link_programmed_off,
    link_up,           link_upstream,   link_down,
};

// ---- the samples -----

bool links_failed(const judge &j) { return j.failed(STAGE_LINK0) || j.failed(STAGE_LINK1); }

bool fifo_not_full(stage_ctx &c)
{
    if (c.j.in.fifo_not_full.empty())
        return false;
    // The input may hold several such reports; the last one is used.
    const fifo_report &f = c.j.in.fifo_not_full.back();
    c.v.ev.push_back(f.where);
    std::string which;
    // The status word carries a field for each FIFO, and the full flag is looked up inside that
    // field. With both flags clear the text reads "FIFO 0 and FIFO 1".
    if (!fifo::ST_FULL.set(gpio_core::FIFO_STATUS[0].of(f.status)))
        which = "FIFO 0";
    if (!fifo::ST_FULL.set(gpio_core::FIFO_STATUS[1].of(f.status)))
        which += which.empty() ? "FIFO 1" : " and FIFO 1";
    std::string reason = which + " not full after the capture's wait (FIFO status " + hex(f.status, 8) + ")";
    // A FIFO without data from its link cannot fill, so a failed link takes the blame.
    if (links_failed(c.j))
        set(c.v, STAGE_CONSEQUENCE, KIND_NONE, reason);
    else {
        set(c.v, STAGE_FAULT, KIND_HARDWARE, reason + ": the FIFO never fills");
        c.v.check = {"the FIFO's write enable (" + gpio_named(gpio_core::FIFO_WR_EN) + ") and its clock",
                     "the receivers' sample data into the FIFOs"};
    }
    return true;
}

// The capture's messages without the capture itself.
bool fifos_full(stage_ctx &c)
{
    // When the capture itself is in the input, its samples say more than the message and this
    // check stands aside.
    if (c.j.in.have_capture || c.j.in.fifo_read.empty())
        return false;
    c.v.ev.push_back(c.j.in.fifo_read.back());
    set(c.v, links_failed(c.j) ? STAGE_CONSEQUENCE : STAGE_OK, KIND_NONE, "both FIFOs full at the capture");
    return true;
}

bool samples_not_in_input(stage_ctx &c)
{
    if (c.j.in.have_capture)
        return false;
    c.v.reason = "judged by a capture (c FILE, or c's output): not in the input";
    return true;
}

std::vector<std::string> finding_check(const capture_finding &f)
{
    // The texts compared here are those capture_findings() writes; one it does not match would get
    // the advice for a missing tone.
    if (f.what == "test pattern")
        return {"the ADCs' test mode (" + at(ad9234::TEST_MODE) + " of dd a0, dd a1): bring-up leaves it off"};
    if (f.what == "offset-binary")
        return {"the ADCs' output format (" + at(ad9234::OUTPUT_FORMAT) + " of dd a0, dd a1) and the FPGA's (GPIO " +
                at(gpio_core::DATA_FORMAT) + " bit " + std::to_string(gpio_core::DATA_FORMAT.lsb) + ")"};
    if (f.what == "clipping")
        return {"the analog input's level: keep it below full scale"};
    if (f.what == "low SNR")
        return {"that channel's data path from the ADC to the FPGA (swapped or broken bits: tanager-analyze pattern "
                "with the ADC's test patterns shows them bit for bit)",
                "its analog input and its source"};
    if (f.what == "stuck bit")
        return {"the data path of that channel from the ADC to the FPGA (the JESD204 receiver's and the FIFO's "
                "mapping of its bits)",
                "the ADC's own output: its test patterns (tanager-analyze pattern) show a stuck bit bit for bit"};
    // Left for "no-tone", the one remaining finding.
    return {"the analog inputs: a signal at each channel's connector"};
}

// What the capture shows is the consequence of a link that fails, or of a
// programming fault the ADCs' dumps show (a test mode, the output format);
// else its first finding is the fault.
void settle_findings(stage_ctx &c, const std::vector<capture_finding> &found)
{
    // Needs at least one finding, since found[0] is read below. The reason lists them all, joined
    // by semicolons.
    std::string reason;
    for (const capture_finding &f : found)
        reason += (reason.empty() ? "" : "; ") + std::string(CAPTURE_CHANNEL_NAMES[f.channel]) + ": " + f.what +
                  " (" + f.detail + ")";
    // Inside this function the name hides the function adc_programming() defined above.
    bool adc_programming = false;
    for (stage_id a : {STAGE_ADC0, STAGE_ADC1})
        adc_programming = adc_programming || (c.j.st(a).state == STAGE_FAULT && c.j.st(a).kind == KIND_PROGRAMMING);
    // A failed link excuses any finding. An ADC's programming fault excuses only a first finding
    // of the programming kind, so clipping stays a hardware fault beside a wrong output format.
    if (links_failed(c.j) || (adc_programming && found[0].kind == KIND_PROGRAMMING)) {
        set(c.v, STAGE_CONSEQUENCE, KIND_NONE, reason);
        return;
    }
    set(c.v, STAGE_FAULT, found[0].kind, reason);
    c.v.check = finding_check(found[0]);
}

bool capture_samples(stage_ctx &c)
{
    c.v.ev.push_back(c.j.in.capture_header);
    std::vector<capture_finding> found = capture_findings(c.j.in.capture);
    // Good samples do not outweigh a failed link: the stage is then still a consequence, with the
    // same text.
    if (found.empty())
        set(c.v, links_failed(c.j) ? STAGE_CONSEQUENCE : STAGE_OK, KIND_NONE,
            "both FIFOs full; a tone on every channel, no clipping, no test pattern");
    else
        settle_findings(c, found);
    return true;
}

// The FIFO messages come before the samples, so a capture whose FIFOs did not fill is not
// analysed. capture_samples() needs a capture, which samples_not_in_input() makes sure of.
constexpr stage_check SAMPLE_CHECKS[] = {fifo_not_full, fifos_full, samples_not_in_input, capture_samples};

// ---- the stages in the chain's order -----
//
// Walked in order, so that each stage sees the verdicts of those before it.

struct stage_row {
    stage_id    id;
    const char *device;   // the verdict's device
    int         unit;     // the PLL, ADC or link number
    // Judges the stage; it must leave a verdict or at least a reason.
    void (*judging)(stage_ctx &);
};

// PLLs, ADCs and links share a list per pair, and the unit tells the two stages apart.
constexpr stage_row STAGES[STAGE_COUNT] = {
    {STAGE_REFERENCE,   "LMK04828",              0, judge_reference},
    {STAGE_PLL1,        "LMK04828",              0, settle_by<PLL_CHECKS>},
    {STAGE_PLL2,        "LMK04828",              1, settle_by<PLL_CHECKS>},
    {STAGE_LMK_OUTPUTS, "LMK04828",              0, settle_by<OUTPUT_CHECKS>},
    {STAGE_HMC835,      "HMC835",                0, settle_by<HMC835_CHECKS>},
    {STAGE_ADC0,        "AD9234 0",              0, settle_by<ADC_CHECKS>},
    {STAGE_ADC1,        "AD9234 1",              1, settle_by<ADC_CHECKS>},
    {STAGE_LINK0,       "Xilinx JESD204 Core 0", 0, settle_by<LINK_CHECKS>},
    {STAGE_LINK1,       "Xilinx JESD204 Core 1", 1, settle_by<LINK_CHECKS>},
    {STAGE_SAMPLES,     "ZT GPIO Core",          0, settle_by<SAMPLE_CHECKS>},
};

// Evaluated by the compiler. A row out of place would be judged before the stages it asks about,
// and would read their initial states.
constexpr bool stages_in_order()
{
    for (int s = 0; s < STAGE_COUNT; ++s)
        if (STAGES[s].id != s)
            return false;
    return true;
}
static_assert(stages_in_order(), "a stage's row is at its stage_id");

}  // namespace

bool diagnose_mode(const diagnose_input &in, bool &external)
{
    // The log states the mode outright and therefore goes before the registers.
    if (in.have_init) {
        external = in.init.external;
        return true;
    }
    if (in.snap.blk[BLK_LMK].present) {
        // Read from the LMK04828's VCO selection; the value 2 is taken as the external clock.
        external = chips_from_registers(in.snap).lmk_fields.vco_mux == 2;
        return true;
    }
    // The caller's variable is left untouched, so it must look at the return value first.
    return false;
}

diagnosis diagnose(const diagnose_input &in, bool external)
{
    // The initial state matters: checks that find no input write a reason and leave the state as
    // it is set here.
    diagnosis d{};
    d.external = external;
    // The last member refers to d, so every verdict is at once visible to the stages judged after
    // it.
    judge j{in, external, explain_dump(in.snap, external, bench_as_read(in.snap, external)), chips_from_registers(in.snap), d};
    for (const stage_row &r : STAGES) {
        stage_ctx c{j, d.stage[r.id], r.id, r.unit};
        // Set before the judging, because mark_no_answer() may replace it.
        c.v.device = r.device;
        r.judging(c);
    }
    d.first_fault = -1;
    d.healthy = true;
    for (int s = 0; s < STAGE_COUNT; ++s) {
        // The lowest stage with a fault of its own wins. With PLL1 at fault, the HMC835s a
        // consequence and link 0 at fault, first_fault is 1, the place of PLL1.
        if (d.stage[s].state == STAGE_FAULT && d.first_fault < 0)
            d.first_fault = s;
        // A consequence spoils the health too, so a diagnosis can be unhealthy without a first
        // fault. Unknown and unused stages do not count against it.
        if (d.stage[s].state == STAGE_FAULT || d.stage[s].state == STAGE_CONSEQUENCE)
            d.healthy = false;
    }
    return d;
}

std::string diagnosis_text(const diagnosis &d)
{
    std::string s;
    // One line for each stage, such as "pll1 fault hardware: " and the reason; the kind follows
    // the state for faults alone.
    for (int i = 0; i < STAGE_COUNT; ++i) {
        const stage_verdict &v = d.stage[i];
        s += std::string(STAGE_NAMES[i]) + " " + STATE_NAMES[v.state];
        if (v.state == STAGE_FAULT)
            s += std::string(" ") + KIND_NAMES[v.kind];
        s += ": " + v.reason + "\n";
    }
    // No fault to explain: the text ends with one of two closing lines, since consequences may
    // remain without a fault.
    if (d.first_fault < 0) {
        s += d.healthy ? "\nhealthy: no stage fails\n" : "\nnot healthy: a stage fails with an earlier one\n";
        return s;
    }
    const stage_verdict &f = d.stage[d.first_fault];
    s += std::string("\nfirst fault: ") + STAGE_NAMES[d.first_fault] + " (" + f.device + "), " + KIND_NAMES[f.kind] +
         "\nevidence:\n";
    // Written as file, line and text with colons between, like a compiler's message.
    for (const evidence &e : f.ev)
        s += "  " + e.file + ":" + std::to_string(e.line) + ": " + e.text + "\n";
    if (!f.check.empty()) {
        s += "check:\n";
        for (const std::string &c : f.check)
            s += "  " + c + "\n";
    }
    return s;
}

nlohmann::json diagnosis_json(const diagnosis &d)
{
    using nlohmann::json;
    json j;
    j["healthy"] = d.healthy;
    if (d.first_fault < 0) {
        // The key is present in either case, null without a fault, so a reader need not test for
        // it.
        j["first_fault"] = nullptr;
    } else {
        const stage_verdict &f = d.stage[d.first_fault];
        json ev = json::array();
        // Each inner list of name and value pairs becomes a JSON object.
        for (const evidence &e : f.ev)
            ev.push_back({{"file", e.file}, {"line", e.line}, {"text", e.text}});
        j["first_fault"] = {{"stage", STAGE_NAMES[d.first_fault]}, {"kind", KIND_NAMES[f.kind]},
                            {"device", f.device}, {"reason", f.reason}, {"evidence", ev}, {"check", f.check}};
    }
    j["stages"] = json::array();
    for (int i = 0; i < STAGE_COUNT; ++i) {
        const stage_verdict &v = d.stage[i];
        // The kind is null unless the stage is at fault, where the text report leaves the word
        // out. Evidence and advice are given for the first fault only.
        j["stages"].push_back({{"stage", STAGE_NAMES[i]},
                               {"state", STATE_NAMES[v.state]},
                               {"kind", v.state == STAGE_FAULT ? json(KIND_NAMES[v.kind]) : json(nullptr)},
                               {"device", v.device},
                               {"reason", v.reason}});
    }
    return j;
}
