#include "diagnose.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "bringup_state.h"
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

constexpr const char *STAGE_NAMES[STAGE_COUNT] = {"reference", "pll1",  "pll2",  "lmk-outputs", "hmc835",
                                                  "adc0",      "adc1",  "link0", "link1",       "samples"};
constexpr const char *STATE_NAMES[] = {"ok", "fault", "consequence", "unused", "unknown"};
constexpr const char *KIND_NAMES[]  = {"", "programming", "hardware", "no-answer"};

bool starts(const std::string &s, const char *p) { return s.rfind(p, 0) == 0; }

// ---- The capture's findings -------------------------------------------------
//
// The one adapter between the capture analysis (its warnings, its pattern
// recognition) and the samples stage: what a capture shows per channel.

struct capture_finding {
    int         channel;
    std::string what;    // "test pattern", "offset-binary", "clipping", "no-tone"
    std::string detail;
    fault_kind  kind;
};

std::vector<capture_finding> capture_findings(const capture_data &cap)
{
    std::vector<capture_finding> out;
    std::array<std::vector<std::string>, CAPTURE_CHANNELS> warned = capture_warnings(cap);
    for (int c = 0; c < CAPTURE_CHANNELS; ++c) {
        pattern_result p = check_pattern(cap.ch[c], pattern_expect{});
        if (!p.has_error) {
            out.push_back({c, "test pattern", std::string(pattern_name(p.kind)) + ", exactly", KIND_PROGRAMMING});
            continue;
        }
        auto has = [&](const char *w) { return std::find(warned[c].begin(), warned[c].end(), w) != warned[c].end(); };
        if (has("offset-binary"))
            out.push_back({c, "offset-binary", "offset binary samples read as two's complement", KIND_PROGRAMMING});
        else if (has("clipping"))
            out.push_back({c, "clipping", "samples at the rails", KIND_HARDWARE});
        else if (has("no-tone"))
            out.push_back({c, "no-tone", "nothing above the noise", KIND_HARDWARE});
    }
    return out;
}

// ---- Judging the stages -----------------------------------------------------

struct judge {
    const diagnose_input &in;
    bool                  ext;
    dump_explanation      ex;
    dumped_chips          chips;
    diagnosis            &d;

    bool have(dump_block b) const { return in.snap.blk[b].present; }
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
    bool failed(stage_id s) const
    {
        return d.stage[s].state == STAGE_FAULT || d.stage[s].state == STAGE_CONSEQUENCE;
    }
};

void set(stage_verdict &v, stage_state s, fault_kind k, const std::string &reason)
{
    v.state  = s;
    v.kind   = s == STAGE_FAULT ? k : KIND_NONE;
    v.reason = reason;
}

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
constexpr uint32_t ADC_ONES = ad9234::adc_map.rows[0].mask;
constexpr uint32_t HMC_ONES = hmc835::hmc_map.rows[0].mask;

// A chip that does not answer reads all zeros or all ones.
bool no_answer(const dumped_regs &r, uint32_t ones)
{
    if (!r.present || r.value.empty())
        return false;
    bool zeros = true, all_ones = true;
    for (const auto &[a, v] : r.value) {
        zeros    = zeros && v == 0;
        all_ones = all_ones && v == ones;
    }
    return zeros || all_ones;
}

void mark_no_answer(judge &j, stage_id s, dump_block b, uint32_t ones)
{
    stage_verdict &v = j.st(s);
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
    for (uint8_t k = 0; why != nullptr && k < why->cites; ++k) {
        const cited_field &c = why->cite[k];
        if (block_of(c.file) == b && j.in.snap.blk[b].row.count(c.field->addr) &&
            (k == 0 || c.field->addr != why->cite[k - 1].field->addr))
            v.ev.push_back(j.row(b, c.field->addr));
    }
    for (const reg_difference &diff : j.ex.diffs)
        if (diff.device == DUMP_BLOCKS[b].name) {
            evidence e = j.row(b, diff.addr);
            bool seen = false;
            for (const evidence &o : v.ev)
                seen = seen || o.line == e.line;
            if (!seen)
                v.ev.push_back(e);
        }
    v.check = {"the register values the bring-up writes (i " + std::string(j.ext ? "b1" : "b0") +
               " again), and any wd after it"};
}

const init_check *init_check_of(const diagnose_input &in, const char *name)
{
    if (!in.have_init)
        return nullptr;
    for (const init_check &c : in.init.checks)
        if (c.name == name)
            return &c;
    return nullptr;
}

void add_init_evidence(const diagnose_input &in, stage_verdict &v, const init_check *c)
{
    if (c != nullptr && c->line > 0)
        v.ev.push_back(evidence{in.init.file, c->line, c->text});
}

// What the bring-up said against what a dump reports now.
std::string against_bringup(const init_check *c, bool now_ok, const char *good, const char *bad)
{
    if (c == nullptr || c->result == "missing")
        return "";
    bool then_ok = c->ok;
    if (then_ok == now_ok)
        return "";
    return std::string("; reported ") + (then_ok ? good : bad) + " at bring-up, " + (now_ok ? good : bad) + " now";
}

// ---- reference -----

void judge_reference(judge &j)
{
    stage_verdict &v = j.st(STAGE_REFERENCE);
    v.device = "LMK04828";
    if (!j.ext) {
        // PLL1's 10 MHz reference: 0x184 tells a missing reference (loss of
        // signal on the selected input) from a PLL1 that does not lock.
        if (j.have(BLK_LMK)) {
            const lmk04828_readback &rb = j.chips.lmk_readback;
            const uint32_t    reg    = LMK_CLKIN_STATUS.addr;
            const std::string status = " (" + at(LMK_CLKIN_STATUS) + " = " + hex(j.val(BLK_LMK, reg));
            v.ev.push_back(j.row(BLK_LMK, reg));
            if (j.ex.plan.clkin_sel < 0) {
                set(v, STAGE_FAULT, KIND_PROGRAMMING, std::string("no input selected for PLL1: ") + j.ex.plan.pll1.why.text);
                programming_evidence(j, v, BLK_LMK, &j.ex.plan.pll1.why);
            } else if (rb.clkin_sel >= 0 && rb.clkin_sel < 2 && rb.clkin_los[rb.clkin_sel]) {
                set(v, STAGE_FAULT, KIND_HARDWARE,
                    "CLKin" + std::to_string(rb.clkin_sel) + " selected, reports loss of signal" + status + ": CLKin" +
                        std::to_string(rb.clkin_sel) + "_LOS 1)");
                v.check = {"the 10 MHz reference from the FPGA into CLKin0 (its source, the FPGA's clock output)",
                           "the CLKin0 routing and termination on the card"};
            } else if (rb.clkin_sel < 0) {
                set(v, STAGE_FAULT, KIND_HARDWARE, "no input reported selected" + status + ")");
                v.check = {"the 10 MHz reference from the FPGA into CLKin0", "the LMK04828's supply"};
            } else {
                set(v, STAGE_OK, KIND_NONE,
                    "CLKin" + std::to_string(rb.clkin_sel) + " selected, no loss of signal" + status + ")");
            }
            return;
        }
        const init_check *c = init_check_of(j.in, "LMK04828");
        if (c != nullptr && c->ok) {
            set(v, STAGE_OK, KIND_NONE, "the LMK04828 locked at bring-up: PLL1 had its reference");
            add_init_evidence(j.in, v, c);
        } else {
            v.reason = "judged by LMK04828 " + at(LMK_CLKIN_STATUS) + " (dd l): not in the input";
        }
        return;
    }
    // The external sampling clock into CLKin1: the external-clock set-up
    // leaves the LMK04828's loss-of-signal detection off, so the ADCs' clock
    // detection (0x11C) judges it.
    int seen = 0, detected = 0;
    for (int i = 0; i < 2; ++i) {
        dump_block b = i == 0 ? BLK_ADC0 : BLK_ADC1;
        if (!j.have(b) || no_answer(j.in.snap.blk[b], ADC_ONES))
            continue;
        ++seen;
        detected += ad9234::CLOCK_DETECTED.of(j.val(b, ad9234::CLOCK_DETECTED.addr));
        v.ev.push_back(j.row(b, ad9234::CLOCK_DETECTED.addr));
    }
    if (seen == 0) {
        v.reason = "judged by AD9234 " + at(ad9234::CLOCK_DETECTED) + " clock detection (dd a0, dd a1): not in the input";
        return;
    }
    bool lmk_passes = j.have(BLK_LMK) ? j.ex.plan.dist_hz > 0 : true;
    // One ADC that detects its clock shows the external clock is there.
    if (detected > 0)
        set(v, STAGE_OK, KIND_NONE,
            detected == seen ? "the ADCs detect their clock (AD9234 " + at(ad9234::CLOCK_DETECTED) + ")"
                             : "an ADC detects its clock (AD9234 " + at(ad9234::CLOCK_DETECTED) +
                                   "): the external clock is there");
    else if (!lmk_passes)
        set(v, STAGE_UNKNOWN, KIND_NONE, "the ADCs detect no clock, but the LMK04828 does not pass CLKin1 on");
    else {
        set(v, STAGE_FAULT, KIND_HARDWARE,
            "programmed to take the external clock on CLKin1; the ADCs detect no clock (AD9234 " +
                at(ad9234::CLOCK_DETECTED) + " = 0)");
        v.check = {"the external 1 GHz sampling clock at the front panel (its source, level and cable)",
                   "the CLKin1 routing on the card"};
    }
}

// ---- the LMK04828 PLLs -----

void judge_lmk_pll(judge &j, int pll)
{
    stage_id s = pll == 0 ? STAGE_PLL1 : STAGE_PLL2;
    stage_verdict &v = j.st(s);
    v.device = "LMK04828";
    if (j.ext) {
        set(v, STAGE_UNUSED, KIND_NONE, "off by design with the external sampling clock");
        return;
    }
    const pll_plan &p = pll == 0 ? j.ex.plan.pll1 : j.ex.plan.pll2;
    const init_check *c = init_check_of(j.in, "LMK04828");
    uint32_t rb_addr = lmk04828::RB_LD[pll].addr;
    if (!j.have(BLK_LMK)) {
        if (c == nullptr || c->result == "missing") {
            v.reason = "judged by LMK04828 " + hex(rb_addr, 3) + " (dd l): not in the input";
        } else if (c->ok) {
            set(v, STAGE_OK, KIND_NONE, "locked at bring-up");
            add_init_evidence(j.in, v, c);
        } else if (pll == 0) {
            set(v, STAGE_FAULT, KIND_HARDWARE,
                "the LMK04828 did not lock at bring-up (PLL1 or PLL2: a dump of the LMK04828, dd l, tells which)");
            add_init_evidence(j.in, v, c);
            v.check = {"dd l: " + at(lmk04828::RB_LD[0]) + " and " + at(lmk04828::RB_LD[1]) +
                       " say which PLL does not lock"};
        } else {
            v.reason = "the LMK04828 did not lock at bring-up; which PLL is judged by " + at(lmk04828::RB_LD[1]) +
                       " (dd l): not in the input";
        }
        return;
    }
    std::string programmed = std::string("programmed ") +
                             (p.powered && p.ok ? "to lock" : std::string("not to lock: ") + p.why.text);
    if (pll == 1 && p.vco_hz > 0)
        programmed = "VCO " + mhz_text(p.vco_hz) + ": " + programmed;
    bool ld = j.chips.lmk_readback.ld[pll];
    std::string reported = lmk_lock_report(j.val(BLK_LMK, rb_addr), rb_addr, j.chips.lmk_readback, pll);
    v.ev.push_back(j.row(BLK_LMK, rb_addr));
    add_init_evidence(j.in, v, c);
    // The bring-up's check is the LMK04828's, both PLLs at once.
    bool both = j.chips.lmk_readback.ld[0] && j.chips.lmk_readback.ld[1];
    std::string then;
    if (c != nullptr && c->result != "missing" && ((c->ok && !ld) || (!c->ok && both)))
        then = against_bringup(c, ld, "locked", "not locked");
    std::string reason = programmed + "; " + reported + then;
    bool vcxo_off = j.have(BLK_GPIO) && !gpio_core::VCXO_EN.set(j.val(BLK_GPIO, GPIO_VCXO_EN));
    if (vcxo_off) {
        set(v, STAGE_FAULT, KIND_PROGRAMMING, gpio_named(gpio_core::VCXO_EN) + " = 0: no VCXO on OSCin; " + reported);
        v.ev.insert(v.ev.begin(), j.row(BLK_GPIO, GPIO_VCXO_EN));
        v.check = {"the VCXO enable the bring-up sets (" + gpio_named(gpio_core::VCXO_EN) + " = 1)"};
        return;
    }
    if (!p.powered || !p.ok) {
        bool upstream = pll == 0 && j.failed(STAGE_REFERENCE);
        set(v, upstream ? STAGE_CONSEQUENCE : STAGE_FAULT, KIND_PROGRAMMING, reason);
        if (!upstream)
            programming_evidence(j, v, BLK_LMK, &p.why);
        return;
    }
    if (ld) {
        set(v, STAGE_OK, KIND_NONE, reason);
        return;
    }
    if (pll == 0 && j.failed(STAGE_REFERENCE)) {
        set(v, STAGE_CONSEQUENCE, KIND_NONE, reason);
        return;
    }
    set(v, STAGE_FAULT, KIND_HARDWARE, reason);
    if (j.have(BLK_GPIO))
        v.ev.push_back(j.row(BLK_GPIO, GPIO_LMK_LD));
    if (pll == 0)
        v.check = {"the VCXO's tuning (PLL1's charge pump output CPout1 to the VCXO's control voltage)",
                   "PLL1's loop filter", "the 10 MHz reference's frequency (PLL1 compares it with the VCXO)"};
    else
        v.check = {"the VCXO enable (GPIO VCXO_EN) and the VCXO's supply",
                   "OSCin: the VCXO's 100 MHz at the LMK04828", "PLL2's loop filter (CPout2, LF2)"};
}

// ---- the LMK04828 outputs -----

struct used_output {
    int         group;
    bool        sd;          // SDCLKout 2k+1 (else DCLKout 2k)
    bool        external;    // used in this mode
    bool        on_board;
    const char *use;
};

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
    const reg_field &f = sdclk_only ? lmk04828::SDCLK_PD : lmk04828::GROUP_PD;
    return lmk04828::in_group(f, static_cast<uint32_t>(k)).addr;
}

void judge_lmk_outputs(judge &j)
{
    stage_verdict &v = j.st(STAGE_LMK_OUTPUTS);
    v.device = "LMK04828";
    if (!j.have(BLK_LMK)) {
        v.reason = "judged by the LMK04828's output registers (dd l): not in the input";
        return;
    }
    const clock_plan &p = j.ex.plan;
    for (const used_output &o : USED_OUTPUTS) {
        if (!(j.ext ? o.external : o.on_board))
            continue;
        double hz = o.sd ? p.sdclk_hz[o.group] : p.dclk_hz[o.group];
        bool pd = o.sd ? j.chips.lmk_fields.group[o.group].sdclk_pd || j.chips.lmk_fields.group[o.group].group_pd
                       : j.chips.lmk_fields.group[o.group].group_pd;
        if (hz > 0 && !pd)
            continue;
        std::string name = (o.sd ? "SDCLKout" : "DCLKout") + std::to_string(o.sd ? 2 * o.group + 1 : 2 * o.group);
        if (pd) {
            // the datasheet's name of the field in this group
            bool        sd_only = o.sd && !j.chips.lmk_fields.group[o.group].group_pd;
            std::string field   = sd_only ? "SDCLKout" + std::to_string(2 * o.group + 1) + "_PD"
                                          : "CLKout" + std::to_string(2 * o.group) + "_" +
                                              std::to_string(2 * o.group + 1) + "_PD";
            evidence e = j.row(BLK_LMK, group_pd_addr(o.group, sd_only));
            std::string addr = e.line ? e.text.substr(0, e.text.find_first_of(" \t")) : "";
            set(v, STAGE_FAULT, KIND_PROGRAMMING,
                name + " (" + o.use + ") powered down" + (e.line ? " (" + addr + " " + field + " 1)" : ""));
            if (e.line)
                v.ev.push_back(e);
            programming_evidence(j, v, BLK_LMK, nullptr);
            return;
        }
        bool upstream = j.failed(j.ext ? STAGE_REFERENCE : STAGE_PLL2);
        if (upstream) {
            set(v, STAGE_CONSEQUENCE, KIND_NONE, name + " (" + o.use + ") has no clock to pass on");
            return;
        }
        set(v, STAGE_FAULT, KIND_PROGRAMMING, name + " (" + o.use + ") is off in the registers");
        programming_evidence(j, v, BLK_LMK, nullptr);
        return;
    }
    if (!j.ext && p.oscout_hz <= 0) {
        set(v, STAGE_FAULT, KIND_PROGRAMMING, "OSCout (the HMC835s' reference) is off (" +
                                                  at(lmk04828::OSCOUT_FMT) + " " + label(lmk04828::OSCOUT_FMT) + ")");
        v.ev.push_back(j.row(BLK_LMK, lmk04828::OSCOUT_FMT.addr));
        return;
    }
    if (j.failed(j.ext ? STAGE_REFERENCE : STAGE_PLL2)) {
        set(v, STAGE_CONSEQUENCE, KIND_NONE,
            j.ext ? "programmed; no external clock to distribute" : "programmed; no VCO clock while PLL2 is not locked");
        return;
    }
    std::string s = "programmed: DCLKout0 " + mhz_text(p.dclk_hz[0]) + ", SYSREF " + mhz_text(p.sysref_hz);
    s += j.ext ? ", DCLKout4 and DCLKout6 " + mhz_text(p.dclk_hz[2]) : ", OSCout " + mhz_text(p.oscout_hz);
    if (j.st(j.ext ? STAGE_REFERENCE : STAGE_PLL2).state == STAGE_UNKNOWN) {
        v.reason = s + "; their source is not in the input";
        return;
    }
    set(v, STAGE_OK, KIND_NONE, s);
}

// ---- the HMC835 pair -----

void judge_hmc835(judge &j)
{
    stage_verdict &v = j.st(STAGE_HMC835);
    v.device = "HMC835";
    if (j.ext) {
        set(v, STAGE_UNUSED, KIND_NONE, "off by design with the external sampling clock");
        return;
    }
    const init_check *c = init_check_of(j.in, "HMC835");
    bool ce_known = j.have(BLK_GPIO);
    if (ce_known && !gpio_core::HMC_CE.set(j.val(BLK_GPIO, GPIO_HMC_CE))) {
        set(v, STAGE_FAULT, KIND_PROGRAMMING, gpio_named(gpio_core::HMC_CE) + " = 0: both synthesizers disabled");
        v.ev.push_back(j.row(BLK_GPIO, GPIO_HMC_CE));
        v.check = {"the chip enable the bring-up sets (" + gpio_named(gpio_core::HMC_CE) + " = 1)"};
        return;
    }
    if (!j.have(BLK_HMC)) {
        if (c != nullptr && c->result != "missing") {
            bool now = ce_known ? gpio_core::HMC_LD.set(j.val(BLK_GPIO, GPIO_HMC_LD)) : c->ok;
            std::string reason = std::string(c->ok ? "locked" : "not locked") + " at bring-up";
            if (ce_known) {
                reason = std::string("reports ") + (now ? "locked" : "not locked") + " (" + gpio_named(gpio_core::HMC_LD) + " = " +
                         (now ? "1" : "0") + ")" + against_bringup(c, now, "locked", "not locked");
                v.ev.push_back(j.row(BLK_GPIO, GPIO_HMC_LD));
            }
            add_init_evidence(j.in, v, c);
            if (now)
                set(v, STAGE_OK, KIND_NONE, reason);
            else if (j.failed(STAGE_LMK_OUTPUTS))
                set(v, STAGE_CONSEQUENCE, KIND_NONE, reason);
            else {
                set(v, STAGE_FAULT, KIND_HARDWARE, reason);
                v.check = {"OSCout: the HMC835s' 100 MHz reference", "the HMC835s' supplies and loop filters"};
            }
        } else {
            v.reason = "judged by HMC835 " + hmc_at(hmc835::LOCK_DETECT) + " (dd h) and GPIO " +
                       at(gpio_core::HMC_LD) + " (d g): not in the input";
        }
        return;
    }
    if (no_answer(j.in.snap.blk[BLK_HMC], HMC_ONES)) {
        mark_no_answer(j, STAGE_HMC835, BLK_HMC, HMC_ONES);
        return;
    }
    const pll_plan &p = j.ex.plan.hmc[0];
    bool locked = j.chips.hmc_locked;
    std::string programmed = "VCO " + mhz_text(p.vco_hz) + ", RF out " + mhz_text(j.ex.plan.hmc_out_hz[0]) +
                             ": programmed " + (p.powered && p.ok ? "to lock" : std::string("not to lock: ") + p.why.text);
    std::string reason = programmed + "; " + hmc_lock_report(j.val(BLK_HMC, hmc835::LOCK_DETECT.addr), locked) +
                         against_bringup(c, locked, "locked", "not locked");
    v.ev.push_back(j.row(BLK_HMC, hmc835::LOCK_DETECT.addr));
    if (ce_known)
        v.ev.push_back(j.row(BLK_GPIO, GPIO_HMC_LD));
    add_init_evidence(j.in, v, c);
    if (!p.powered || !p.ok || j.ex.plan.hmc_out_hz[0] <= 0) {
        bool upstream = j.failed(STAGE_LMK_OUTPUTS);
        set(v, upstream ? STAGE_CONSEQUENCE : STAGE_FAULT, KIND_PROGRAMMING,
            p.ok && j.ex.plan.hmc_out_hz[0] <= 0 ? "RF out muted (reg " + hmc_at(hmc835::OUT_DIV) + " divider 0)" : reason);
        if (!upstream)
            programming_evidence(j, v, BLK_HMC, &p.why);
        return;
    }
    if (locked)
        set(v, STAGE_OK, KIND_NONE, reason);
    else if (j.failed(STAGE_LMK_OUTPUTS))
        set(v, STAGE_CONSEQUENCE, KIND_NONE, reason);
    else {
        set(v, STAGE_FAULT, KIND_HARDWARE, reason);
        v.check = {"OSCout: the HMC835s' 100 MHz reference from the LMK04828", "the HMC835s' supplies",
                   "their loop filters", "the chip enable line HMC835_CE"};
    }
}

// ---- the ADCs -----

void judge_adc(judge &j, int i)
{
    stage_id s = i == 0 ? STAGE_ADC0 : STAGE_ADC1;
    dump_block b = i == 0 ? BLK_ADC0 : BLK_ADC1;
    stage_verdict &v = j.st(s);
    v.device = DUMP_BLOCKS[b].name;
    stage_id clock_stage = j.ext ? STAGE_LMK_OUTPUTS : STAGE_HMC835;
    if (!j.have(b)) {
        v.reason = std::string("judged by AD9234 ") + std::to_string(i) + " (dd a" + std::to_string(i) +
                   "): not in the input";
        return;
    }
    if (no_answer(j.in.snap.blk[b], ADC_ONES)) {
        mark_no_answer(j, s, b, ADC_ONES);
        return;
    }
    const link_plan &l = j.ex.plan.link[i];
    const ad9234_fields &f = j.chips.adc_fields[i];
    std::map<uint32_t, uint32_t> written = bringup_values(b, j.ext);
    auto programming = [&](const std::string &why, std::initializer_list<uint32_t> regs) {
        set(v, STAGE_FAULT, KIND_PROGRAMMING, why);
        for (uint32_t a : regs)
            v.ev.push_back(j.row(b, a));
        programming_evidence(j, v, b, nullptr);
    };
    if (f.chan_mode[0] != 0 || f.chan_mode[1] != 0) {
        programming(std::string(f.chan_mode[0] >= 2 || f.chan_mode[1] >= 2 ? "powered down" : "in standby") +
                        " (" + at(ad9234::CHAN_MODE) + " = " + hex(j.val(b, ad9234::CHAN_MODE.addr)) + ")",
                    {ad9234::CHAN_MODE.addr});
        return;
    }
    if (j.have(BLK_GPIO) && f.pdwn_pin_enabled && gpio_core::ADC_PDWN[i].set(j.val(BLK_GPIO, GPIO_ADC_PDWN))) {
        set(v, STAGE_FAULT, KIND_PROGRAMMING,
            "powered down by " + gpio_named(gpio_core::ADC_PDWN[i]) + " = 1");
        v.ev.push_back(j.row(BLK_GPIO, GPIO_ADC_PDWN));
        return;
    }
    const reg_field &test_mode = ad9234::TEST_MODE;
    if (test_mode.of(j.val(b, test_mode.addr)) != 0) {
        programming("test mode " + hex(test_mode.of(j.val(b, test_mode.addr))) + " on (" + at(test_mode) + " = " +
                        hex(j.val(b, test_mode.addr)) + "): the samples are a test pattern",
                    {test_mode.addr});
        return;
    }
    const reg_field &format = ad9234::OUTPUT_FORMAT;
    if (format.of(j.val(b, format.addr)) != format.of(written[format.addr])) {
        programming("output format " + std::string(format.of(j.val(b, format.addr)) == 0 ? "offset binary" : "not two's complement") +
                        " (" + at(format) + " = " + hex(j.val(b, format.addr)) + "), the FPGA takes two's complement",
                    {format.addr});
        return;
    }
    if (l.fs_too_high) {
        char buf[128];
        std::snprintf(buf, sizeof buf, "sample rate %g MSPS above the %g MSPS of its grade", l.fs_hz / 1e6,
                      l.fs_max_hz / 1e6);
        programming(buf, {});
        return;
    }
    if (!l.ok && starts(l.why.text, "ADC ")) {
        bool no_clock = l.fs_hz <= 0;
        if (no_clock && j.failed(clock_stage)) {
            set(v, STAGE_CONSEQUENCE, KIND_NONE, std::string("no sample clock: ") + l.why.text);
            return;
        }
        if (!no_clock) {
            programming(l.why.text, {});
            return;
        }
    }
    bool clock = ad9234::CLOCK_DETECTED.set(j.val(b, ad9234::CLOCK_DETECTED.addr));
    v.ev.push_back(j.row(b, ad9234::CLOCK_DETECTED.addr));
    char buf[200];
    std::snprintf(buf, sizeof buf, "normal, %s from %s, L %d M %d F %d K %d, test mode off; reports %s (%s = %s)",
                  l.fs_hz > 0 ? (std::to_string(static_cast<int>(l.fs_hz / 1e6)) + " MSPS").c_str() : "no clock",
                  j.ex.plan.adc_clk_from_hmc[i] ? (i ? "HMC835 1" : "HMC835 0") : (i ? "DCLKout6" : "DCLKout4"),
                  l.L, l.M, l.F, l.K, clock ? "its clock detected" : "no clock detected",
                  at(ad9234::CLOCK_DETECTED).c_str(), hex(j.val(b, ad9234::CLOCK_DETECTED.addr)).c_str());
    if (clock)
        set(v, STAGE_OK, KIND_NONE, buf);
    else if (j.failed(clock_stage))
        set(v, STAGE_CONSEQUENCE, KIND_NONE, buf);
    else if (j.ext && j.st(STAGE_REFERENCE).state == STAGE_FAULT)
        set(v, STAGE_CONSEQUENCE, KIND_NONE, buf);
    else {
        set(v, STAGE_FAULT, KIND_HARDWARE, buf);
        v.check = {std::string("the ADC's clock input from ") + (j.ext ? (i ? "DCLKout6" : "DCLKout4")
                                                                       : (i ? "HMC835 1" : "HMC835 0")),
                   "the ADC's supplies"};
    }
}

// ---- the links -----

void judge_link(judge &j, int i)
{
    stage_id s = i == 0 ? STAGE_LINK0 : STAGE_LINK1;
    dump_block b = i == 0 ? BLK_JESD0 : BLK_JESD1;
    stage_verdict &v = j.st(s);
    v.device = DUMP_BLOCKS[b].name;
    stage_id adc = i == 0 ? STAGE_ADC0 : STAGE_ADC1;
    bool upstream = j.failed(adc) || j.failed(STAGE_LMK_OUTPUTS) || j.failed(STAGE_PLL2) ||
                    (j.ext && j.failed(STAGE_REFERENCE));
    const init_check *c = init_check_of(j.in, i == 0 ? "JESD204 core 0" : "JESD204 core 1");
    std::vector<std::string> hw_check = {
        "the lanes: the ADC's SERDOUT0-3 to the FPGA's transceivers",
        "the receiver's core clock (DCLKout0 at the FPGA)",
        "SYSREF routing (SDCLKout" + std::to_string(i ? 7 : 5) + " to the ADC, SDCLKout" +
            std::to_string(i ? 13 : 11) + " to the core)",
        "SYNC from the core to the ADC"};
    if (!j.have(b)) {
        if (c == nullptr || c->result == "missing") {
            v.reason = std::string("judged by Xilinx JESD204 Core ") + std::to_string(i) + " (d j" +
                       std::to_string(i) + ", d all): not in the input";
            return;
        }
        add_init_evidence(j.in, v, c);
        if (c->ok)
            set(v, STAGE_OK, KIND_NONE, "linked at bring-up");
        else if (upstream)
            set(v, STAGE_CONSEQUENCE, KIND_NONE, "not linked at bring-up");
        else {
            set(v, STAGE_FAULT, KIND_HARDWARE, "not linked at bring-up");
            v.check = hw_check;
        }
        return;
    }
    const receiver_state &r = j.ex.rx[i];
    const link_plan &l = j.ex.plan.link[i];
    v.ev.push_back(j.row(b, jesd204::IN_SYNC.addr));
    if (r.in_reset)
        v.ev.push_back(j.row(b, jesd204::RESET_BUSY.addr));
    add_init_evidence(j.in, v, c);
    uint32_t lane_errors = r.lane_errors[0] + r.lane_errors[1] + r.lane_errors[2] + r.lane_errors[3];
    char rep[200];
    std::snprintf(rep, sizeof rep, "reports %s, %s, SYSREF %scaptured, link errors 0x%X, lane errors %u",
                  r.in_reset ? "in reset" : "out of reset", r.in_sync ? "in sync" : "not in sync",
                  r.sysref_captured ? "" : "not ", r.link_errors, lane_errors);
    std::string programmed;
    if (l.ok)
        programmed = "lane rate " + std::to_string(static_cast<int>(l.lane_bps / 1e9)) + " Gbps, core clock " +
                     mhz_text(l.core_clk_hz) + ": programmed to come up";
    else
        programmed = std::string("programmed not to come up: ") + l.why.text;
    std::string reason = programmed + "; " + rep + against_bringup(c, r.in_sync, "linked", "not linked");
    if (j.have(BLK_GPIO) && (gpio_core::JESD_RESET[i].set(j.val(BLK_GPIO, GPIO_JESD_RESET)) ||
                             gpio_core::XCVR_RESET.set(j.val(BLK_GPIO, GPIO_JESD_RESET)))) {
        set(v, STAGE_FAULT, KIND_PROGRAMMING,
            "held in reset by " + gpio_reg_named(GPIO_JESD_RESET) + " = " + hex(j.val(BLK_GPIO, GPIO_JESD_RESET)) +
                "; " + rep);
        v.ev.insert(v.ev.begin(), j.row(BLK_GPIO, GPIO_JESD_RESET));
        return;
    }
    if (!l.ok && !starts(l.why.text, "ADC ") && !upstream) {
        set(v, STAGE_FAULT, KIND_PROGRAMMING, reason);
        programming_evidence(j, v, b, &l.why);
        return;
    }
    if (r.in_sync && !r.in_reset && r.link_errors == 0 && lane_errors == 0 && (l.ok || !upstream)) {
        set(v, l.ok ? STAGE_OK : STAGE_FAULT, KIND_PROGRAMMING, reason);
        return;
    }
    if (upstream) {
        set(v, STAGE_CONSEQUENCE, KIND_NONE, reason);
        return;
    }
    set(v, STAGE_FAULT, KIND_HARDWARE, reason);
    if (lane_errors)
        for (uint32_t n = 0; n < 4; ++n)
            v.ev.push_back(j.row(b, jesd204::lane_reg(static_cast<uint32_t>(n), jesd204::LANE_LINK_ERRORS)));
    v.check = hw_check;
}

// ---- the samples -----

void judge_samples(judge &j)
{
    stage_verdict &v = j.st(STAGE_SAMPLES);
    v.device = "ZT GPIO Core";
    bool upstream = j.failed(STAGE_LINK0) || j.failed(STAGE_LINK1);
    // A programming fault the ADCs' dumps show (a test mode, the output
    // format) explains what the capture shows.
    bool adc_programming = false;
    for (stage_id a : {STAGE_ADC0, STAGE_ADC1})
        adc_programming = adc_programming || (j.st(a).state == STAGE_FAULT && j.st(a).kind == KIND_PROGRAMMING);
    if (!j.in.fifo_not_full.empty()) {
        const fifo_report &f = j.in.fifo_not_full.back();
        v.ev.push_back(f.where);
        std::string which;
        if (!fifo::ST_FULL.set(gpio_core::FIFO_STATUS[0].of(f.status)))
            which = "FIFO 0";
        if (!fifo::ST_FULL.set(gpio_core::FIFO_STATUS[1].of(f.status)))
            which += which.empty() ? "FIFO 1" : " and FIFO 1";
        std::string reason = which + " not full after the capture's wait (FIFO status " + hex(f.status, 8) + ")";
        if (upstream)
            set(v, STAGE_CONSEQUENCE, KIND_NONE, reason);
        else {
            set(v, STAGE_FAULT, KIND_HARDWARE, reason + ": the FIFO never fills");
            v.check = {"the FIFO's write enable (" + gpio_named(gpio_core::FIFO_WR_EN) + ") and its clock",
                       "the receivers' sample data into the FIFOs"};
        }
        return;
    }
    if (!j.in.have_capture) {
        if (!j.in.fifo_read.empty()) {
            v.ev.push_back(j.in.fifo_read.back());
            set(v, upstream ? STAGE_CONSEQUENCE : STAGE_OK, KIND_NONE, "both FIFOs full at the capture");
        } else {
            v.reason = "judged by a capture (c FILE, or c's output): not in the input";
        }
        return;
    }
    v.ev.push_back(j.in.capture_header);
    std::vector<capture_finding> found = capture_findings(j.in.capture);
    if (found.empty()) {
        set(v, upstream ? STAGE_CONSEQUENCE : STAGE_OK, KIND_NONE,
            "both FIFOs full; a tone on every channel, no clipping, no test pattern");
        return;
    }
    std::string reason;
    for (const capture_finding &f : found)
        reason += (reason.empty() ? "" : "; ") + std::string(CAPTURE_CHANNEL_NAMES[f.channel]) + ": " + f.what +
                  " (" + f.detail + ")";
    if (upstream || (adc_programming && found[0].kind == KIND_PROGRAMMING)) {
        set(v, STAGE_CONSEQUENCE, KIND_NONE, reason);
        return;
    }
    set(v, STAGE_FAULT, found[0].kind, reason);
    if (found[0].what == "test pattern")
        v.check = {"the ADCs' test mode (" + at(ad9234::TEST_MODE) + " of dd a0, dd a1): bring-up leaves it off"};
    else if (found[0].what == "offset-binary")
        v.check = {"the ADCs' output format (" + at(ad9234::OUTPUT_FORMAT) + " of dd a0, dd a1) and the FPGA's (GPIO " +
                   at(gpio_core::DATA_FORMAT) + " bit " + std::to_string(gpio_core::DATA_FORMAT.lsb) + ")"};
    else if (found[0].what == "clipping")
        v.check = {"the analog input's level: keep it below full scale"};
    else
        v.check = {"the analog inputs: a signal at each channel's connector"};
}

}  // namespace

bool diagnose_mode(const diagnose_input &in, bool &external)
{
    if (in.have_init) {
        external = in.init.external;
        return true;
    }
    if (in.snap.blk[BLK_LMK].present) {
        external = chips_from_registers(in.snap).lmk_fields.vco_mux == 2;
        return true;
    }
    return false;
}

diagnosis diagnose(const diagnose_input &in, bool external)
{
    diagnosis d{};
    d.external = external;
    judge j{in, external, explain_dump(in.snap, external, bench_inputs{}), chips_from_registers(in.snap), d};
    bool lmk_reset = j.have(BLK_GPIO) && gpio_core::LMK_RST.set(j.val(BLK_GPIO, GPIO_LMK_RST));
    if (lmk_reset || (j.have(BLK_LMK) && no_answer(in.snap.blk[BLK_LMK], LMK_ONES))) {
        if (lmk_reset) {
            // Held in reset, the chip neither runs nor answers.
            stage_verdict &v = d.stage[STAGE_REFERENCE];
            v.device = "LMK04828";
            set(v, STAGE_FAULT, KIND_PROGRAMMING,
                "held in reset by " + gpio_named(gpio_core::LMK_RST) + " = 1: no PLL, no output");
            v.ev.push_back(j.row(BLK_GPIO, GPIO_LMK_RST));
            v.check = {"the reset line the bring-up releases (" + gpio_named(gpio_core::LMK_RST) + " = 0)"};
        } else {
            mark_no_answer(j, STAGE_REFERENCE, BLK_LMK, LMK_ONES);
        }
        for (stage_id s : {STAGE_PLL1, STAGE_PLL2, STAGE_LMK_OUTPUTS}) {
            d.stage[s].device = "LMK04828";
            bool unused = external && s != STAGE_LMK_OUTPUTS;
            set(d.stage[s], unused ? STAGE_UNUSED : STAGE_CONSEQUENCE, KIND_NONE,
                unused     ? "off by design with the external sampling clock"
                : lmk_reset ? "the LMK04828 is held in reset"
                            : "the LMK04828 does not answer");
        }
    } else {
        judge_reference(j);
        judge_lmk_pll(j, 0);
        judge_lmk_pll(j, 1);
        judge_lmk_outputs(j);
    }
    judge_hmc835(j);
    judge_adc(j, 0);
    judge_adc(j, 1);
    judge_link(j, 0);
    judge_link(j, 1);
    judge_samples(j);
    d.first_fault = -1;
    d.healthy = true;
    for (int s = 0; s < STAGE_COUNT; ++s) {
        if (d.stage[s].state == STAGE_FAULT && d.first_fault < 0)
            d.first_fault = s;
        if (d.stage[s].state == STAGE_FAULT || d.stage[s].state == STAGE_CONSEQUENCE)
            d.healthy = false;
    }
    return d;
}

std::string diagnosis_text(const diagnosis &d)
{
    std::string s;
    for (int i = 0; i < STAGE_COUNT; ++i) {
        const stage_verdict &v = d.stage[i];
        s += std::string(STAGE_NAMES[i]) + " " + STATE_NAMES[v.state];
        if (v.state == STAGE_FAULT)
            s += std::string(" ") + KIND_NAMES[v.kind];
        s += ": " + v.reason + "\n";
    }
    if (d.first_fault < 0) {
        s += d.healthy ? "\nhealthy: no stage fails\n" : "\nnot healthy: a stage fails with an earlier one\n";
        return s;
    }
    const stage_verdict &f = d.stage[d.first_fault];
    s += std::string("\nfirst fault: ") + STAGE_NAMES[d.first_fault] + " (" + f.device + "), " + KIND_NAMES[f.kind] +
         "\nevidence:\n";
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
        j["first_fault"] = nullptr;
    } else {
        const stage_verdict &f = d.stage[d.first_fault];
        json ev = json::array();
        for (const evidence &e : f.ev)
            ev.push_back({{"file", e.file}, {"line", e.line}, {"text", e.text}});
        j["first_fault"] = {{"stage", STAGE_NAMES[d.first_fault]}, {"kind", KIND_NAMES[f.kind]},
                            {"device", f.device}, {"reason", f.reason}, {"evidence", ev}, {"check", f.check}};
    }
    j["stages"] = json::array();
    for (int i = 0; i < STAGE_COUNT; ++i) {
        const stage_verdict &v = d.stage[i];
        j["stages"].push_back({{"stage", STAGE_NAMES[i]},
                               {"state", STATE_NAMES[v.state]},
                               {"kind", v.state == STAGE_FAULT ? json(KIND_NAMES[v.kind]) : json(nullptr)},
                               {"device", v.device},
                               {"reason", v.reason}});
    }
    return j;
}
