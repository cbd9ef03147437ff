// What a bench engineer sees when the brought-up card is disturbed: the
// LMK04828 held in reset, a clock that settles while nobody looks, receiver
// registers changed under a running link, and the status view's account of
// a scenario.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bringup_config.h"
#include "card/state_file.h"

namespace {

using namespace bringup_config;

constexpr uint32_t SYNC_STATUS0 = 0x6038;

TEST(Review, LmkHeldInResetDrivesNoClock)
{
    bringup b;
    ASSERT_TRUE(b.bring_up());
    // LMK04828_RST high: the chip runs no PLL and drives neither its outputs nor OSCout
    b.gpio(0x040, 1);
    b.wait(5000);
    EXPECT_EQ(b.r(0x5044), 0u);      // no lock on LD1/LD2
    EXPECT_EQ(b.r(0x5050) & 1, 0u);  // the HMC835 pair loses its reference
    EXPECT_EQ(b.r(SYNC_STATUS0) & 1, 0u);
    EXPECT_EQ(b.view().core_clock_hz, 0.0);
    std::string held = b.status();
    EXPECT_NE(held.find("LMK04828      held in reset (GPIO LMK04828_RST)\n"), std::string::npos) << held;
    EXPECT_NE(held.find("PLL2          off: LMK04828 held in reset (GPIO LMK04828_RST)"), std::string::npos)
        << held;
    // released, the chip wakes with its power-on values: no link until programmed again
    b.gpio(0x040, 0);
    b.wait(20000);
    EXPECT_EQ(b.r(SYNC_STATUS0) & 1, 0u);
    EXPECT_TRUE(b.bring_up());
}

TEST(Review, LinkTrainsOnceItsClockSettlesEvenUnobserved)
{
    bringup b;
    ASSERT_TRUE(b.bring_up());
    // HMC835 N 401: the ADCs run at 1002.5 MSPS, off the 250 MHz core clock
    b.hmc(3, 401);
    EXPECT_EQ(b.r(SYNC_STATUS0) & 1, 0u);
    // N 400 again: the pair relocks after its autocal and lock-detect count, the link retrains on the running SYSREF
    b.hmc(3, 400);
    b.wait(10000);
    // the first look 10 ms later finds the link up, as on the card
    EXPECT_EQ(b.r(SYNC_STATUS0) & 1, 1u);
}

TEST(Review, ReceiverTakesItsRegistersAtReset)
{
    bringup b;
    ASSERT_TRUE(b.bring_up());
    // K-1 15 under a running link: the core keeps what it took at reset release
    b.w(0x6024, 0x0F);
    b.wait(1000);
    EXPECT_EQ(b.r(SYNC_STATUS0) & 1, 1u);
    EXPECT_NE(b.status().find("core 0        configuration registers changed since it left reset"),
              std::string::npos);
    // the core's reset makes it take K 16: the two ends disagree, the link stays down
    b.w(0x6004, 1);
    b.wait(10000);
    EXPECT_EQ(b.r(SYNC_STATUS0) & 1, 0u);
    std::string s = b.status();
    EXPECT_NE(s.find("link 0        down: core 0: K 16, the ADC sends K 32"), std::string::npos) << s;
    EXPECT_EQ(s.find("changed since it left reset"), std::string::npos) << s;
}

TEST(Review, StatusNamesTheHiddenLockBit)
{
    bringup b;
    b.card->bench.clocks.lmk_one_ld = 1;  // only PLL1's bit reports lock
    ASSERT_TRUE(b.bring_up());
    EXPECT_EQ(b.lmk_read(0x183) & 2, 0u);
    std::string s = b.status();
    EXPECT_NE(s.find("PLL2          locked, but readback 0x183 shows no lock (scenario)"), std::string::npos) << s;
}

}  // namespace
