// The card's time base: the virtual clock moves only by the attachment's
// accesses and sleeps, switching goes on from the card's time, and a run on
// the virtual clock is the same every time.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "card/state_file.h"
#include "files.h"

namespace {

constexpr uint32_t SCRATCH = 0x5FF4;

TEST(TimeBase, VirtualClockMovesByAccessesAndSleepsOnly)
{
    cli::temp_dir dir;
    char err[512] = "";
    card_file f{};
    ASSERT_EQ(card_attach(&f, dir.file("card").c_str(), err, sizeof err), 0) << err;
    EXPECT_FALSE(card_file_sleep_us(&f, 10));  // the wall clock: the caller sleeps

    card_time_set_mode(f.card->time, CARD_CLOCK_VIRTUAL);
    uint64_t t0 = card_time_now(f.card->time);
    EXPECT_EQ(card_time_now(f.card->time), t0);
    card_file_write32(&f, SCRATCH, 1);
    card_file_read32(&f, SCRATCH);
    EXPECT_EQ(card_time_now(f.card->time), t0 + 2 * CARD_ACCESS_NS);
    EXPECT_TRUE(card_file_sleep_us(&f, 250));
    EXPECT_EQ(card_time_now(f.card->time), t0 + 2 * CARD_ACCESS_NS + 250000);
    // a count the system refuses as a sleep sleeps nothing
    EXPECT_TRUE(card_file_sleep_us(&f, 1000000));
    EXPECT_TRUE(card_file_sleep_us(&f, -1));
    EXPECT_EQ(card_time_now(f.card->time), t0 + 2 * CARD_ACCESS_NS + 250000);

    // back on the wall clock the card's time goes on from there
    uint64_t v = card_time_now(f.card->time);
    card_time_set_mode(f.card->time, CARD_CLOCK_WALL);
    uint64_t w = card_time_now(f.card->time);
    EXPECT_GE(w, v);
    EXPECT_LT(w - v, 1000000000u);
    card_detach(&f);
}

// The SPI controller's status, polled after a frame, as the tool polls it:
// on the virtual clock the number of polls is the frame's length in accesses.
int polls_until_done(card_file &f)
{
    card_file_write32(&f, 0x1060, 0x01180818);
    card_file_write32(&f, 0x1068, 0x80030000);  // read LMK04828 0x003
    int polls = 1;
    while ((card_file_read32(&f, 0x1064) & 1) == 0)
        ++polls;
    return polls;
}

TEST(TimeBase, PollCountsAreTheSameInEveryRun)
{
    int polls[2] = {0, 0};
    for (int &p : polls) {
        cli::temp_dir dir;
        char err[512] = "";
        card_file f{};
        ASSERT_EQ(card_attach(&f, dir.file("card").c_str(), err, sizeof err), 0) << err;
        card_time_set_mode(f.card->time, CARD_CLOCK_VIRTUAL);
        p = polls_until_done(f);
        card_detach(&f);
    }
    // 26 clocks at 20 MHz: 1.3 us, two accesses of 1 us
    EXPECT_EQ(polls[0], 2);
    EXPECT_EQ(polls[1], 2);
}

}  // namespace
