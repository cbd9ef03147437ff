// zt_delay: one nanosleep of exactly the requested microseconds, nothing
// else. This test program defines nanosleep itself, so the delay's call
// lands here and is recorded instead of sleeping.

#include <gtest/gtest.h>

#include <ctime>
#include <vector>

#include "zt_platform.h"

namespace {

std::vector<timespec> requests;
bool                  remaining_asked;

}  // namespace

extern "C" int nanosleep(const timespec *req, timespec *rem)
{
    requests.push_back(*req);
    remaining_asked = remaining_asked || rem != nullptr;
    return 0;
}

namespace {

TEST(Delay, OneSleepOfTheRequestedTime)
{
    struct row {
        long us;
        long ns;  // the request's nanoseconds
    };
    // The delays the tool uses, the ends of the contract's range, and counts
    // outside it, which go to the system as a request it rejects.
    const row rows[] = {
        {0, 0},           {1, 1000},         {10, 10000},         {500, 500000},
        {1000, 1000000},  {6000, 6000000},   {10000, 10000000},   {300000, 300000000},
        {999999, 999999000}, {1000000, 1000000000}, {5000000, 1000000000}, {-1, 1000000000},
    };
    for (const row &r : rows) {
        requests.clear();
        remaining_asked = false;
        zt_delay(r.us);
        ASSERT_EQ(requests.size(), 1u) << "zt_delay(" << r.us << ")";
        EXPECT_EQ(requests[0].tv_sec, 0) << "zt_delay(" << r.us << ")";
        EXPECT_EQ(requests[0].tv_nsec, r.ns) << "zt_delay(" << r.us << ")";
        EXPECT_FALSE(remaining_asked) << "zt_delay(" << r.us << ")";
    }
}

}  // namespace
