// The GPIO core, the JESD204 receivers' register files, the sample FIFOs and
// the sample path of the simulated card, through raw window accesses.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "card/state_file.h"
#include "bringup_config.h"

namespace {

// sin(x) by its series after reduction to [-pi, pi]: the C library's own sin
// uses an instruction the e500mc lacks (mffsl), and these tests also run on
// the carrier's processor under emulation.
double portable_sin(double x)
{
    x -= 2 * M_PI * std::floor(x / (2 * M_PI) + 0.5);
    double term = x, sum = x;
    for (int n = 1; n < 12; ++n) {
        term *= -x * x / ((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

using fresh_card  = bringup_config::sim_card;
using linked_card = bringup_config::bringup;

// The two 12-bit samples of a FIFO word, two's complement as the tool reads them.
int sample_a(uint32_t w) { int u = static_cast<int>(w >> 20); return u > 2047 ? u - 4096 : u; }
int sample_b(uint32_t w) { int u = static_cast<int>((w >> 4) & 0xFFF); return u > 2047 ? u - 4096 : u; }

// ---- GPIO ---------------------------------------------------------------------

TEST(GpioModel, ReadOnlyRegistersShowWhatTheCardSets)
{
    fresh_card c;
    c.card->bench.ordering_option_b = 1;
    struct row { uint32_t off, value; };
    const row rows[] = {
        {0x000, 0x1},        {0x024, 0x0},        {0x02C, 0x0},        {0x030, 0x0},
        {0x034, 0x0},        {0x038, 0x0},        {0x044, 0x0},        {0x050, 0x0},
        {0x078, 0x60006000}, {0xFF8, 0x12000000}, {0xFFC, 0x54414E47},
    };
    for (const row &x : rows) {
        SCOPED_TRACE(x.off);
        // a write to a read-only register changes nothing
        c.w(0x5000 + x.off, 0xA5A5A5A5);
        EXPECT_EQ(c.r(0x5000 + x.off), x.value);
    }
    // the strap follows the bench
    c.card->bench.ordering_option_b = 0;
    EXPECT_EQ(c.r(0x5000), 0u);
}

TEST(GpioModel, SyncLineAndLmkReset)
{
    fresh_card c;
    uint32_t before = c.card->clocks.sync_pulses;
    // a rising edge of the SYNC line is one pulse; holding it high is not another
    c.w(0x504C, 1);
    c.w(0x504C, 1);
    EXPECT_EQ(c.card->clocks.sync_pulses, before + 1);
    c.w(0x504C, 0);
    c.w(0x504C, 1);
    EXPECT_EQ(c.card->clocks.sync_pulses, before + 2);

    // LMK04828_RST high puts the LMK04828's registers back to power-on
    uint8_t por = c.card->lmk.reg[0x100];
    c.card->lmk.reg[0x100] = static_cast<uint8_t>(por ^ 0x5A);
    c.w(0x5040, 1);
    EXPECT_EQ(c.card->lmk.reg[0x100], por);
}

TEST(GpioModel, OverrangeAndPeakHoldUntilCleared)
{
    linked_card c;
    ASSERT_TRUE(c.bring_up());
    c.card->bench.converter = CONVERTER_IDEAL;  // the input's noise alone
    for (int i = 0; i < 4; ++i) {
        c.card->bench.input[i].amplitude = 1500;
        c.card->bench.input[i].noise_rms = 2;
    }
    // input 0 (ADC0 A) at 1500 codes with noise 2: peak 1500 + 3 sigma
    EXPECT_EQ(c.r(0x502C), 1506u);
    EXPECT_EQ(c.r(0x5024), 0u);
    // driven past full scale: overrange and a peak of 2048
    c.card->bench.input[0].amplitude = 2300;
    EXPECT_EQ(c.r(0x5024), 0x1u);
    EXPECT_EQ(c.r(0x502C), 2048u);
    // back to a small signal: both hold until ADC_RANGE_CLR
    c.card->bench.input[0].amplitude = 100;
    EXPECT_EQ(c.r(0x5024), 0x1u);
    EXPECT_EQ(c.r(0x502C), 2048u);
    c.w(0x5028, 1);
    EXPECT_EQ(c.r(0x5028), 0u);  // the clear bit reads 0
    EXPECT_EQ(c.r(0x5024), 0u);
    EXPECT_EQ(c.r(0x502C), 106u);
    EXPECT_EQ(c.r(0x5030), 1506u);  // the other channels re-acquire their own peak
}

// Writes that change no clock input are plain stores: a card that takes a
// stream of them while its PLLs relock and its links retrain reads, at every
// moment, what a card left alone reads. The relock: VCXO_EN off and on again
// (the HMC835s, PLL2 and PLL1 lock again, the links retrain; a SYNC pulse
// later), the writes every 15 us.
TEST(GpioModel, WritesThatChangeNoClockInputChangeNothingTheCardShows)
{
    linked_card busy, idle;
    ASSERT_TRUE(busy.bring_up());
    ASSERT_TRUE(idle.bring_up());
    idle.now = busy.now;
    constexpr struct {
        uint32_t off, val;
    } plain[] = {
        {0x5FF4, 0x5A5A5A5A},  // SCRATCH
        {0x5014, 0x5},         // USER_LED
        {0x5010, 0x1},         // TRIG_CTRL
        {0x1070, 0x1},         // the LMK04828 controller's chip select
        {0x8000, 0x1},         // a FIFO read port
        {0xA000, 0x1},         // nothing decodes it
    };
    for (linked_card *c : {&busy, &idle}) {
        c->w(0x5004, 0);
        c->w(0x5004, 1);
    }
    for (int step = 0; step < 300; ++step) {
        for (const auto &p : plain)
            busy.w(p.off, p.val);
        idle.wait(std::size(plain));  // the same time: 1 us an access
        if (step == 250)
            for (linked_card *c : {&busy, &idle}) {
                c->w(0x504C, 1);  // SYNC once the PLLs have locked again
                c->w(0x504C, 0);
            }
        ASSERT_EQ(busy.now, idle.now);
        for (uint32_t off : {0x5044u, 0x5050u, 0x6038u, 0x7038u, 0x5078u})
            ASSERT_EQ(busy.r(off), idle.r(off)) << "step " << step << " offset " << std::hex << off;
        busy.wait(4);
        idle.wait(4);
    }
    // the relock is over and the links are back
    EXPECT_EQ(busy.r(0x5044), 3u);
    EXPECT_EQ(busy.r(0x6038), 0x10001u);
    EXPECT_EQ(idle.r(0x6038), 0x10001u);
}

// A write stores without bringing the clock tree up to date only where it
// changes no clock input: any write of any register of the GPIO core or a
// receiver that changes a field the tree is computed from is followed by
// the tree at that moment.
TEST(CardWrites, EveryWriteThatChangesAClockInputUpdatesTheClockTree)
{
    auto inputs = [](const card_state &card) {
        clock_inputs in{};  // padding zeroed too, for the comparison
        in = card_clock_inputs(card);
        return in;
    };
    int changing = 0;
    for (uint32_t block : {0x5000u, 0x6000u, 0x7000u}) {
        for (uint32_t reg = 0; reg < 0x1000; reg += 4) {
            for (uint32_t value : {0xFFFFFFFFu, 0u}) {
                fresh_card   c;
                clock_inputs before = inputs(*c.card);
                c.w(block + reg, value);
                clock_inputs after = inputs(*c.card);
                if (std::memcmp(&before, &after, sizeof before) != 0) {
                    ++changing;
                    ASSERT_EQ(c.card->view.at_ns, c.now) << "0x" << std::hex << block + reg << " = 0x" << value;
                }
            }
        }
    }
    EXPECT_GT(changing, 0);  // the probe reaches the lines and the receivers' configuration
}

// The window's decoding: every aligned offset of a block reaches its core,
// the rest of the 32-bit space and every misaligned access reach nothing
// (the bus floats high; a bad access counted). A FIFO block takes writes
// without complaint and reads 0 but at its port.
TEST(CardWindow, EachOffsetReachesItsBlockOrNothing)
{
    constexpr uint32_t ANY = 0xDEADBEEF;  // a value not checked here
    constexpr struct {
        uint32_t    off;
        uint32_t    read;        // what a fresh card reads
        bool        bad;         // counted as a bad access, read or write
        bool        needs_time;  // card_read_needs_time
    } cases[] = {
        {0x00000000, 0xFFFFFFFF, true,  false},  // below the first block
        {0x00000FFC, 0xFFFFFFFF, true,  false},
        {0x00001000, ANY,        false, false},  // the LMK04828's controller, idle
        {0x00004FFC, ANY,        false, false},  // the second AD9234's controller, idle
        {0x00005FF8, 0x12000000, false, false},  // GPIO VER
        {0x00005FF6, 0xFFFFFFFF, true,  false},  // misaligned
        {0x00005FF5, 0xFFFFFFFF, true,  false},
        {0x00006038, ANY,        false, true},   // a receiver
        {0x00007FFC, ANY,        false, true},
        {0x00008000, 0,          false, true},   // an empty FIFO's port: its last word, 0 after power-on
        {0x00008004, 0,          false, true},   // beside the port
        {0x00009FFC, 0,          false, true},
        {0x0000A000, 0xFFFFFFFF, true,  false},  // above the last block
        {0x00010000, 0xFFFFFFFF, true,  false},
        {0x00015000, 0xFFFFFFFF, true,  false},  // a GPIO offset 64 KiB higher
        {0xFFFFFFFC, 0xFFFFFFFF, true,  false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << "offset 0x" << std::hex << k.off);
        fresh_card c;
        EXPECT_EQ(card_read_needs_time(*c.card, k.off), k.needs_time);
        const uint64_t accesses = c.card->accesses, bad = c.card->bad_accesses;
        uint32_t v = c.r(k.off);
        if (k.read != ANY) {
            EXPECT_EQ(v, k.read);
        }
        EXPECT_EQ(c.card->accesses, accesses + 1);
        EXPECT_EQ(c.card->bad_accesses, bad + (k.bad ? 1 : 0));
        c.w(k.off, 0);
        EXPECT_EQ(c.card->accesses, accesses + 2);
        EXPECT_EQ(c.card->bad_accesses, bad + (k.bad ? 2 : 0));
    }
}

// ---- JESD204 ------------------------------------------------------------------

TEST(Jesd204Model, ResetCompletesOnlyWithTheCoreClock)
{
    fresh_card c;
    // no core clock yet: the reset bit stays set
    c.w(0x6004, 1);
    EXPECT_EQ(c.r(0x6004), 1u);
    EXPECT_EQ(c.r(0x7004), 0u);

    linked_card l;
    ASSERT_TRUE(l.bring_up());
    // with the core clock running the reset clears itself
    l.w(0x6004, 1);
    EXPECT_EQ(l.r(0x6004), 0u);
    // a linked core reports sync and the captured SYSREF
    EXPECT_EQ(l.r(0x7038), 0x10001u);
}

// ---- FIFOs --------------------------------------------------------------------

TEST(FifoModel, FillsAtTheSampleRateToItsDepth)
{
    linked_card c;
    ASSERT_TRUE(c.bring_up());
    // reset: both FIFOs empty, the ports read 0
    c.w(0x5074, 4);
    EXPECT_EQ(c.r(0x5078), 0x60006000u);
    EXPECT_EQ(c.r(0x8000), 0u);
    c.w(0x5074, 0);
    // write enable: 1000 samples per microsecond at 1 GSPS
    c.w(0x5074, 8);
    EXPECT_EQ(c.r(0x5078), 0x03E803E8u);  // 1 us later: 1000 words each, no flag
    c.wait(10);
    // full: the 12-bit count wraps to 0, the full flag is set
    EXPECT_EQ(c.r(0x5078), 0x10001000u);
    // a read makes room and the next sample enters: a full FIFO stays full
    c.r(0x8000);
    EXPECT_EQ(c.r(0x5078), 0x10001000u);
    // without write enable the FIFO drains
    c.w(0x5074, 0);
    for (int i = 0; i < 4095; ++i)
        c.r(0x8000);
    EXPECT_EQ(c.r(0x5078) & 0xFFFF, 0x2001u);  // one word left: almost empty
    uint32_t last = c.r(0x8000);
    EXPECT_EQ(c.r(0x5078) & 0xFFFF, 0x6000u);  // empty
    // an empty FIFO's port repeats its last word and pops nothing
    EXPECT_EQ(c.r(0x8000), last);
    EXPECT_EQ(c.r(0x8000), last);
    EXPECT_EQ(c.r(0x5078), 0x10006000u);  // ADC 1's FIFO still full
    // only the port itself is decoded in the block
    EXPECT_EQ(c.r(0x9004), 0u);
    EXPECT_EQ(c.r(0x5078), 0x10006000u);
}

TEST(FifoModel, WordsAreTheChannelsTonesInOrder)
{
    linked_card c;
    ASSERT_TRUE(c.bring_up());
    c.card->bench.converter = CONVERTER_IDEAL;  // the samples exactly
    for (int i = 0; i < 4; ++i)
        c.card->bench.input[i].noise_rms = 0;
    c.card->bench.input[2] = analog_input{50.0e6, 2047.0, 90.0, 0.0};
    c.refill();
    uint32_t tails = 0;
    for (int adc = 0; adc < 2; ++adc) {
        const analog_input &a = c.card->bench.input[2 * adc];
        const analog_input &b = c.card->bench.input[2 * adc + 1];
        for (int k = 0; k < 4096; ++k) {
            uint32_t word = c.r(0x8000 + 0x1000 * static_cast<uint32_t>(adc));
            auto tone = [k](const analog_input &in) {
                double v = in.amplitude * portable_sin(2 * M_PI * in.freq_hz * k / 1e9 + in.phase_deg * M_PI / 180);
                return static_cast<int>(std::floor(std::fmin(2047, std::fmax(-2048, v)) + 0.5));
            };
            // channel A in the upper half, B in the lower
            ASSERT_NEAR(sample_a(word), tone(a), 1) << adc << " " << k;
            ASSERT_NEAR(sample_b(word), tone(b), 1) << adc << " " << k;
            tails |= word & 0x000F000F;
        }
    }
    // the ADCs are set to send PN noise in the tail bits (0x571 bit 6)
    EXPECT_EQ(tails, 0x000F000Fu);
}

TEST(FifoModel, NoiseIsDeterministicForASeed)
{
    auto block = [](uint32_t seed) {
        linked_card c;
        EXPECT_TRUE(c.bring_up());
        c.card->bench.seed = seed;
        c.refill();
        std::vector<uint32_t> words;
        for (int k = 0; k < 256; ++k)
            words.push_back(c.r(0x9000));
        return words;
    };
    std::vector<uint32_t> one = block(7);
    EXPECT_EQ(block(7), one);
    EXPECT_NE(block(8), one);
}

TEST(FifoModel, FaultsNeverFillsAndTestWords)
{
    linked_card c;
    ASSERT_TRUE(c.bring_up());
    // ADC 1's FIFO never fills: one full, the other empty
    c.card->bench.fifo[1].fault = FIFO_FAULT_NEVER_FILLS;
    c.refill();
    EXPECT_EQ(c.r(0x5078), 0x60001000u);
    EXPECT_EQ(c.r(0x9000), 0u);

    // test words arrive in a cycle in place of samples
    fifo_bench &fb     = c.card->bench.fifo[0];
    fb.fault           = FIFO_FAULT_TEST_WORDS;
    fb.test_word_count = 3;
    fb.test_words[0] = 0x7FF08000, fb.test_words[1] = 0xFFF0000F, fb.test_words[2] = 0x00107FFF;
    c.refill();
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(c.r(0x8000), fb.test_words[k % 3]);
}

TEST(FifoModel, FormatsAlongTheChain)
{
    linked_card c;
    ASSERT_TRUE(c.bring_up());
    auto adc_write = [&c](uint32_t reg, uint32_t v) { c.adc(0, reg, v); };
    auto first_word = [&c] {
        c.refill();
        return c.r(0x8000);
    };
    adc_write(0x008, 0x03);  // both channels
    adc_write(0x571, 0x14);  // tail bits 0, not PN noise
    adc_write(0x550, 0x02);  // positive full scale
    // two's complement from the ADC, passed on as is
    EXPECT_EQ(first_word(), 0x7FF07FF0u);
    // the FPGA's format bit turns it into offset binary
    c.w(0x5028, 2);
    EXPECT_EQ(first_word(), 0xFFF0FFF0u);
    c.w(0x5028, 0);
    // the ADC sending offset binary: the FPGA takes it for two's complement
    adc_write(0x561, 0x00);
    EXPECT_EQ(first_word(), 0xFFF0FFF0u);
    adc_write(0x561, 0x01);
    // ramp: +1 per sample from the write enable
    adc_write(0x550, 0x0F);
    first_word();
    EXPECT_EQ(c.r(0x8000), 0x00100010u);
    EXPECT_EQ(c.r(0x8000), 0x00200020u);
    // checkerboard alternates 0xAAA and 0x555
    adc_write(0x550, 0x04);
    EXPECT_EQ(first_word(), 0xAAA0AAA0u);
    EXPECT_EQ(c.r(0x8000), 0x55505550u);
}

}  // namespace
