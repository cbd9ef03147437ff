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

// An offset or virtual time at the ends of its range (a damaged card) gives
// a time modulo 2^64, never a signed overflow (the sanitizer build traps
// one), and switching back and forth keeps the card's time.
TEST(TimeBase, OffsetsAtTheEndsOfTheRangeDoNotOverflow)
{
    for (int64_t offset : {INT64_MAX, INT64_MIN, INT64_MAX - 5}) {
        SCOPED_TRACE(offset);
        card_time t{};
        t.mode           = CARD_CLOCK_WALL;
        t.wall_offset_ns = offset;
        uint64_t before = wall_now_ns();
        uint64_t now    = card_time_now(t);
        uint64_t after  = wall_now_ns();
        EXPECT_LE(now - (before + static_cast<uint64_t>(offset)), after - before);
        card_time_set_mode(t, CARD_CLOCK_VIRTUAL);
        EXPECT_LE(t.virtual_ns - now, wall_now_ns() - before);
        card_time_set_mode(t, CARD_CLOCK_WALL);
        EXPECT_LE(card_time_now(t) - t.virtual_ns, wall_now_ns() - before);
    }
    card_time t{};
    t.mode       = CARD_CLOCK_VIRTUAL;
    t.virtual_ns = UINT64_MAX;
    card_time_set_mode(t, CARD_CLOCK_WALL);
    EXPECT_LE(card_time_now(t) - UINT64_MAX, 1000000000u);
}

}  // namespace
