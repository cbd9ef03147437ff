// The card's register fields: the compile-time check that every chip's and
// core's fields fit their registers, and the fields that span registers as
// the LMK04828 decodes them.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "chips/lmk04828_decode.h"
#include "chips/reg_row.h"

namespace {

// A small register file: a read-only status register and three writable
// ones, the top one with four bits.
constexpr reg_row rows[] = {
    {0x0, 0, 0x00, 0x00, "status"},
    {0x1, 0, 0x00, 0x0F, "top"},
    {0x2, 0, 0x00, 0xFF, "middle"},
    {0x3, 0, 0x00, 0xFF, "low"},
};
constexpr auto map = make_reg_map<4, 1>(rows);

constexpr reg_field status_bit {0x0, 7, 1, "any bit of a read-only register"};
constexpr reg_field top_low    {0x1, 0, 2, "top [1:0]"};
constexpr reg_field top_high   {0x1, 2, 2, "top [3:2]"};
constexpr reg_field past_top   {0x1, 3, 2, "top [4:3]: bit 4 is not writable"};
constexpr reg_field over_low   {0x1, 1, 1, "top [1]: inside top_low"};
constexpr reg_field no_reg     {0x5, 0, 1, "no such register"};
constexpr reg_field empty      {0x2, 0, 0, "no bits"};
constexpr reg_field mid_low4   {0x2, 0, 4, "middle [3:0]"};

constexpr reg_wide wide18 {{{0x1, 0, 2, "[17:16]"}, {0x2, 0, 8, "[15:8]"}, {0x3, 0, 8, "[7:0]"}}, 3, "18 bits"};
constexpr reg_wide wide12 {{{0x2, 0, 4, "[11:8]"}, {0x3, 0, 8, "[7:0]"}}, 2, "12 bits"};
constexpr reg_wide none   {{}, 0, "no parts"};

constexpr const reg_field *good[]       = {&status_bit, &top_low, &top_high, &mid_low4};
constexpr const reg_field *outside[]    = {&past_top};
constexpr const reg_field *overlapping[] = {&top_low, &over_low};
constexpr const reg_field *missing[]    = {&no_reg};
constexpr const reg_field *zero_width[] = {&empty};
constexpr const reg_field *status_only[] = {&status_bit};
constexpr const reg_field *top_high_only[] = {&top_high};
constexpr const reg_field *top_low_only[]  = {&top_low};
constexpr const reg_wide  *w18[]        = {&wide18};
constexpr const reg_wide  *w12[]        = {&wide12};
constexpr const reg_wide  *w_none[]     = {&none};
constexpr const reg_wide  *w_twice[]    = {&wide12, &wide12};

static_assert(fields_fit(map, good));
static_assert(!fields_fit(map, outside));
static_assert(!fields_fit(map, overlapping));
static_assert(!fields_fit(map, missing));
static_assert(!fields_fit(map, zero_width));
static_assert(fields_fit(map, status_only, w18));
static_assert(fields_fit(map, top_high_only, w18));  // top [3:2] beside the part top [1:0]
static_assert(!fields_fit(map, top_low_only, w18));  // top [1:0] as a field and as a part
static_assert(!fields_fit(map, good, w12));          // middle [3:0] as a field and as a part
static_assert(!fields_fit(map, status_only, w_none));
static_assert(!fields_fit(map, status_only, w_twice));

TEST(RegWide, JoinsItsPartsMostSignificantFirstAndOnlyTheirBits)
{
    struct {
        uint8_t  reg[4];
        uint32_t v18, v12;
    } cases[] = {
        {{0x00, 0x00, 0x00, 0x00}, 0x00000, 0x000},
        {{0x00, 0x03, 0x45, 0x67}, 0x34567, 0x567},
        {{0xFF, 0xFD, 0xA5, 0x5A}, 0x1A55A, 0x55A},  // bits outside the parts are not read
        {{0x00, 0x00, 0x00, 0x01}, 0x00001, 0x001},
        {{0x00, 0x02, 0x00, 0x00}, 0x20000, 0x000},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(wide18.of(c.reg), c.v18);
        EXPECT_EQ(wide12.of(c.reg), c.v12);
    }
    static_assert(wide18.low().addr == 0x3 && wide12.low().addr == 0x3);
}

// The LMK04828's fields over several registers, from a register file set
// byte by byte as the datasheet splits them; stray bits above a field's top
// part belong to other fields.
TEST(RegWide, Lmk04828CountersAndDividersSpanTheirRegisters)
{
    uint8_t reg[0x200];
    std::memset(reg, 0, sizeof reg);
    reg[0x13A] = 0xEC;  // [4:0] SYSREF_DIV[12:8] = 0x0C
    reg[0x13B] = 0x00;
    reg[0x166] = 0xFE;  // PLL2_FCAL_DIS and others above PLL2_N[17:16] = 2
    reg[0x167] = 0x34;
    reg[0x168] = 0x56;
    reg[0x155] = 0xC1;  // CLKin1_R[13:8] = 1
    reg[0x156] = 0x2C;
    reg[0x160] = 0xF1;  // PLL2_R[11:8] = 1
    reg[0x161] = 0x02;
    reg[0x16A] = 0x60;  // SYSREF_REQ_EN above PLL2_DLD_CNT[13:8] = 0x20
    reg[0x16B] = 0x10;
    reg[0x159] = 0x3F;  // PLL1_N = 0x3FFF, the largest
    reg[0x15A] = 0xFF;

    lmk04828_fields f = lmk04828_fields_of(span_of(reg));
    EXPECT_EQ(f.sysref_div, 3072u);
    EXPECT_EQ(f.pll2_n, 2u * 65536 + 0x34 * 256 + 0x56);
    EXPECT_EQ(f.clkin_r[1], 256u + 44);
    EXPECT_EQ(f.clkin_r[0], 0u);
    EXPECT_EQ(f.pll2_r, 256u + 2);
    EXPECT_EQ(f.pll2_dld_cnt, 0x20u * 256 + 0x10);
    EXPECT_EQ(f.pll1_n, 16383u);
}

}  // namespace
