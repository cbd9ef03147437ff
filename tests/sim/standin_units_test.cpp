// The carrier's local-bus bridge as the driver stand-in uses it, on a bus of
// its own: halves in order make one 32-bit access; a half without its other
// half is counted and served as the bridge would.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "standin/lb_bridge.h"

namespace {

struct fake_bus {
    std::map<uint32_t, uint32_t> regs;
    std::vector<std::string>     log;
    int                          mismatches = 0;

    lb_bus bus()
    {
        return lb_bus{this,
                      [](void *c, uint32_t off) {
                          auto *b = static_cast<fake_bus *>(c);
                          b->log.push_back("r " + std::to_string(off));
                          return b->regs[off];
                      },
                      [](void *c, uint32_t off, uint32_t v) {
                          auto *b = static_cast<fake_bus *>(c);
                          b->log.push_back("w " + std::to_string(off) + " " + std::to_string(v));
                          b->regs[off] = v;
                      },
                      [](void *c) { ++static_cast<fake_bus *>(c)->mismatches; }};
    }
};

TEST(LocalBusBridge, HalvesInOrderMakeOneAccess)
{
    fake_bus f;
    lb_bridge_state b{};
    uint16_t d = 0xBEEF;
    EXPECT_TRUE(lb_bridge_request(b, f.bus(), true, 0x5FF4, &d));  // low half latched: hold the bus
    EXPECT_TRUE(f.log.empty());
    d = 0xCAFE;
    EXPECT_FALSE(lb_bridge_request(b, f.bus(), true, 0x5FF6, &d));
    EXPECT_EQ(f.regs[0x5FF4], 0xCAFEBEEFu);

    EXPECT_TRUE(lb_bridge_request(b, f.bus(), false, 0x5FF4, &d));
    EXPECT_EQ(d, 0xBEEF);
    EXPECT_FALSE(lb_bridge_request(b, f.bus(), false, 0x5FF6, &d));
    EXPECT_EQ(d, 0xCAFE);
    EXPECT_EQ(f.log, (std::vector<std::string>{"w 24564 3405692655", "r 24564"}));  // one read for both halves
    EXPECT_EQ(f.mismatches, 0);
}

TEST(LocalBusBridge, AHalfWithoutItsOtherHalf)
{
    fake_bus f;
    f.regs[0x5000] = 0x11112222;
    lb_bridge_state b{};
    // a high half set with no low half latched writes what the latch holds (0)
    uint16_t d = 0x3333;
    EXPECT_FALSE(lb_bridge_request(b, f.bus(), true, 0x5002, &d));
    EXPECT_EQ(f.regs[0x5000], 0x33330000u);
    // a high half get of another word than the latched one reads afresh
    EXPECT_TRUE(lb_bridge_request(b, f.bus(), false, 0x5004, &d));
    EXPECT_FALSE(lb_bridge_request(b, f.bus(), false, 0x5002, &d));
    EXPECT_EQ(d, 0x3333);
    EXPECT_EQ(f.mismatches, 2);
}

}  // namespace
