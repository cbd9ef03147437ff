// Clocks, locks and links over time: settle timers, the SYNC alignment of
// the LMK04828 dividers, SYSREF capture and each JESD204 link coming up.

#include "clock_tree.h"

#include <cstring>

#include "card.h"

namespace {

constexpr uint32_t LMK_RB_PLL1 = 0x182;  // [2] LD_LOST [1] LD [0] CLR_LD_LOST
constexpr uint32_t LMK_RB_PLL2 = 0x183;
constexpr uint8_t  RB_LD_LOST  = 0x04;
constexpr uint8_t  RB_LD       = 0x02;
constexpr uint8_t  RB_CLR      = 0x01;
constexpr uint32_t LMK_SYNC_DIS = 0x144;  // [7] SYNC_DISSYSREF [k] SYNC_DIS(2k)

constexpr uint32_t GPIO_JESD204_RESET = 0x070;  // [c] core c, [2] the shared transceivers (?)

constexpr uint32_t RX_RESET = 0x004;  // [0] reads 1 while the core is in reset
constexpr uint32_t RX_SYNC_STATUS = 0x038;
constexpr uint32_t RX_LINK_ERRORS = 0x01C;
constexpr uint32_t RX_LANES_BASE  = 0x800;

// Bits of the scenario mask pll_never_lock. They can be combined: 5 stops PLL1 and both HMC835s,
// while PLL2 may still lock.
constexpr uint32_t NEVER_PLL1 = 1, NEVER_PLL2 = 2, NEVER_HMC = 4;

// Mixes b into a so that both the values and their order shape the result. The sums serve only as
// input signatures compared for equality in update_lock.
uint64_t fold(uint64_t a, uint64_t b) { return (a ^ (b + 0x9E3779B97F4A7C15ULL + (a << 6) + (a >> 2))); }

// Takes the exact bit pattern, so any change of a frequency, however small, counts as a new input;
// memcpy does this without breaking the aliasing rules.
uint64_t dbits(double d)
{
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

// Returns true when the lock was lost with the configuration unchanged
// (its input went away): what LD_LOST records.
bool update_lock(lock_timer &t, uint64_t cfg_sig, uint64_t in_sig, bool ok, uint64_t settle_ns,
                 uint64_t now)
{
    // Has to be compared before the block below stores the new signature, because the return value
    // still needs to know whether the configuration moved.
    bool cfg_changed = cfg_sig != t.cfg_sig;
    // Either kind of change restarts the settle time. With settle_ns 1000 and a change seen at
    // 5000, since_ns becomes 5000, the lock drops at once and comes back at the first look at or
    // after 6000, provided ok holds.
    if (cfg_changed || in_sig != t.in_sig) {
        t.cfg_sig  = cfg_sig;
        t.in_sig   = in_sig;
        t.since_ns = now;
    }
    bool was = t.locked != 0;
    // The subtraction is unsigned, so now must not run backwards between calls. When ok is false
    // the lock drops without any delay.
    t.locked = ok && now - t.since_ns >= settle_ns;
    return was && !t.locked && !cfg_changed;
}

// Two independent sources hold a core in reset: the GPIO register and the core's own reset
// register. For core 1 the GPIO mask is 2 | 4 = 6, so GPIO value 4 holds both cores and value 1
// holds only core 0. Register arrays are indexed by word, hence the byte offsets divided by 4.
bool core_in_reset(const card_state &card, int core)
{
    uint32_t gpio_rst = card.gpio.reg[GPIO_JESD204_RESET / 4];
    return (gpio_rst & ((1u << core) | 4u)) != 0 || (card.jesd[core].reg[RX_RESET / 4] & 1) != 0;
}

// Dividers that must have been aligned by a SYNC for link i: its core clock,
// the SYSREF divider, and the ADC clock when it comes divided from the LMK04828.
bool dividers_aligned(const card_state &card, const clock_plan &p, int i)
{
    const clock_tree_state &s = card.clocks;
    // ADC i is clocked from group 2 + i, whose mode register is 0x113 for ADC 0 and 0x11B for ADC
    // 1. Mode 2 there, or a clock from the HMC835, takes the group's divider out of the path, so
    // its alignment does not matter.
    bool adc_ok = p.adc_clk_from_hmc[i] || (card.lmk.reg[0x103 + 8 * (2 + i)] & 3) == 2 ||
                  s.group_aligned[2 + i];
    return s.group_aligned[0] && s.sysref_aligned && adc_ok;
}

// Moves each link through reset, waiting, ready and up. It relies on the PLL timers and alignment
// flags already being current, so evaluate calls it last and a SYNC pulse calls it again after
// setting the flags.
void update_links(card_state &card, const clock_plan &p, uint64_t now)
{
    clock_tree_state &s = card.clocks;
    for (int i = 0; i < 2; ++i) {
        link_state &l = s.link[i];
        bool rst = core_in_reset(card, i);
        // A reset forgets both the captured SYSREF and the SYNC count, so a scenario that asks for
        // re-runs starts counting again from zero.
        if (rst) {
            l.sysref_latched     = 0;
            l.syncs_out_of_reset = 0;
        }
        l.in_reset = rst;
        // PLL2 matters only when the distribution is fed by its VCO, and an HMC835 only when it
        // clocks this ADC.
        bool clocks = !p.dist_from_vco || s.pll2.locked;
        clocks = clocks && (!p.adc_clk_from_hmc[i] || s.hmc[i].locked);
        const link_plan &lp = p.link[i];
        bool aligned = dividers_aligned(card, p, i);
        // The capture is sticky: once set, SYSREF may stop and the link stays aligned. It is
        // cleared by a core reset, by lost divider alignment below, or by a SYNC that resets group
        // 0.
        if (!rst && lp.ok && lp.subclass1 && p.sysref_running && aligned && clocks)
            l.sysref_latched = 1;
        if (!aligned)
            l.sysref_latched = 0;
        const clock_scenario &sc = card.bench.clocks;
        // Waiting means that everything except the clocks is in place. The last subclass 1
        // alternative, SYSREF running with aligned dividers, lets waiting begin before the clocks
        // settle, when sysref_latched cannot be set yet.
        bool waiting = !rst && lp.ok && (!lp.subclass1 || l.sysref_latched || (p.sysref_running && aligned)) &&
                       !sc.link_never[i] && l.syncs_out_of_reset >= sc.link_reruns[i];
        // Stamped only on the rising edge, so repeated looks do not push the start of training
        // later.
        if (waiting && !l.waiting)
            l.waiting_ns = now;
        l.waiting = waiting;
        bool ready = waiting && clocks && (!lp.subclass1 || l.sysref_latched);
        if (ready && !l.ready) {
            // Only register writes change the other conditions, and each write
            // looks here; the clocks may have settled between two looks, and
            // the link started training then, not at this look.
            uint64_t at = l.waiting_ns;
            if (p.dist_from_vco && s.pll2.since_ns + LMK_PLL_SETTLE_NS > at)
                at = s.pll2.since_ns + LMK_PLL_SETTLE_NS;
            if (p.adc_clk_from_hmc[i] && s.hmc[i].since_ns + HMC835_SETTLE_NS > at)
                at = s.hmc[i].since_ns + HMC835_SETTLE_NS;
            // Capping at now keeps the unsigned now - ready_ns below from wrapping to a huge
            // value, which would bring the link up at once.
            l.ready_ns = at < now ? at : now;
        }
        l.ready = ready;
        l.up    = ready && now - l.ready_ns >= LINK_UP_NS;
    }
}

// A core leaving reset takes its configuration registers; the plan of
// its link is made with what it took.
void take_rx_configs(card_state &card)
{
    // link[i].in_reset still holds the result of the previous look, because update_links refreshes
    // it only at the end of evaluate. Comparing it with the present reset state finds the moment
    // of release; running this after update_links would miss it.
    for (int i = 0; i < 2; ++i)
        if (card.clocks.link[i].in_reset && !core_in_reset(card, i))
            card.clocks.rx_run[i] = rx_config_now(card, i);
}

// Brings the whole model up to now and leaves the current plan in p. The order matters: receiver
// configurations feed the plan, the plan feeds the PLL locks, and the links need the locks and the
// alignment flags. Locks and links change only when this runs, so functions that answer a query
// call it, or update, before reading card.clocks.
void evaluate(card_state &card, uint64_t now, clock_plan &p)
{
    take_rx_configs(card);
    clock_plan_compute(card, p, false);
    clock_tree_state &s = card.clocks;
    const clock_scenario &sc = card.bench.clocks;

    // Leaving reset restarts both PLLs even when the power-on values equal
    // what was programmed.
    uint64_t in1 = fold(fold(dbits(p.pll1.ref_hz), dbits(p.oscin_hz)), p.lmk_in_reset);
    // PLL2 depends on OSCin but not on the PLL1 reference, so a change of reference restarts the
    // PLL1 timer and leaves the PLL2 timer alone.
    uint64_t in2 = fold(dbits(p.oscin_hz), p.lmk_in_reset);
    if (update_lock(s.pll1, lmk_pll1_signature(card), in1, p.pll1.ok && !(sc.pll_never_lock & NEVER_PLL1),
                    LMK_PLL_SETTLE_NS, now))
        card.lmk.reg[LMK_RB_PLL1] |= RB_LD_LOST;
    if (update_lock(s.pll2, lmk_pll2_signature(card), in2,
                    p.pll2.ok && !(sc.pll_never_lock & NEVER_PLL2), LMK_PLL_SETTLE_NS, now))
        card.lmk.reg[LMK_RB_PLL2] |= RB_LD_LOST;
    // The return value is dropped because the lost-lock flag is kept only in the two LMK04828
    // readback registers. The HMC835s take OSCout as their input, so a change there restarts both
    // timers.
    for (int i = 0; i < 2; ++i)
        update_lock(s.hmc[i], hmc835_signature(card, i), dbits(p.oscout_hz),
                    p.hmc[i].ok && !(sc.pll_never_lock & NEVER_HMC), HMC835_SETTLE_NS, now);
    // CLR_LD_LOST acts as a level: while it stays set, each evaluation wipes LD_LOST, including a
    // loss recorded just above. Software must write the bit back to 0 before a loss can stay
    // latched.
    for (int i = 0; i < 2; ++i)
        if (card.lmk.reg[LMK_RB_PLL1 + static_cast<uint32_t>(i)] & RB_CLR)
            card.lmk.reg[LMK_RB_PLL1 + static_cast<uint32_t>(i)] &= static_cast<uint8_t>(~RB_LD_LOST);

    // Alignment belongs to one exact divider configuration. Any difference seen here drops it, and
    // restoring the old values does not bring it back; only another SYNC does.
    for (int k = 0; k < CLK_GROUPS; ++k) {
        uint64_t sig = lmk_group_signature(card, k);
        if (sig != s.group_sig[k]) {
            s.group_sig[k]     = sig;
            s.group_aligned[k] = 0;
        }
    }
    uint64_t ssig = lmk_sysref_div_signature(card);
    if (ssig != s.sysref_sig) {
        s.sysref_sig     = ssig;
        s.sysref_aligned = 0;
    }
    update_links(card, p, now);
}

void update(card_state &card, uint64_t now)
{
    clock_plan p;
    evaluate(card, now, p);
}

}  // namespace

void clock_tree_power_on(card_state &card, uint64_t now_ns)
{
    card.clocks = clock_tree_state{};
    // Marking both links as in reset makes the update below treat a core whose reset is not
    // asserted as just released. rx_run is filled first so that a core still held in reset also
    // has a configuration.
    for (int i = 0; i < 2; ++i) {
        card.clocks.rx_run[i]          = rx_config_now(card, i);
        card.clocks.link[i].in_reset   = 1;
    }
    update(card, now_ns);
}

void clock_tree_update(card_state &card, uint64_t now_ns) { update(card, now_ns); }

// Updates first, since a lock can complete through elapsed time alone. LD is computed for each
// read, while LD_LOST and CLR_LD_LOST come from the stored register.
uint8_t lmk04828_readback(card_state &card, uint32_t reg, uint64_t now_ns)
{
    update(card, now_ns);
    const clock_tree_state &s = card.clocks;
    uint32_t one = card.bench.clocks.lmk_one_ld;
    switch (reg) {
    case LMK_RB_PLL1:
    case LMK_RB_PLL2: {
        bool pll1 = reg == LMK_RB_PLL1;
        if (pll1)
            ++card.clocks.reads_pll1_ld;
        else
            ++card.clocks.reads_pll2_ld;
        // lmk_one_ld 1 lets only PLL1 show its lock and 2 only PLL2. This masks the readback
        // alone: the LD pins and the links still use the real lock state.
        bool ld = pll1 ? s.pll1.locked && one != 2 : s.pll2.locked && one != 1;
        return static_cast<uint8_t>((card.lmk.reg[reg] & (RB_LD_LOST | RB_CLR)) | (ld ? RB_LD : 0));
    }
    case 0x184: {  // [4] RB_CLKin1_SEL [3] RB_CLKin0_SEL [1] CLKin1_LOS [0] CLKin0_LOS
        clock_plan p;
        clock_plan_compute(card, p, false);
        uint8_t v = 0;
        // One bit per selected input, starting at bit 3: CLKin1 gives 0x08 << 1 = 0x10. A
        // clkin_sel outside 0 to 2 sets no selection bit.
        if (p.clkin_sel >= 0 && p.clkin_sel <= 2)
            v |= static_cast<uint8_t>(0x08 << p.clkin_sel);
        // An input without a positive frequency is reported as lost, whether or not it is the
        // selected one.
        if (p.clkin_hz[0] <= 0)
            v |= 0x01;
        if (p.clkin_hz[1] <= 0)
            v |= 0x02;
        return v;
    }
    case 0x185:
        return 0x00;  // DAC value: tracking not modelled, mid-scale low byte 0 (?)
    case 0x188:
        return 0x00;  // not in holdover
    default:
        return 0x00;
    }
}

void lmk04828_readback_write(card_state &card, uint32_t reg, uint8_t value, uint64_t now_ns)
{
    if (reg == LMK_RB_PLL1 || reg == LMK_RB_PLL2) {
        uint8_t &r = card.lmk.reg[reg];
        // Only CLR_LD_LOST is taken from the written value; the LD_LOST already stored is kept.
        // From 0x04, writing 0x00 leaves 0x04, while writing 0x01 gives 0x05 here and 0x01 after
        // the clear below.
        r = static_cast<uint8_t>((r & RB_LD_LOST) | (value & RB_CLR));
        if (value & RB_CLR)
            r &= static_cast<uint8_t>(~RB_LD_LOST);
    }
    // Runs after the store so that evaluate sees the new clear bit. A write to any other register
    // reaches only this line, and its value is not stored here.
    update(card, now_ns);
}

uint32_t lmk04828_ld_pins(card_state &card, uint64_t now_ns)
{
    // PLL1_LD_MUX / PLL2_LD_MUX 1 or 2 put that PLL's lock detect on LD1 / LD2.
    update(card, now_ns);
    uint32_t pins = 0;
    // The mux field sits above the low three bits: 0x0B >> 3 = 1 selects PLL1 and 0x13 >> 3 = 2
    // selects PLL2. Other mux values leave the pin low in the result, where bit 0 is LD1 and bit 1
    // is LD2.
    uint32_t ld1 = card.lmk.reg[0x15F] >> 3, ld2 = card.lmk.reg[0x16E] >> 3;
    if ((ld1 == 1 && card.clocks.pll1.locked) || (ld1 == 2 && card.clocks.pll2.locked))
        pins |= 1;
    if ((ld2 == 1 && card.clocks.pll1.locked) || (ld2 == 2 && card.clocks.pll2.locked))
        pins |= 2;
    return pins;
}

void lmk04828_sync_pulse(card_state &card, uint64_t now_ns)
{
    clock_plan p;
    // Must come before the flags are set: it records the current divider signatures. Without it,
    // the next evaluation would see earlier register writes as new and drop the alignment this
    // pulse gives.
    evaluate(card, now_ns, p);
    clock_tree_state &s = card.clocks;
    ++s.sync_pulses;
    // Counted before the path check, so a pulse that cannot reach the dividers still counts toward
    // the re-runs a scenario asks for. Cores in reset do not count it.
    for (int i = 0; i < 2; ++i)
        if (!s.link[i].in_reset)
            ++s.link[i].syncs_out_of_reset;
    if (!p.sync_path_ok || p.dist_hz <= 0)
        return;
    // A set bit shields that divider from the pulse. With 0x81, group 0 and the SYSREF divider
    // keep their present state and the other groups become aligned.
    uint8_t dis = card.lmk.reg[LMK_SYNC_DIS];
    for (int k = 0; k < CLK_GROUPS; ++k) {
        if (dis & (1u << k))
            continue;
        s.group_aligned[k] = 1;
        // A divider reset glitches its clock: links clocked by it retrain and
        // need a new SYSREF.
        if (k == 0) {
            for (link_state &l : s.link) {
                l.sysref_latched = 0;
                // Clearing waiting and ready as well makes update_links stamp new times, so the
                // full LINK_UP_NS runs again from this pulse.
                l.ready = l.up = l.waiting = 0;
            }
        }
    }
    if ((dis & 0x80) == 0)
        s.sysref_aligned = 1;
    // Applies the new flags at once: a link with its clocks locked and SYSREF running can capture
    // it again within this same call.
    update_links(card, p, now_ns);
}

// True only when both synthesizers are locked; an unused or unpowered one that is not locked makes
// the result false.
bool hmc835_locked(card_state &card, uint64_t now_ns)
{
    update(card, now_ns);
    return card.clocks.hmc[0].locked && card.clocks.hmc[1].locked;
}

// A clock from the HMC835 is judged by its lock alone. A clock from the LMK04828 needs a planned
// frequency above zero and, when the distribution runs from the VCO, a locked PLL2.
bool ad9234_clock_detected(card_state &card, int adc, uint64_t now_ns)
{
    clock_plan p;
    evaluate(card, now_ns, p);
    if (p.adc_clk_from_hmc[adc])
        return card.clocks.hmc[adc].locked;
    return p.adc_clk_hz[adc] > 0 && (!p.dist_from_vco || card.clocks.pll2.locked);
}

double jesd204_core_clock_hz(card_state &card, int core, uint64_t now_ns)
{
    clock_plan p;
    evaluate(card, now_ns, p);
    // The plan gives a frequency even while PLL2 is settling, so the lock has to be checked
    // separately. A distribution fed from CLKin1 needs no lock.
    if (p.dist_from_vco && !card.clocks.pll2.locked)
        return 0.0;
    (void)core;
    // Both cores run from DCLKout0, so the core number makes no difference.
    return p.dclk_hz[0];
}

namespace {

// The ILA configuration the lanes of link i received (JESD204B ILAS octets).
uint32_t ila_word(card_state &card, int i, int lane, int k, const link_plan &l)
{
    // Identity and flag fields are read live from the ADC's registers, while L, F, K, M, N, Np and
    // S come from the link plan.
    auto adc = [&](uint32_t a) { return static_cast<uint32_t>(ad9234_reg(card, i, 0, a)); };
    uint32_t did = adc(0x580), bid = adc(0x581) & 0xF, lid = adc(0x583 + static_cast<uint32_t>(lane)) & 0x1F;
    uint32_t scr = adc(0x58B) >> 7, cs = adc(0x58F) >> 6, subclass = adc(0x590) >> 5;
    uint32_t hd = adc(0x592) >> 7, cf = adc(0x592) & 0x1F;
    // The link sends these parameters as value minus one, so L = 4 travels as 3 and K = 32 as 31.
    uint32_t L1 = static_cast<uint32_t>(l.L - 1), F1 = static_cast<uint32_t>(l.F - 1);
    uint32_t K1 = static_cast<uint32_t>(l.K - 1), M1 = static_cast<uint32_t>(l.M - 1);
    uint32_t N1 = static_cast<uint32_t>(l.N - 1), Np1 = static_cast<uint32_t>(l.Np - 1);
    uint32_t S1 = static_cast<uint32_t>(l.S - 1), jesdv = 1;
    // The checksum adds the separate field values, not the packed words returned below, and keeps
    // the low 8 bits. A change to any field in the words must therefore be made in this sum too.
    uint32_t fchk = (did + bid + lid + L1 + scr + F1 + K1 + M1 + cs + N1 + subclass + Np1 + jesdv + S1 +
                     hd + cf) & 0xFF;
    switch (k) {
    case 0: return jesdv << 8 | subclass;
    case 1: return F1;
    case 2: return K1;
    // With lid 2, L = 4, bid 0 and did 0x10 this gives 0x02030010.
    case 3: return lid << 24 | L1 << 16 | bid << 8 | did;
    case 4: return cs << 24 | Np1 << 16 | N1 << 8 | M1;
    case 5: return cf << 24 | hd << 16 | S1 << 8 | scr;
    case 6: return fchk;
    default: return 0;
    }
}

}  // namespace

uint32_t jesd204_link_report(card_state &card, int core, uint32_t reg_offset, uint64_t now_ns)
{
    clock_plan p;
    evaluate(card, now_ns, p);
    const link_state &l = card.clocks.link[core];
    if (reg_offset == RX_SYNC_STATUS) {
        ++card.clocks.reads_sync_status[core];
        // Bit 0 says the link is up and bit 16 that SYSREF was captured; bit 16 can be set well
        // before bit 0.
        return (l.up ? 1u : 0u) | (l.sysref_latched ? 0x10000u : 0u);
    }
    if (reg_offset == RX_LINK_ERRORS)
        return 0;
    if (reg_offset >= RX_LANES_BASE && reg_offset < RX_LANES_BASE + 0x100) {
        // Each lane has a window of 0x40 bytes holding 32-bit words. Offset 0x84C is 0x4C into the
        // area, so lane 1, word 3. The range check above limits lane to 0 to 3.
        int lane = static_cast<int>((reg_offset - RX_LANES_BASE) / 0x40);
        int k    = static_cast<int>((reg_offset & 0x3F) / 4);
        // The ILA data reads as zero until the link is up, for lanes the link does not use, and
        // when bit 0 of ila was clear in the configuration the core took on leaving reset.
        if (!l.up || lane >= p.link[core].L || (card.clocks.rx_run[core].ila & 1) == 0)
            return 0;
        return ila_word(card, core, lane, k, p.link[core]);
    }
    return 0;
}

bool sample_path_running(card_state &card, int adc, uint64_t now_ns)
{
    update(card, now_ns);
    return card.clocks.link[adc].up != 0;
}

// Comes from the plan alone, so it can be true while the link is down; sample_path_running answers
// that other question.
bool sample_path_garbled(card_state &card, int adc, uint64_t now_ns)
{
    clock_plan p;
    evaluate(card, now_ns, p);
    return p.link[adc].garbled;
}

double adc_sample_rate_hz(card_state &card, int adc, uint64_t now_ns)
{
    clock_plan p;
    evaluate(card, now_ns, p);
    // Checks the one PLL that feeds this ADC: its HMC835, or PLL2 when the LMK04828 distributes
    // its VCO. Until that PLL locks the rate is 0, although the plan already has a figure.
    if (p.adc_clk_from_hmc[adc] ? !card.clocks.hmc[adc].locked : (p.dist_from_vco && !card.clocks.pll2.locked))
        return 0.0;
    return p.link[adc].fs_hz;
}

// ---- The status view ----------------------------------------------------------

namespace {

double to_mhz(double hz) { return hz / 1.0e6; }

const char *lock_word(const lock_timer &t, const pll_plan &q, bool never, char *buf, size_t len,
                      const char *hidden = nullptr)
{
    // The result is either a string literal or buf itself, so buf must stay untouched until the
    // text is printed. The tests run from locked, through a plan that cannot lock and a scenario
    // that forbids it, to plain settling.
    if (t.locked && hidden != nullptr) {
        std::snprintf(buf, len, "locked, but readback %s shows no lock (scenario)", hidden);
        return buf;
    }
    if (t.locked)
        return "locked";
    if (!q.ok)
        std::snprintf(buf, len, "not locked: %s", q.why);
    else if (never)
        std::snprintf(buf, len, "not locked: scenario: never locks");
    else
        std::snprintf(buf, len, "settling");
    return buf;
}

void print_clock(FILE *out, const char *name, double hz, const char *use)
{
    if (hz > 0)
        std::fprintf(out, "%-13s %g MHz (%s)\n", name, to_mhz(hz), use);
    else
        std::fprintf(out, "%-13s off (%s)\n", name, use);
}

// Why link i is down, from the conditions that change over time.
void link_reason(card_state &card, const clock_plan &p, int i, char *buf, size_t len)
{
    const clock_tree_state &s = card.clocks;
    const link_state &l = s.link[i];
    const clock_scenario &sc = card.bench.clocks;
    const link_plan &lp = p.link[i];
    // The first unmet condition wins, so the order runs from the plan through resets, clocks,
    // alignment and SYSREF to the scenario. A new condition in update_links needs a branch here as
    // well, or the last branch would claim that a blocked link is coming up.
    if (!lp.ok)
        std::snprintf(buf, len, "%s", lp.why);
    else if (card.gpio.reg[GPIO_JESD204_RESET / 4] & ((1u << i) | 4u))
        std::snprintf(buf, len, "core %d held in reset by GPIO JESD204_RESET (0x%X)", i,
                      card.gpio.reg[GPIO_JESD204_RESET / 4]);
    else if (card.jesd[i].reg[RX_RESET / 4] & 1)
        std::snprintf(buf, len, "core %d in reset (0x004)", i);
    else if (p.dist_from_vco && !s.pll2.locked)
        std::snprintf(buf, len, "no core clock: LMK04828 PLL2 not locked");
    else if (p.adc_clk_from_hmc[i] && !s.hmc[i].locked)
        std::snprintf(buf, len, "no sample clock: HMC835 %d not locked", i);
    else if (lp.subclass1 && !l.sysref_latched && !dividers_aligned(card, p, i))
        std::snprintf(buf, len, "LMK04828 dividers not aligned by a SYNC since they were configured");
    else if (lp.subclass1 && !l.sysref_latched)
        std::snprintf(buf, len, "no SYSREF has aligned the LMFCs (SYSREF_MUX %u, not continuous)",
                      static_cast<unsigned>(card.lmk.reg[0x139] & 3));
    else if (sc.link_never[i])
        std::snprintf(buf, len, "scenario: core %d never links", i);
    else if (l.syncs_out_of_reset < sc.link_reruns[i])
        std::snprintf(buf, len, "scenario: needs %u SYSREF re-runs, %u so far", sc.link_reruns[i],
                      l.syncs_out_of_reset);
    else
        std::snprintf(buf, len, "coming up (CGS, ILAS)");
}

}  // namespace

void clock_tree_report(card_state &card, uint64_t now_ns, FILE *out)
{
    clock_plan p;
    evaluate(card, now_ns, p);
    // evaluate has already advanced the locks and links; this second pass replaces only the plan,
    // and its result is what gets printed.
    clock_plan_compute(card, p, true);
    const clock_tree_state &s = card.clocks;
    const clock_scenario &sc = card.bench.clocks;
    char buf[2 * REASON_LEN];
    const rx_config now_cfg[2] = {rx_config_now(card, 0), rx_config_now(card, 1)};

    std::fprintf(out, "%-13s CLKin0 %g MHz, CLKin1 %g MHz, OSCin %g MHz\n", "inputs",
                 to_mhz(p.clkin_hz[0]), to_mhz(p.clkin_hz[1]), to_mhz(p.oscin_hz));
    // A powered PLL1 with no selected input has no CLKin number to show, so it falls to the
    // shorter line below.
    if (p.pll1.powered && p.clkin_sel >= 0)
        std::fprintf(out, "%-13s %s (PFD %g MHz from CLKin%d)\n", "PLL1",
                     lock_word(s.pll1, p.pll1, sc.pll_never_lock & NEVER_PLL1, buf, sizeof buf,
                               sc.lmk_one_ld == 2 ? "0x182" : nullptr),
                     to_mhz(p.pll1.pfd_hz), p.clkin_sel);
    else if (p.pll1.powered)
        std::fprintf(out, "%-13s %s\n", "PLL1",
                     lock_word(s.pll1, p.pll1, sc.pll_never_lock & NEVER_PLL1, buf, sizeof buf));
    else
        std::fprintf(out, "%-13s powered down\n", "PLL1");
    if (p.pll2.powered)
        std::fprintf(out, "%-13s %s (PFD %g MHz, VCO %g MHz)\n", "PLL2",
                     lock_word(s.pll2, p.pll2, sc.pll_never_lock & NEVER_PLL2, buf, sizeof buf,
                               sc.lmk_one_ld == 1 ? "0x183" : nullptr),
                     to_mhz(p.pll2.pfd_hz), to_mhz(p.pll2.vco_hz));
    else
        std::fprintf(out, "%-13s powered down\n", "PLL2");
    static const char *const mux_name[4] = {"VCO0", "VCO1", "CLKin1", "none"};
    // The frequencies here and below are planned values. They are printed even while the PLL
    // behind them is unlocked, unlike the result of adc_sample_rate_hz.
    std::fprintf(out, "%-13s %g MHz from %s\n", "distribution", to_mhz(p.dist_hz), mux_name[p.vco_mux]);
    print_clock(out, "DCLKout0", p.dclk_hz[0], "JESD204 core clock");
    print_clock(out, "DCLKout4", p.dclk_hz[2], "ADC 0 clock");
    print_clock(out, "DCLKout6", p.dclk_hz[3], "ADC 1 clock");
    std::fprintf(out, "%-13s %g MHz, %s, dividers %s\n", "SYSREF", to_mhz(p.sysref_hz),
                 p.sysref_running ? "continuous" : "not running",
                 s.sysref_aligned && s.group_aligned[0] ? "aligned" : "not aligned");
    for (int i = 0; i < 2; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "HMC835 %d", i);
        if (p.hmc[i].powered)
            std::fprintf(out, "%-13s %s (PFD %g MHz, VCO %g MHz, out %g MHz)\n", name,
                         lock_word(s.hmc[i], p.hmc[i], sc.pll_never_lock & NEVER_HMC, buf, sizeof buf),
                         to_mhz(p.hmc[i].pfd_hz), to_mhz(p.hmc[i].vco_hz), to_mhz(p.hmc_out_hz[i]));
        else
            std::fprintf(out, "%-13s off (%s)\n", name, p.hmc[i].why);
    }
    for (int i = 0; i < 2; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "ADC %d", i);
        const link_plan &l = p.link[i];
        if (l.fs_hz > 0)
            std::fprintf(out, "%-13s %g MSPS from %s, lane rate %g Gbps, LMFC %g MHz\n", name,
                         l.fs_hz / 1e6, p.adc_clk_from_hmc[i] ? (i ? "HMC835 1" : "HMC835 0")
                                                               : (i ? "DCLKout6" : "DCLKout4"),
                         l.lane_bps / 1e9, to_mhz(l.lmfc_hz));
        else
            std::fprintf(out, "%-13s no sample clock (%s)\n", name, p.adc_why[i]);
    }
    for (int i = 0; i < 2; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "link %d", i);
        if (s.link[i].up) {
            std::fprintf(out, "%-13s up%s\n", name, p.link[i].garbled ? " (scrambling differs: garbage samples)" : "");
        } else {
            link_reason(card, p, i, buf, sizeof buf);
            std::fprintf(out, "%-13s down: %s\n", name, buf);
        }
        // The core runs with what it took when it left reset (Xilinx JESD204 v7).
        if (std::memcmp(&s.rx_run[i], &now_cfg[i], sizeof now_cfg[i]) != 0 && !s.link[i].in_reset)
            std::fprintf(out, "%-13s core %d configuration registers changed since it left reset: "
                              "they take effect at its next reset\n", "", i);
    }
}
