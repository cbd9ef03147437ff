// The chips' behaviour as a bench engineer tries it: one field (or a few that
// go together) changed in the bring-up's configuration, and what the tool can
// see afterwards: the lock bits, the HMC835 lock-detect pin, the JESD204 link
// status, the receiver's error counters and ILA registers, and the samples.
//
// Every row runs twice: with the change made while the card is brought up
// (written in place of the tool's value), and with the change written after
// a clean bring-up, while the links run. Each class of behaviour has a row
// that must show an effect and one that must not.
//
// Only the card's window is used (register accesses, SPI frames through the
// controllers, the bench), as in bringup_config.h.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "bringup_config.h"
#include "card/card.h"

namespace {

using namespace bringup_config;

// What ADC 0's samples show, against a capture of the unchanged card.
enum sample_kind {
    S_ANY,       // not looked at
    S_NONE,      // no samples: the FIFO does not fill
    S_SAME,      // the same samples
    S_CHANGED,   // samples, but others
    S_INVERTED,  // each sample bit-inverted
    S_SWAPPED,   // channel A carries B's samples and B A's
    S_MIDSCALE,  // only noise around mid-scale
    S_OFFSET16,  // each sample 16 codes higher
    S_ZERO,      // every sample 0
    S_PATTERN,   // a short repeating pattern, whatever the input
    S_FRESH,     // a later capture starts elsewhere, its noise is new: averaging lowers it
    S_REPEATS,   // a later capture is the same block
};

struct expect {
    int         lmk = -1, hmc = -1, link0 = -1, link1 = -1;  // 1 must hold, 0 must not, -1 either
    sample_kind samples = S_ANY;
    int         lost1  = -1;  // RB_PLL1_LD_LOST
    int         errors = -1;  // core 0 lane errors: 0 none counted, 1 some (counter and 0x01C)
    int         ila_k  = -1;  // K - 1 in core 0 lane 0's received ILA configuration
    int         ila_lid = -1; // the lane ID lane 0 received
    int         min_tries = -1;  // at bring-up: the LMK04828 lock test needs at least this many tries
    int         hmc_id = -1; // the HMC835 pair's register 0 reads back its chip ID
};

struct row {
    int         cls;
    const char *name;      // test name
    const char *what;
    bool        shows;     // the direction: the change must show (else it must not)
    change      chg[4];    // written together (the first with t NONE ends the list)
    bool        free_phase;  // bench phase free (else fixed, so captures compare)
    expect      at, after;
};

constexpr expect ALL_OK{.lmk = 1, .hmc = 1, .link0 = 1, .link1 = 1, .samples = S_SAME};
constexpr expect LINKED(sample_kind s) { return expect{.lmk = 1, .hmc = 1, .link0 = 1, .link1 = 1, .samples = s}; }
constexpr expect NO_LINK{.link0 = 0, .link1 = 0, .samples = S_NONE};
constexpr expect NO_HMC{.lmk = 1, .hmc = 0, .link0 = 0, .link1 = 0, .samples = S_NONE};
constexpr expect PLL1_OPEN{.lmk = 0, .hmc = 1, .link0 = 1, .link1 = 1, .samples = S_SAME};
constexpr expect PLL2_OPEN{.lmk = 0, .hmc = 1, .link0 = 0, .link1 = 0, .samples = S_NONE};

// clang-format off
const row rows[] = {
    // 1. SYSREF is needed to come up, not to stay up
    {1, "SysrefGlobalPowerDown", "SYSREF_GBL_PD", false,
     {{LMK, 0x140, 0x08, 0x08}}, false, NO_LINK, ALL_OK},
    {1, "SysrefAndSdclkPowerDown", "SYSREF_PD, SDCLKout5/7 powered down", false,
     {{LMK, 0x140, 0x04, 0x04}, {LMK, 0x116, 0x01, 0x01}, {LMK, 0x11E, 0x01, 0x01}}, false, NO_LINK, ALL_OK},
    {1, "AdcSysrefInputOff", "AD9234 0x120 SYSREF mode off", false,
     {{ADC, 0x120, 0x06, 0x00}}, false, NO_LINK, ALL_OK},
    {1, "SysrefOffThenReceiverReset", "SYSREF_GBL_PD, then a receiver reset", true,
     {{LMK, 0x140, 0x08, 0x08}, {RX, 0x004, 0x1, 0x1}}, false, NO_LINK, NO_LINK},
    // 2. POWERDOWN
    {2, "Powerdown", "LMK04828 POWERDOWN", true,
     {{LMK, 0x002, 0x01, 0x01}}, false,
     {.lmk = 0, .hmc = 0, .link0 = 0, .link1 = 0, .samples = S_NONE},
     {.lmk = 0, .hmc = 0, .link0 = 0, .link1 = 0, .samples = S_NONE}},
    {2, "PowerdownBriefly", "LMK04828 POWERDOWN, cleared again", false,
     {{LMK, 0x002, 0x01, 0x01, true}}, false, ALL_OK, {.lmk = 1, .hmc = 1, .lost1 = 1}},
    // 3. opened or inverted loops
    {3, "Pll1ChargePumpTriState", "PLL1_CP_TRI", true,
     {{LMK, 0x15B, 0x20, 0x20}}, false, PLL1_OPEN, PLL1_OPEN},
    {3, "Pll1ChargePumpPolarity", "PLL1_CP_POL negative", true,
     {{LMK, 0x15B, 0x10, 0x00}}, false, PLL1_OPEN, PLL1_OPEN},
    {3, "Pll2ChargePumpTriState", "PLL2_CP_TRI", true,
     {{LMK, 0x169, 0x02, 0x02}}, false, PLL2_OPEN, PLL2_OPEN},
    {3, "Pll2ChargePumpPolarity", "PLL2_CP_POL positive", true,
     {{LMK, 0x169, 0x04, 0x04}}, false, PLL2_OPEN, PLL2_OPEN},
    {3, "HmcChargePumpZero", "HMC835 charge-pump currents 0", true,
     {{HMC, 0x09, 0x3FFF, 0x0}}, false, NO_HMC, NO_HMC},
    {3, "HmcAnalogEnablesOff", "HMC835 analog enables off", true,
     {{HMC, 0x08, 0xFFFFFF, 0x0}}, false, NO_HMC, NO_HMC},
    {3, "HmcUpOutputOff", "HMC835 phase-detector up output disabled", true,
     {{HMC, 0x0B, 0x20, 0x0}}, false, NO_HMC, NO_HMC},
    {3, "HmcForcedDown", "HMC835 charge pump forced down", true,
     {{HMC, 0x0B, 0x200, 0x200}}, false, NO_HMC, NO_HMC},
    {3, "GainsKeepLoopsClosed", "charge-pump gains that keep every loop closed", false,
     {{LMK, 0x15B, 0x0F, 0x02}, {LMK, 0x169, 0x18, 0x08}, {HMC, 0x09, 0x3FFF, 0x20 << 7 | 0x20}}, false,
     ALL_OK, ALL_OK},
    // 4. lock-detect pins
    {4, "HmcGpoNotLockDetect", "HMC835 GPO select 0", true,
     {{HMC, 0x0F, 0x1F, 0x00}}, false,
     {.lmk = 1, .hmc = 0, .link0 = 1, .link1 = 1, .samples = S_SAME},
     {.lmk = 1, .hmc = 0, .link0 = 1, .link1 = 1, .samples = S_SAME}},
    {4, "LmkLdMuxes", "PLL1_LD_MUX, PLL2_LD_MUX", false,
     {{LMK, 0x15F, 0xF8, 0x00}, {LMK, 0x16E, 0xF8, 0x00}}, false, ALL_OK, ALL_OK},
    {4, "HmcSdoAutomuxPrevented", "HMC835 reg 0x0F: SDO automux prevented", true,
     {{HMC, 0x0F, 0x40, 0x40}}, false,
     {.lmk = 1, .hmc = 1, .link0 = 1, .link1 = 1, .samples = S_SAME, .hmc_id = 0},
     {.lmk = 1, .hmc = 1, .link0 = 1, .link1 = 1, .samples = S_SAME, .hmc_id = 0}},
    {4, "HmcSdoHighDriverOff", "HMC835 reg 0x0F: pFET off", true,
     {{HMC, 0x0F, 0x100, 0x100}}, false,
     {.lmk = 1, .hmc = 0, .link0 = 1, .link1 = 1, .samples = S_SAME, .hmc_id = 0},
     {.lmk = 1, .hmc = 0, .link0 = 1, .link1 = 1, .samples = S_SAME, .hmc_id = 0}},
    {4, "HmcSdoDriverAlwaysOn", "HMC835 reg 0x0F: LDO driver always on", false,
     {{HMC, 0x0F, 0x80, 0x80}}, false,
     {.lmk = 1, .hmc = 1, .link0 = 1, .link1 = 1, .samples = S_SAME, .hmc_id = 1},
     {.lmk = 1, .hmc = 1, .link0 = 1, .link1 = 1, .samples = S_SAME, .hmc_id = 1}},
    // 5. sticky loss
    {5, "LossByWriteLatches", "PLL1_N 11 and back", true,
     {{LMK, 0x15A, 0xFF, 0x0B, true}}, false,
     {.lmk = 1, .hmc = 1, .link0 = 1, .link1 = 1, .samples = S_SAME, .lost1 = 0},
     {.lmk = 1, .hmc = 1, .link0 = 1, .link1 = 1, .samples = S_SAME, .lost1 = 1}},
    {5, "NoLossNoLatch", "PLL1_CP_GAIN", false,
     {{LMK, 0x15B, 0x0F, 0x02}}, false,
     {.lmk = 1, .hmc = 1, .link0 = 1, .link1 = 1, .samples = S_SAME, .lost1 = 0},
     {.lmk = 1, .hmc = 1, .link0 = 1, .link1 = 1, .samples = S_SAME, .lost1 = 0}},
    // 6. lock takes the lock-detect count
    {6, "SlowPfdOutlastsThePoll", "PLL1 at a 250 kHz PFD: 8192 cycles take 33 ms", true,
     {{LMK, 0x154, 0xFF, 40}, {LMK, 0x159, 0x3F, 0x01}, {LMK, 0x15A, 0xFF, 0x90}}, false,
     PLL1_OPEN, PLL1_OPEN},
    {6, "LongCountStillInTime", "PLL1_DLD_CNT 16383: 1.6 ms", false,
     {{LMK, 0x15C, 0x3F, 0x3F}, {LMK, 0x15D, 0xFF, 0xFF}}, false,
     {.lmk = 1, .hmc = 1, .link0 = 1, .link1 = 1, .samples = S_SAME, .min_tries = 3}, ALL_OK},
    // 7. the AD9234 sample path
    {7, "SampleInvert", "0x561 sample invert", true,
     {{ADC, 0x561, 0x04, 0x04}}, false, LINKED(S_INVERTED), LINKED(S_INVERTED)},
    {7, "ChannelSwap", "0x564 channel swap", true,
     {{ADC, 0x564, 0x01, 0x01}}, false, LINKED(S_SWAPPED), LINKED(S_SWAPPED)},
    {7, "InputDisable", "0x015 input disable", true,
     {{ADC, 0x015, 0x01, 0x01}}, false, LINKED(S_MIDSCALE), LINKED(S_MIDSCALE)},
    {7, "OffsetAdjust", "0x228 offset 16", true,
     {{ADC, 0x228, 0xFF, 0x10}}, false, LINKED(S_OFFSET16), LINKED(S_OFFSET16)},
    {7, "LongTransportTest", "0x571 long transport-layer test", true,
     {{ADC, 0x571, 0x20, 0x20}}, false, LINKED(S_PATTERN), LINKED(S_PATTERN)},
    {7, "CrossedLanes", "SERDOUT0/1 carry lanes 1/0", true,
     {{ADC, 0x5B2, 0xFF, 0x11}, {ADC, 0x5B3, 0xFF, 0x00}}, false,
     {.lmk = 1, .hmc = 1, .link0 = 1, .link1 = 1, .samples = S_CHANGED, .ila_lid = 1},
     LINKED(S_CHANGED)},  // a running link takes no new ILAS
    {7, "StandbyKeepsLinkWithZeros", "0x002 standby, 0x571 bit 7 clear", true,
     {{ADC, 0x002, 0x03, 0x01}}, false, LINKED(S_ZERO), LINKED(S_ZERO)},
    {7, "StandbySendsKCharacters", "0x002 standby, 0x571 bit 7 set", true,
     {{ADC, 0x002, 0x03, 0x01}, {ADC, 0x571, 0x80, 0x80}}, false, NO_LINK, NO_LINK},
    {7, "TailBitsOff", "0x571 tail bits without noise", false,
     {{ADC, 0x571, 0x40, 0x00}}, false, ALL_OK, ALL_OK},
    // 8. what the receiver keeps
    {8, "LaneRateTooLowCountsErrors", "0x10B clock divide 2: 5 Gbps lanes", true,
     {{ADC, 0x10B, 0x07, 0x01}}, false,
     {.link0 = 0, .link1 = 0, .samples = S_NONE, .errors = 1},
     {.link0 = 0, .link1 = 0, .samples = S_NONE, .errors = 1}},
    {8, "ScramblingMismatchNoErrors", "0x58B scrambling off at the ADC", false,
     {{ADC, 0x58B, 0x80, 0x00}}, false,
     {.link0 = 1, .link1 = 1, .samples = S_CHANGED, .errors = 0},
     {.link0 = 1, .link1 = 1, .samples = S_CHANGED, .errors = 0}},
    {8, "IlaKeptAfterFailure", "receiver K 16, then a reset", true,
     {{RX, 0x024, 0xFF, 0x0F}, {RX, 0x004, 0x1, 0x1}}, false,
     {.link0 = 0, .link1 = 0, .ila_k = 31}, {.link0 = 0, .link1 = 0, .ila_k = 31}},
    // 9. the SYNC pin
    {9, "SyncPinHeld", "SYNC pin held, SYSREF_MUX normal, SYNC_MODE 1, no SYNC_DIS", true,
     {{LMK, 0x139, 0x03, 0x00}, {LMK, 0x143, 0x03, 0x01}, {LMK, 0x144, 0xFF, 0x00}, {GPIO, 0x04C, 1, 1}}, false,
     {.lmk = 1, .hmc = 1, .link0 = 0, .link1 = 0, .samples = S_NONE},
     {.lmk = 1, .hmc = 1, .link0 = 0, .link1 = 0, .samples = S_NONE}},
    {9, "SyncPinHeldModeOff", "SYNC pin held, SYNC_MODE 0 as the bring-up leaves it", false,
     {{GPIO, 0x04C, 1, 1}}, false, ALL_OK, ALL_OK},
    // 11. lane power-downs and the link control fields of 0x572
    {11, "LaneInUsePoweredDown", "0x5B0 SERDOUT0 powered down", true,
     {{ADC, 0x5B0, 0x01, 0x01}}, false, NO_LINK, NO_LINK},
    {11, "LanePowerDownReservedBits", "0x5B0 odd (reserved) bits cleared", false,
     {{ADC, 0x5B0, 0xAA, 0x00}}, false, ALL_OK, ALL_OK},
    {11, "SyncForcedCgs", "0x572 SYNCINB ignored, CGS forced", true,
     {{ADC, 0x572, 0xC0, 0x80}}, false, NO_LINK, NO_LINK},
    {11, "SyncIgnoredRunningLinkRunsOn", "0x572 SYNCINB ignored, ILAS and data forced", false,
     {{ADC, 0x572, 0xC0, 0xC0}}, false, NO_LINK, ALL_OK},
    {11, "SyncIgnoredThenReceiverReset", "0x572 SYNCINB ignored, then a receiver reset", true,
     {{ADC, 0x572, 0xC0, 0xC0}, {RX, 0x004, 0x1, 0x1}}, false, NO_LINK, NO_LINK},
    {11, "SyncActiveHigh", "0x572 SYNCINB polarity inverted", true,
     {{ADC, 0x572, 0x20, 0x20}}, false, NO_LINK, NO_LINK},
    {11, "SyncCmosRunningLinkRunsOn", "0x572 SYNCINB a CMOS input", false,
     {{ADC, 0x572, 0x10, 0x10}}, false, NO_LINK, ALL_OK},
    {11, "SyncCmosThenReceiverReset", "0x572 SYNCINB a CMOS input, then a receiver reset", true,
     {{ADC, 0x572, 0x10, 0x10}, {RX, 0x004, 0x1, 0x1}}, false, NO_LINK, NO_LINK},
    {11, "SymbolsInvertedCountErrors", "0x572 8b/10b symbols inverted", true,
     {{ADC, 0x572, 0x04, 0x04}}, false,
     {.link0 = 0, .link1 = 0, .samples = S_NONE, .errors = 1},
     {.link0 = 0, .link1 = 0, .samples = S_NONE, .errors = 1}},
    // 12. SYSREF timing: 25 MHz (divider 100) is no whole multiple of the
    // 32 ns LMFC period, 15.625 MHz (160) is
    {12, "SysrefOffLmfcContinuous", "SYSREF_DIV 100, ADC SYSREF continuous", true,
     {{LMK, 0x13B, 0xFF, 100}}, false, NO_LINK, NO_LINK},
    {12, "SysrefOffLmfcNShot", "SYSREF_DIV 100, ADC SYSREF N-shot", false,
     {{ADC, 0x120, 0x06, 0x04}, {LMK, 0x13B, 0xFF, 100}}, false, NO_LINK, ALL_OK},
    {12, "SysrefWholeMultipleContinuous", "SYSREF_DIV 160, ADC SYSREF continuous", false,
     {{LMK, 0x13B, 0xFF, 160}}, false, ALL_OK, ALL_OK},
    // 10. captures
    {10, "PhaseFree", "bench phase free", true, {}, true, LINKED(S_FRESH), LINKED(S_FRESH)},
    {10, "PhaseFixed", "bench phase fixed", false, {}, false, LINKED(S_REPEATS), LINKED(S_REPEATS)},
};
// clang-format on

void PrintTo(const row &r, std::ostream *os) { *os << "class " << r.cls << ": " << r.what; }

// ---- The tool's values, as the bring-up leaves them --------------------------

uint32_t tool_value(target t, uint32_t reg)
{
    auto last = [reg](const wr *list, size_t n, uint32_t &v) {
        bool found = false;
        for (size_t i = 0; i < n; ++i)
            if (list[i].addr == reg)
                v = list[i].val, found = true;
        return found;
    };
    uint32_t v = 0;
    switch (t) {
    case LMK:
        if (last(sync_seq, std::size(sync_seq), v) || last(lmk_tail, std::size(lmk_tail), v))
            return v;
        if (reg < 0x100 || reg >= 0x138)
            return 0;  // 0x002 POWERDOWN: written 0 after the reset
        return lmk_group_vals[(reg - 0x100) / 8][reg % 8 < 2 ? reg % 8 : reg % 8 - 1];
    case HMC:
        last(hmc_cfg, std::size(hmc_cfg), v);
        return v;
    case ADC:
        last(adc_cfg, std::size(adc_cfg), v);
        return v;
    case RX:
        last(rx_cfg, std::size(rx_cfg), v);
        return v;
    case GPIO:
        return reg == 0x004 || reg == 0x054 ? 1 : 0;
    default:
        return 0;
    }
}

// Writes one changed field to a running card, and the tool's value back 2 ms
// later when the change is a brief one.
void write_after(bringup &b, const change &c)
{
    uint32_t tool = tool_value(c.t, c.reg);
    for (uint32_t v : {(tool & ~c.mask) | c.val, tool}) {
        switch (c.t) {
        case LMK: b.lmk(c.reg, v); break;
        case HMC: b.hmc(c.reg, v); break;
        case ADC: b.adc(0, c.reg, v), b.adc(1, c.reg, v); break;
        case RX: b.w(0x6000 + c.reg, v), b.w(0x7000 + c.reg, v); break;
        case GPIO: b.w(0x5000 + c.reg, v); break;
        default: break;
        }
        if (!c.restore)
            break;
        b.wait(2000);
    }
}

// Captures start at the inputs' set phases with seeded noise (fixed), or
// where the card's time puts them (free).
void set_phase(bringup &b, bool free_phase) { b.card->bench.phase_fixed = free_phase ? 0 : 1; }

// ---- Looking at the card --------------------------------------------------------

int32_t sample(uint32_t half) { return static_cast<int32_t>(half << 16) >> 20; }  // 12 bits above 4 tail bits
int32_t chan_a(uint32_t w) { return sample(w >> 16); }
int32_t chan_b(uint32_t w) { return sample(w & 0xFFFF); }

constexpr int N = 256;

struct seen {
    bool lmk, hmc, link[2];
    bool flowing;  // ADC 0's FIFO fills
    std::vector<uint32_t> words;
    uint32_t rb182, lane_errors, error_status, ila_k, ila_lid, hmc_reg0;
};

seen look(bringup &b)
{
    seen s{};
    s.lmk     = (b.lmk_read(0x182) & 2) && (b.lmk_read(0x183) & 2);
    s.rb182   = b.lmk_read(0x182);
    s.hmc     = b.r(0x5050) & 1;
    s.link[0] = b.r(0x6038) & 1;
    s.link[1] = b.r(0x7038) & 1;
    s.lane_errors  = b.r(0x6824);
    s.error_status = b.r(0x601C);
    s.ila_k        = b.r(0x6808) & 0xFF;
    s.ila_lid      = (b.r(0x680C) >> 24) & 0x1F;
    s.hmc_reg0     = b.hmc_read(0x00);
    b.refill();
    s.flowing = (b.r(0x5078) & 0x1000) != 0;  // ADC 0 FIFO full
    s.words   = b.capture(0, N);
    return s;
}

double rms_a(const std::vector<double> &x)
{
    double sum = 0;
    for (double v : x)
        sum += v * v;
    return std::sqrt(sum / static_cast<double>(x.size()));
}

// Noise only on channel 0: the rms of one capture and of the mean of 16.
void noise_of_mean(bringup &b, double &one, double &mean)
{
    b.card->bench.input[0].amplitude = 0.0;
    b.card->bench.input[0].noise_rms = 8.0;
    std::vector<double> sum(N, 0.0), first;
    for (int c = 0; c < 16; ++c) {
        b.wait(37 + 11 * static_cast<uint64_t>(c));
        std::vector<uint32_t> w = b.capture(0, N);
        for (int i = 0; i < N; ++i)
            sum[i] += chan_a(w[i]) / 16.0;
        if (c == 0)
            for (uint32_t x : w)
                first.push_back(chan_a(x));
    }
    one  = rms_a(first);
    mean = rms_a(sum);
}

bool periodic(const std::vector<uint32_t> &w, size_t max_period)
{
    for (size_t p = 1; p <= max_period; ++p) {
        bool ok = true;
        for (size_t i = 0; ok && i + p < w.size(); ++i)
            ok = (w[i] & 0xFFF0FFF0) == (w[i + p] & 0xFFF0FFF0);
        if (ok)
            return true;
    }
    return false;
}

void check_samples(bringup &b, sample_kind k, const seen &s, const std::vector<uint32_t> &ref)
{
    if (k == S_ANY)
        return;
    if (k == S_NONE) {
        EXPECT_FALSE(s.flowing) << "samples flow";
        return;
    }
    ASSERT_TRUE(s.flowing) << "no samples";
    auto each = [&](auto pred, const char *what) {
        int bad = 0;
        for (int i = 0; i < N; ++i)
            if (!pred(s.words[i], ref[i]))
                ++bad;
        EXPECT_EQ(bad, 0) << what << ": first " << std::hex << s.words[0] << " against " << ref[0];
    };
    switch (k) {
    case S_SAME:
        each([](uint32_t w, uint32_t r) { return chan_a(w) == chan_a(r) && chan_b(w) == chan_b(r); }, "same");
        break;
    case S_CHANGED: {
        int same = 0;
        for (int i = 0; i < N; ++i)
            same += chan_a(s.words[i]) == chan_a(ref[i]);
        EXPECT_LT(same, N / 4) << "samples unchanged";
        break;
    }
    case S_INVERTED:
        each([](uint32_t w, uint32_t r) { return chan_a(w) == ~chan_a(r) && chan_b(w) == ~chan_b(r); }, "inverted");
        break;
    case S_SWAPPED:
        each([](uint32_t w, uint32_t r) { return chan_a(w) == chan_b(r) && chan_b(w) == chan_a(r); }, "swapped");
        break;
    case S_MIDSCALE:
        each([](uint32_t w, uint32_t) { return std::abs(chan_a(w)) <= 16 && std::abs(chan_b(w)) <= 16; }, "mid-scale");
        break;
    case S_OFFSET16:
        each([](uint32_t w, uint32_t r) { return chan_a(w) == chan_a(r) + 16 && chan_b(w) == chan_b(r) + 16; },
             "offset");
        break;
    case S_ZERO:
        each([](uint32_t w, uint32_t) { return chan_a(w) == 0 && chan_b(w) == 0; }, "zero");
        break;
    case S_PATTERN:
        EXPECT_TRUE(periodic(s.words, 32)) << "no repeating pattern";
        EXPECT_NE(chan_a(s.words[1]), chan_a(ref[1]));
        break;
    case S_FRESH:
    case S_REPEATS: {
        b.wait(123);
        std::vector<uint32_t> later = b.capture(0, N);
        double one = 0, mean = 0;
        noise_of_mean(b, one, mean);
        if (k == S_FRESH) {
            EXPECT_NE(later, s.words) << "a later capture repeats the block";
            EXPECT_LT(mean, one / 2.5) << "averaging does not lower the noise";
        } else {
            EXPECT_EQ(later, s.words) << "a later capture differs";
            EXPECT_DOUBLE_EQ(mean, one) << "fixed captures repeat their noise";
        }
        break;
    }
    default:
        break;
    }
}

void check(bringup &b, const expect &e, const seen &s, const std::vector<uint32_t> &ref, const outcome *o)
{
    bool lmk  = o != nullptr ? o->lmk_locked : s.lmk;
    bool hmc  = o != nullptr ? o->hmc_locked : s.hmc;
    bool l0   = o != nullptr ? o->link[0] : s.link[0];
    bool l1   = o != nullptr ? o->link[1] : s.link[1];
    auto want = [](int e_, bool got, const char *what) {
        if (e_ >= 0) {
            EXPECT_EQ(got, e_ == 1) << what;
        }
    };
    want(e.lmk, lmk, "LMK04828 lock (0x182 and 0x183 bit 1)");
    want(e.hmc, hmc, "HMC835 lock detect (GPIO 0x050)");
    want(e.link0, l0, "link 0 (0x6038 bit 0)");
    want(e.link1, l1, "link 1 (0x7038 bit 0)");
    if (e.min_tries >= 0 && o != nullptr) {
        EXPECT_GE(o->lmk_tries, e.min_tries) << "the lock test's tries";
    }
    if (e.lost1 >= 0) {
        EXPECT_EQ((s.rb182 >> 2) & 1, static_cast<uint32_t>(e.lost1)) << "RB_PLL1_LD_LOST";
    }
    if (e.errors == 0) {
        EXPECT_EQ(s.lane_errors, 0u) << "lane 0 error counter";
        EXPECT_EQ(s.error_status, 0u) << "link error status 0x01C";
    } else if (e.errors == 1) {
        EXPECT_GT(s.lane_errors, 0u) << "lane 0 error counter";
        EXPECT_NE(s.error_status, 0u) << "link error status 0x01C";
    }
    if (e.ila_k >= 0) {
        EXPECT_EQ(s.ila_k, static_cast<uint32_t>(e.ila_k)) << "ILA K - 1 of lane 0";
    }
    if (e.hmc_id >= 0) {
        EXPECT_EQ(s.hmc_reg0 == 0xC7701A, e.hmc_id == 1) << "HMC835 register 0: " << std::hex << s.hmc_reg0;
    }
    if (e.ila_lid >= 0) {
        EXPECT_EQ(s.ila_lid, static_cast<uint32_t>(e.ila_lid)) << "ILA lane ID of lane 0";
    }
    check_samples(b, e.samples, s, ref);
}

// A capture of the unchanged card after bring-up (phase fixed).
const std::vector<uint32_t> &reference()
{
    static const std::vector<uint32_t> ref = [] {
        bringup b;
        set_phase(b, false);
        b.run(false);
        return look(b).words;
    }();
    return ref;
}

class ChipFidelity : public testing::TestWithParam<row> {};

TEST_P(ChipFidelity, AtBringUp)
{
    const row &r = GetParam();
    SCOPED_TRACE(r.what);
    bringup b;
    b.chg     = r.chg[0];
    b.more[0] = r.chg[1];
    b.more[1] = r.chg[2];
    b.more[2] = r.chg[3];
    set_phase(b, r.free_phase);
    outcome o = b.run(false);
    b.wait(5000);
    seen s = look(b);
    check(b, r.at, s, reference(), &o);
}

TEST_P(ChipFidelity, AfterBringUp)
{
    const row &r = GetParam();
    SCOPED_TRACE(r.what);
    bringup b;
    set_phase(b, false);
    outcome o = b.run(false);
    ASSERT_TRUE(o.lmk_locked && o.hmc_locked && o.link[0] && o.link[1]);
    std::vector<uint32_t> ref = look(b).words;
    set_phase(b, r.free_phase);
    for (const change &c : r.chg)
        write_after(b, c);
    b.wait(5000);
    seen s = look(b);
    check(b, r.after, s, ref, nullptr);
}

std::string row_name(const testing::TestParamInfo<row> &info)
{
    return "Class" + std::to_string(info.param.cls) + (info.param.shows ? "_Shows_" : "_ShowsNothing_") +
           info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Rows, ChipFidelity, testing::ValuesIn(rows), row_name);

// ---- Channel swap and lane crossing on each framing of two converters --------

// Three framings of M = 2 at a 10 Gbps lane rate (so the core clock stays
// 250 MHz): the bring-up's L 4, F 1 at 1 GSPS; L 2, F 2 at 500 MSPS; L 1, F 4
// at 250 MSPS, each with the receiver's lanes and F and a SYSREF at its
// LMFC (1 GHz / 32, 500 MHz / 32, 250 MHz / 32: SYSREF_DIV 80, 160, 320).
struct framing {
    const char *what;
    uint32_t    quick, clk_div, rx_lanes, rx_f1, sysref_div;
    sample_kind crossed;  // SERDOUT0 and SERDOUT1 swap lanes 0 and 1
};

const framing framings[] = {
    {"L 4, M 2, F 1", 0x88, 0, 0xF, 0, 80, S_CHANGED},    // converter 0's two octets trade places
    {"L 2, M 2, F 2", 0x49, 1, 0x3, 1, 160, S_SWAPPED},   // lane 0 carries converter 0, lane 1 converter 1
    {"L 1, M 2, F 4", 0x0A, 3, 0x1, 3, 320, S_NONE},      // lane 1 is no lane of an L = 1 link
};

struct framed {
    bool linked;  // both links, as the tool's bring-up and a later look find them
    seen s;
};

// The card brought up on framing f with the changes at written in place of
// the tool's values, and after written once it runs.
framed bring_up_framed(const framing &f, std::initializer_list<change> at, change after)
{
    bringup b;
    set_phase(b, false);
    b.chg     = {ADC, 0x570, 0xFF, f.quick};
    b.more[0] = {ADC, 0x10B, 0x07, f.clk_div};
    b.more[1] = {RX, 0x028, 0xF, f.rx_lanes};
    b.more[2] = {RX, 0x020, 0xFF, f.rx_f1};
    b.more[3] = {LMK, 0x13A, 0x1F, f.sysref_div >> 8};
    b.more[4] = {LMK, 0x13B, 0xFF, f.sysref_div & 0xFF};
    size_t k  = 5;
    for (const change &c : at)
        b.more[k++] = c;
    outcome o = b.run(false);
    if (after.t != NONE)
        write_after(b, after);
    b.wait(5000);
    framed r{false, look(b)};
    r.linked = o.link[0] && o.link[1] && r.s.link[0] && r.s.link[1];
    return r;
}

TEST(ChipFidelityFraming, ChannelSwapAndCrossedLanesOnEachFraming)
{
    const change swap{ADC, 0x564, 0x01, 0x01};
    const change cross0{ADC, 0x5B2, 0xFF, 0x11}, cross1{ADC, 0x5B3, 0xFF, 0x00};
    bringup unused;  // check_samples looks at the card again only for S_FRESH and S_REPEATS
    for (const framing &f : framings) {
        SCOPED_TRACE(f.what);
        framed plain = bring_up_framed(f, {}, {});
        ASSERT_TRUE(plain.linked) << "the framing does not link";
        ASSERT_TRUE(plain.s.flowing) << "no samples";
        const std::vector<uint32_t> &ref = plain.s.words;

        framed swapped = bring_up_framed(f, {swap}, {});
        EXPECT_TRUE(swapped.linked);
        check_samples(unused, S_SWAPPED, swapped.s, ref);
        framed swapped_after = bring_up_framed(f, {}, swap);
        EXPECT_TRUE(swapped_after.linked);
        check_samples(unused, S_SWAPPED, swapped_after.s, ref);

        framed crossed = bring_up_framed(f, {cross0, cross1}, {});
        EXPECT_EQ(crossed.linked, f.crossed != S_NONE);
        check_samples(unused, f.crossed, crossed.s, ref);
    }
}

}  // namespace

// ---- Lock takes the chip's time ------------------------------------------------

// A loop disturbed and restored after bring-up: lock detect comes back only
// after the programmed count of phase-detector cycles (and the VCO
// calibration where a write starts one), never before, on the card's clock.
struct timing_row {
    const char *what;
    change      chg[2];   // written after bring-up; a restore change goes back at once
    int         lock;     // 1 PLL1 (0x182), 2 PLL2 (0x183), 3 the HMC835 pair (0x12 bit 1)
    double      us;       // from the last write to lock detect
};

// PLL1: its acquisition, then 8192 cycles of 10 MHz; at 4096 cycles half
// that. PLL2: the VCO calibration the PLL2_N write starts, then 8192 cycles
// of 50 MHz. HMC835: its 512-cycle window count at 10 MHz, after the autocal
// a new N starts.
constexpr double PLL2_CAL_US = 1000.0;  // the card's VCO calibration time
constexpr double HMC_CAL_US  = 100.0;  // the HMC835's autocal time

// PLL1 acquires in 100 us at the bring-up's 10 MHz phase detector and
// 450 uA (PLL1_CP_GAIN 4), as the inverse of the loop's natural frequency,
// sqrt(phase detector rate x current).
double pll1_acquire_us(double pfd_mhz, double cp_ua) { return 100.0 * std::sqrt(10.0 * 450.0 / (pfd_mhz * cp_ua)); }

const timing_row timing_rows[] = {
    {"PLL1_N away and back", {{LMK, 0x15A, 0xFF, 0x0B, true}}, 1, pll1_acquire_us(10, 450) + 819.2},
    {"PLL1_DLD_CNT 4096, PLL1_N away and back", {{LMK, 0x15C, 0x3F, 0x10}, {LMK, 0x15A, 0xFF, 0x0B, true}}, 1,
     pll1_acquire_us(10, 450) + 409.6},
    {"PLL1_CP_GAIN 0 (50 uA), PLL1_N away and back", {{LMK, 0x15B, 0x0F, 0x00}, {LMK, 0x15A, 0xFF, 0x0B, true}},
     1, pll1_acquire_us(10, 50) + 819.2},
    {"PLL1_CP_GAIN 15 (1550 uA), PLL1_N away and back",
     {{LMK, 0x15B, 0x0F, 0x0F}, {LMK, 0x15A, 0xFF, 0x0B, true}}, 1, pll1_acquire_us(10, 1550) + 819.2},
    {"PLL1 at a 5 MHz phase detector (CLKin0_R 2, PLL1_N 20)", {{LMK, 0x154, 0xFF, 2}, {LMK, 0x15A, 0xFF, 20}}, 1,
     pll1_acquire_us(5, 450) + 1638.4},
    {"PLL2_N written again", {{LMK, 0x168, 0x00, 0x00}}, 2, PLL2_CAL_US + 163.84},
    {"HMC835 lock-detect training restarted", {{HMC, 0x07, 0x100000, 0x100000, true}}, 3, 51.2},
    {"HMC835 N away and back", {{HMC, 0x03, 0x7FFFF, 0x191, true}}, 3, HMC_CAL_US + 51.2},
};

bool locked(bringup &b, int lock)
{
    if (lock == 3)
        return (b.hmc_read(0x12) & 2) != 0;
    return (b.lmk_read(lock == 1 ? 0x182 : 0x183) & 2) != 0;
}

TEST(ChipFidelityTiming, LockDetectWaitsForItsCount)
{
    for (const timing_row &t : timing_rows) {
        SCOPED_TRACE(t.what);
        bringup b;
        outcome o = b.run(false);
        ASSERT_TRUE(o.lmk_locked && o.hmc_locked);
        for (const change &c : t.chg) {
            if (c.t == NONE)
                continue;
            uint32_t tool = tool_value(c.t, c.reg);
            for (uint32_t v : {(tool & ~c.mask) | c.val, tool}) {
                c.t == LMK ? b.lmk(c.reg, v) : b.hmc(c.reg, v);
                if (!c.restore)
                    break;
            }
        }
        uint64_t from = b.now;
        // each look takes some SPI traffic: lock detect rose after the start
        // of the last look that missed it and before the end of the first that saw it
        uint64_t before = from;
        bool     seen_lock = false;
        for (int i = 0; i < 400 && !seen_lock; ++i) {
            uint64_t at = b.now;
            seen_lock   = locked(b, t.lock);
            if (!seen_lock)
                before = at;
        }
        ASSERT_TRUE(seen_lock) << "never locks again";
        double lo = static_cast<double>(before - from) / 1000.0, hi = static_cast<double>(b.now - from) / 1000.0;
        EXPECT_LE(lo, t.us) << "still unlocked after the count";
        EXPECT_GE(hi, t.us) << "locked before the count";
    }
}
