// Clocks, locks and links over time: settle timers, the SYNC alignment of
// the LMK04828 dividers, SYSREF capture and each JESD204 link coming up.

#include "clocks/clock_timing.h"

#include <cmath>

#include "util/hash.h"

namespace {

// Lock detect of one loop. A change of its fields or its inputs restarts the
// count, a calibration trigger first runs the VCO calibration; lock detect
// asserts count_ns after both, and then stays asserted while the loop can
// lock (a new count threshold does not take it away). Returns true on every
// loss of lock, whatever caused it: what LD_LOST records.
bool update_lock(lock_timer &t, uint64_t cfg_sig, uint64_t cal_sig, uint64_t in_sig, bool ok, uint64_t count_ns,
                 uint64_t cal_ns, uint64_t now)
{
    bool was = t.locked != 0;
    if (cal_sig != t.cal_sig) {
        t.cal_sig     = cal_sig;
        t.cal_done_ns = now + cal_ns;
        t.locked      = 0;
    }
    if (cfg_sig != t.cfg_sig || in_sig != t.in_sig) {
        t.cfg_sig  = cfg_sig;
        t.in_sig   = in_sig;
        t.since_ns = now;
        t.locked   = 0;
    }
    uint64_t start = t.since_ns > t.cal_done_ns ? t.since_ns : t.cal_done_ns;
    t.lock_at_ns   = start + count_ns;
    t.locked       = ok && (t.locked != 0 || now >= t.lock_at_ns);
    return was && !t.locked;
}

// count cycles of a phase detector at pfd_hz, in ns (a count of 0 as 1 (?)).
uint64_t cycles_ns(uint32_t count, double pfd_hz)
{
    if (!(pfd_hz > 0))
        return 0;
    double ns = (count == 0 ? 1 : count) * 1.0e9 / pfd_hz;
    return static_cast<uint64_t>(ns + 0.5);
}

// PLL1's acquisition at its phase-detector rate and charge-pump current.
uint64_t pll1_acquire_ns(const lmk04828_fields &f, double pfd_hz)
{
    if (!(pfd_hz > 0) || f.pll1_cp_ua == 0)
        return 0;
    double scale = std::sqrt(PLL1_ACQUIRE_PFD_HZ * PLL1_ACQUIRE_CP_UA / (pfd_hz * f.pll1_cp_ua));
    return static_cast<uint64_t>(static_cast<double>(PLL1_ACQUIRE_NS) * scale + 0.5);
}

// ---- Signatures of the fields each lock and divider depends on ----------------

uint64_t pd_sig(const lmk04828_fields &f)
{
    // the SYSREF blocks' power-downs do not touch the PLLs
    const bool bits[] = {f.pll1_pd, f.vco_ldo_pd, f.vco_pd, f.oscin_pd};
    uint64_t h = 0;
    for (bool b : bits)
        h = hash_add(h, static_cast<uint64_t>(b));
    return h;
}

uint64_t mux_sig(const lmk04828_fields &f)
{
    return hash_add(hash_add(hash_add(0, f.vco_mux), f.oscout_mux), static_cast<uint64_t>(f.oscout_fmt));
}

uint64_t pll1_sig(const lmk04828_fields &f)
{
    uint64_t h = hash_add(pd_sig(f), static_cast<uint64_t>(f.clkin_en));
    h = hash_add(hash_add(h, static_cast<uint64_t>(f.pll1_cp_tri)), static_cast<uint64_t>(f.pll1_cp_pos));
    h = hash_add(hash_add(h, f.clkin_sel_mode), static_cast<uint64_t>(f.clkin1_out_mux));
    for (uint32_t r : f.clkin_r)
        h = hash_add(h, static_cast<uint64_t>(r));
    return hash_add(h, static_cast<uint64_t>(f.pll1_n));
}

uint64_t pll2_sig(const lmk04828_fields &f)
{
    uint64_t h = hash_add(pd_sig(f), mux_sig(f));
    h = hash_add(hash_add(h, static_cast<uint64_t>(f.pll2_cp_tri)), static_cast<uint64_t>(f.pll2_cp_pos));
    h = hash_add(hash_add(h, f.pll2_r), static_cast<uint64_t>(f.pll2_p));
    h = hash_add(hash_add(h, static_cast<uint64_t>(f.pll2_ref_2x)), static_cast<uint64_t>(f.pll2_n));
    return hash_add(hash_add(h, static_cast<uint64_t>(f.pll2_pd)), static_cast<uint64_t>(f.pll2_pre_pd));
}

uint64_t group_sig(const lmk04828_fields &f, int k)
{
    return hash_add(hash_add(mux_sig(f), f.group[k].dclk_div), static_cast<uint64_t>(f.group[k].dclk_mux));
}

uint64_t sysref_sig(const lmk04828_fields &f) { return hash_add(mux_sig(f), static_cast<uint64_t>(f.sysref_div)); }

uint64_t hmc_sig(const clock_inputs &in, int i)
{
    const hmc835_fields &f = in.hmc[i];
    uint64_t h = hash_add(hash_add(0, static_cast<uint64_t>(f.spi_enabled)), static_cast<uint64_t>(f.refdiv));
    h = hash_add(hash_add(h, f.n_int), static_cast<uint64_t>(f.n_frac));
    bool closed = f.cp_up != 0 && f.cp_dn != 0 && f.analog_on && f.pd_up && f.pd_dn && !f.pd_forced &&
                  !f.pd_inverted && !f.pd_shorted;
    h = hash_add(hash_add(h, static_cast<uint64_t>(closed)), static_cast<uint64_t>(f.ld_seq));
    return hash_add(h, static_cast<uint64_t>(in.board.hmc_ce));
}

// A new frequency or the chip coming up runs the HMC835's VCO autocal.
uint64_t hmc_cal_sig(const clock_inputs &in, int i)
{
    return hash_add(hash_add(0, static_cast<uint64_t>(in.hmc[i].cal_seq)), static_cast<uint64_t>(in.board.hmc_ce));
}

uint64_t errors_at(const link_state &l, uint64_t now)
{
    double n = static_cast<double>(l.err_base) + static_cast<double>(now - l.err_from_ns) * l.err_per_ns;
    return n >= 4294967295.0 ? 0xFFFFFFFFull : static_cast<uint64_t>(n);
}

// ---- Links ----------------------------------------------------------------------

// Dividers that must have been aligned by a SYNC for link i: its core clock,
// the SYSREF divider, and the ADC clock when it comes divided from the LMK04828.
bool dividers_aligned(const clock_timing_state &s, const clock_plan &p, const clock_inputs &in, int i)
{
    bool adc_ok = p.adc_clk_from_hmc[i] || in.lmk.group[2 + i].dclk_mux == 2 || s.group_aligned[2 + i];
    return s.group_aligned[0] && s.sysref_aligned && adc_ok;
}

void update_links(clock_timing_state &s, const clock_inputs &in, const clock_scenario &sc, const clock_plan &p,
                  uint64_t now)
{
    for (int i = 0; i < 2; ++i) {
        link_state &l = s.link[i];
        bool rst = in.rx_reset[i].in_reset;
        const link_plan &lp = p.link[i];
        // The receiver's lanes count the characters a wrong rate or inverted symbols spoil.
        double err = !rst && lp.tx_on && lp.bad_chars ? lp.lane_bps / 10.0 * LANE_ERRORS_PER_CHARACTER * 1e-9 : 0.0;
        if (rst && !l.rx_in_reset) {
            l.err_base = 0, l.err_from_ns = now, l.err_per_ns = 0.0;
        } else if (err != l.err_per_ns) {
            l.err_base = errors_at(l, now), l.err_from_ns = now, l.err_per_ns = err;
        }
        l.rx_in_reset = rst;
        if (rst) {
            l.sysref_latched     = 0;
            l.syncs_out_of_reset = 0;
        }
        bool clocks = !p.dist_from_vco || s.pll2.locked;
        clocks = clocks && (!p.adc_clk_from_hmc[i] || s.hmc[i].locked);
        bool aligned = dividers_aligned(s, p, in, i);
        // SYSREF is needed to come up (the LMFCs align on it), not to stay up.
        bool come_up = lp.ok && lp.sysref_ok && lp.cgs_ok;
        if (!rst && come_up && lp.subclass1 && p.sysref_running && aligned && clocks)
            l.sysref_latched = 1;
        if (!aligned)
            l.sysref_latched = 0;
        bool clocks_aligned = s.group_aligned[0] &&
                              (p.adc_clk_from_hmc[i] || in.lmk.group[2 + i].dclk_mux == 2 || s.group_aligned[2 + i]);
        if (l.up && !rst && lp.ok && !lp.sysref_shifts_lmfc && clocks && clocks_aligned && !sc.link_never[i]) {
            l.ready = l.waiting = 1;  // an established link runs on, SYSREF or not
            continue;
        }
        bool waiting = !rst && come_up && (!lp.subclass1 || l.sysref_latched || (p.sysref_running && aligned)) &&
                       !sc.link_never[i] && l.syncs_out_of_reset >= sc.link_reruns[i];
        if (waiting && !l.waiting)
            l.waiting_ns = now;
        l.waiting = waiting;
        bool ready = waiting && clocks && (!lp.subclass1 || l.sysref_latched);
        if (ready && !l.ready) {
            // Only register writes change the other conditions, and each write
            // looks here; the clocks may have settled between two looks, and
            // the link started training then, not at this look.
            uint64_t at = l.waiting_ns;
            if (p.dist_from_vco && s.pll2.lock_at_ns > at)
                at = s.pll2.lock_at_ns;
            if (p.adc_clk_from_hmc[i] && s.hmc[i].lock_at_ns > at)
                at = s.hmc[i].lock_at_ns;
            l.ready_ns = at < now ? at : now;
        }
        l.ready = ready;
        l.up    = ready && now - l.ready_ns >= LINK_UP_NS;
    }
}

}  // namespace

void clock_timing_power_on(clock_timing_state &s) { s = clock_timing_state{}; }

bool clock_timing_aligned(const clock_timing_state &s, const clock_plan &plan, const clock_inputs &in, int i)
{
    return dividers_aligned(s, plan, in, i);
}

void clock_timing_update(clock_timing_state &s, const clock_inputs &in, const clock_scenario &sc, uint64_t now,
                         clock_plan &p)
{
    clock_plan_compute(in, p, false);

    // Leaving reset restarts both PLLs even when the power-on values equal
    // what was programmed.
    uint64_t in1 = hash_add(hash_add_real(hash_add_real(0, p.pll1.ref_hz), p.oscin_hz), static_cast<uint64_t>(p.lmk_off));
    uint64_t in2 = hash_add(hash_add_real(0, p.oscin_hz), static_cast<uint64_t>(p.lmk_off));
    if (update_lock(s.pll1, pll1_sig(in.lmk), 0, in1, p.pll1.ok && !(sc.pll_never_lock & NEVER_PLL1),
                    pll1_acquire_ns(in.lmk, p.pll1.pfd_hz) + cycles_ns(in.lmk.pll1_dld_cnt, p.pll1.pfd_hz), 0,
                    now))
        ++s.pll_losses[0];
    if (update_lock(s.pll2, pll2_sig(in.lmk), hash_add(0, static_cast<uint64_t>(in.lmk.pll2_cal_seq)), in2,
                    p.pll2.ok && !(sc.pll_never_lock & NEVER_PLL2), cycles_ns(in.lmk.pll2_dld_cnt, p.pll2.pfd_hz),
                    LMK_VCO_CAL_NS, now))
        ++s.pll_losses[1];
    for (int i = 0; i < 2; ++i)
        update_lock(s.hmc[i], hmc_sig(in, i), hmc_cal_sig(in, i), hash_add_real(0, p.oscout_hz),
                    p.hmc[i].ok && !(sc.pll_never_lock & NEVER_HMC), cycles_ns(in.hmc[i].ld_cycles, p.hmc[i].pfd_hz),
                    HMC835_AUTOCAL_NS, now);

    for (int k = 0; k < CLK_GROUPS; ++k) {
        uint64_t sig = group_sig(in.lmk, k);
        if (sig != s.group_sig[k]) {
            s.group_sig[k]     = sig;
            s.group_aligned[k] = 0;
        }
    }
    uint64_t ssig = sysref_sig(in.lmk);
    if (ssig != s.sysref_sig) {
        s.sysref_sig     = ssig;
        s.sysref_aligned = 0;
    }
    update_links(s, in, sc, p, now);
}

void clock_timing_sync_pulse(clock_timing_state &s, const clock_inputs &in, const clock_scenario &sc, uint64_t now)
{
    clock_plan p;
    clock_timing_update(s, in, sc, now, p);
    ++s.sync_pulses;
    for (int i = 0; i < 2; ++i)
        if (!in.rx_reset[i].in_reset)
            ++s.link[i].syncs_out_of_reset;
    if (!p.sync_path_ok || p.dist_hz <= 0)
        return;
    for (int k = 0; k < CLK_GROUPS; ++k) {
        if (in.lmk.sync_dis & (1u << k))
            continue;
        s.group_aligned[k] = 1;
        // A divider reset glitches its clock: links clocked by it retrain and
        // need a new SYSREF.
        if (k == 0) {
            for (link_state &l : s.link) {
                l.sysref_latched = 0;
                l.ready = l.up = l.waiting = 0;
            }
        }
    }
    if (!in.lmk.sync_dis_sysref)
        s.sysref_aligned = 1;
    update_links(s, in, sc, p, now);
}

void clock_timing_view(const clock_timing_state &s, const clock_plan &p, const clock_scenario &sc, uint64_t now,
                       clock_view &v)
{
    v = clock_view{};
    v.at_ns         = now;
    v.pll1_locked   = s.pll1.locked != 0;
    v.pll2_locked   = s.pll2.locked != 0;
    v.pll1_ld_shown = v.pll1_locked && sc.lmk_one_ld != 2;
    v.pll2_ld_shown = v.pll2_locked && sc.lmk_one_ld != 1;
    v.pll_losses[0] = s.pll_losses[0];
    v.pll_losses[1] = s.pll_losses[1];
    v.clkin_sel     = p.clkin_sel;
    v.clkin_los[0]  = p.clkin_hz[0] <= 0;
    v.clkin_los[1]  = p.clkin_hz[1] <= 0;
    v.hmc_locked    = s.hmc[0].locked && s.hmc[1].locked;
    v.hmc_chip_locked[0] = s.hmc[0].locked != 0;
    v.hmc_chip_locked[1] = s.hmc[1].locked != 0;
    bool dist_runs  = !p.dist_from_vco || s.pll2.locked;
    v.core_clock_hz = dist_runs ? p.dclk_hz[0] : 0.0;
    for (int i = 0; i < 2; ++i) {
        bool from_hmc  = p.adc_clk_from_hmc[i];
        bool clock_ok  = from_hmc ? s.hmc[i].locked != 0 : dist_runs;
        v.adc_clock[i] = from_hmc ? s.hmc[i].locked != 0 : p.adc_clk_hz[i] > 0 && dist_runs;
        clock_view::link_view &l = v.link[i];
        l.up             = s.link[i].up != 0;
        l.sysref_latched = s.link[i].sysref_latched != 0;
        l.garbled        = l.up && p.link[i].garbled;
        l.fs_hz          = l.up && clock_ok ? p.link[i].fs_hz : 0.0;
        l.lanes          = p.link[i].L;
        const link_plan &lp = p.link[i];
        l.ilas           = !s.link[i].rx_in_reset && lp.tx_on && lp.ilas_sent && !lp.bad_chars &&
                           v.core_clock_hz > 0 && !l.up;
        l.lane_errors    = static_cast<uint32_t>(errors_at(s.link[i], now));
    }
}

bool clock_scenario_in_range(const clock_scenario &k)
{
    auto flag = [](uint32_t v) { return v > 1; };
    return !((k.pll_never_lock & ~(NEVER_PLL1 | NEVER_PLL2 | NEVER_HMC)) != 0 || k.lmk_one_ld > 2 ||
             flag(k.link_never[0]) || flag(k.link_never[1]) || k.link_reruns[0] > 1000000 ||
             k.link_reruns[1] > 1000000);
}
