// The chip register maps as the device walks use them: the write sequences
// that initialisation puts on the wire, decoded from the controller frames,
// and the rows that dumps print.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "devices.h"
#include "mock_bus.h"
#include "reg_desc.h"
#include "spi_sdio.h"
#include "tanager.h"

namespace {

using mock_bus::event;

// One step of an init walk as the chip sees it.
struct step {
    // A sleep carries reg 0, because the defaulted comparison looks at all three fields.
    char     kind;  // 'W' register write, 'S' sleep of the walk
    uint32_t reg;
    uint32_t value;  // value written, or microseconds slept
    bool operator==(const step &) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in step's namespace;
// without it a failed comparison would show a step as raw bytes.
void PrintTo(const step &s, std::ostream *os)
{
    *os << s.kind << " 0x" << std::hex << s.reg << " 0x" << s.value;
}

// Decodes the frames sent to the controller at block into register writes;
// sleeps that follow a status read are the transfer's own polling.
std::vector<step> walk_of(uint32_t block, bool hmc)
{
    std::vector<step> out;
    // The event just before tells a polling sleep from a sleep of the walk, so it is updated for
    // every event, including those that yield no step.
    const event *prev = nullptr;
    for (const event &e : mock_bus::log) {
        // The HMC frame has the register in bits 7:3 and 24 data bits above them: 0x00019018 gives
        // register 0x18 >> 3 = 3 and value 0x190. The other chips' frame has a 15-bit address in
        // bits 30:16 and the data in bits 15:8: 0x01384000 gives register 0x138 and value 0x40.
        // Accesses to the controller's other registers yield no step.
        if (e.kind == event::write && e.offset == block + SDIO_TX_DATA) {
            if (hmc)
                out.push_back({'W', (e.value & 0xFF) >> 3, e.value >> 8});
            else
                out.push_back({'W', (e.value >> 16) & 0x7FFF, (e.value >> 8) & 0xFF});
        } else if (e.kind == event::delay &&
                   !(prev && prev->kind == event::read && prev->offset == block + SDIO_STATUS)) {
            out.push_back({'S', 0, static_cast<uint32_t>(e.us)});
        }
        prev = &e;
    }
    return out;
}

// Runs the device's own init on the mocked bus with the given table. The log is left as it is
// afterwards, so a caller can still look at the raw accesses until the next reset().
std::vector<step> init_walk(spi_dev &dev, const reg_desc *table)
{
    mock_bus::reset();
    // Has to come after reset(), which empties regs; otherwise the transfers' status polls would
    // read 0.
    mock_bus::regs[dev.sdio->reg_offset + SDIO_STATUS] = 1;
    const reg_desc *saved = dev.init_regs;
    // The device object is shared by the tests, so the table is swapped in for this one call and
    // then put back.
    dev.init_regs         = table;
    dev.init(&dev);
    dev.init_regs = saved;
    return walk_of(dev.sdio->reg_offset, &dev == &dev_hmc);
}

std::string dump_of(spi_dev &dev)
{
    // Same bus setup as in init_walk. Registers that nothing has written read as 0, which is why
    // the dumped data in the expected rows is zero.
    mock_bus::reset();
    mock_bus::regs[dev.sdio->reg_offset + SDIO_STATUS] = 1;
    testing::internal::CaptureStdout();
    dev.dump(&dev);
    return testing::internal::GetCapturedStdout();
}

std::vector<std::string> lines_of(const std::string &text)
{
    // A line is taken only when its newline is found: text after the last newline is dropped, and
    // two newlines in a row give an empty string, which DumpRows counts on for the blank last
    // line.
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(text.substr(start, nl - start));
    return out;
}

// Taking the array by reference keeps its length N, which a pointer would lose. The table must
// hold a row with a null desc, since that alone stops the count; the result leaves that row out,
// so 29 entries mean an array of 30.
template <size_t N>
size_t entries(const reg_desc (&table)[N])
{
    size_t n = 0;
    while (table[n].desc != nullptr)
        ++n;
    EXPECT_EQ(n + 1, N) << "one terminator, at the end";
    // The OR is 0 only if each of the four fields is 0, so one comparison covers the whole
    // terminator row.
    EXPECT_EQ(table[n].addr | table[n].flags | table[n].init_val | table[n].reset_val, 0u);
    return n;
}

class ChipMaps : public ::testing::Test {
protected:
    // Bus state is global, so it is cleared here to keep one test's registers and log out of the
    // next.
    void TearDown() override { mock_bus::reset(); }
};

TEST_F(ChipMaps, TableSizesAndFlags)
{
    EXPECT_EQ(entries(hmc835_regs), 29u);
    EXPECT_EQ(entries(lmk04828_regs), 122u);
    EXPECT_EQ(entries(lmk04828_regs_dist_only), 122u);
    EXPECT_EQ(entries(ad9234_regs), 123u);
    // The flags of lmk04828_regs_dist_only are tied to this set through the row-for-row comparison
    // with lmk04828_regs in a later test.
    const std::set<uint8_t> allowed = {0x00, 0x01, 0x02, 0x03, 0x80};
    for (const reg_desc *t : {hmc835_regs, lmk04828_regs, ad9234_regs})
        for (const reg_desc *r = t; r->desc != nullptr; ++r) {
            EXPECT_TRUE(allowed.count(r->flags)) << r->desc;
            // A delay row names no register, so its address must be 0 and its init_val is not held
            // to a register width. Other rows must fit the data field of their chip's frame: 24
            // bits for the HMC835, 8 bits for the other two.
            if (r->flags == REG_DELAY)
                EXPECT_EQ(r->addr, 0u) << r->desc;
            else
                EXPECT_LT(r->init_val, t == hmc835_regs ? 1u << 24 : 1u << 8) << r->desc;
        }
}

TEST_F(ChipMaps, HmcInitSequence)
{
    // Order and repeats both matter here. Register 0x00 is written with 0x20 and then 0 around the
    // sleep, and the last two steps set and clear bit 20 of register 0x07 (0x200844, 0x300844,
    // 0x200844), so a set of registers would not do.
    const std::vector<step> expect = {
        {'W', 0x00, 0x20},     {'S', 0, 10},           {'W', 0x00, 0x0},      {'W', 0x01, 0x3},
        {'W', 0x02, 0xA},      {'W', 0x03, 0x190},     {'W', 0x04, 0x0},      {'W', 0x06, 0x3078A},
        {'W', 0x07, 0x200844}, {'W', 0x08, 0x41BFFF},  {'W', 0x09, 0x146850}, {'W', 0x0A, 0x2046},
        {'W', 0x0B, 0x7C061},  {'W', 0x0C, 0x0},       {'W', 0x0F, 0x1},      {'W', 0x14, 0x630},
        {'W', 0x15, 0xF48A0},  {'W', 0x16, 0x684},     {'W', 0x17, 0xBB},     {'W', 0x18, 0x54C1},
        {'W', 0x19, 0xAB2},    {'W', 0x1A, 0xB29D0B},  {'W', 0x07, 0x300844}, {'W', 0x07, 0x200844},
    };
    const std::vector<step> walk = init_walk(dev_hmc, hmc835_regs);
    EXPECT_EQ(walk, expect);

    // Frequency plan, from what reaches the chip: 100 MHz / REFDIV 10 = 10 MHz
    // at the phase detector, x N 400 = VCO 4000 MHz, / 4 (reg 0x16 [5:0]) =
    // the ADCs' 1000 MHz.
    auto last_write = [&](uint32_t reg) {
        // Registers 0x00 and 0x07 are written more than once, so the scan runs to the end and the
        // latest value wins. A register that was not written gives 0.
        uint32_t v = 0;
        for (const step &s : walk)
            if (s.kind == 'W' && s.reg == reg)
                v = s.value;
        return v;
    };
    // The mask leaves the divider field alone: 0x684 & 0x3F = 4.
    const uint32_t refdiv = last_write(0x02), n = last_write(0x03), outdiv = last_write(0x16) & 0x3F;
    EXPECT_EQ(refdiv, 10u);
    EXPECT_EQ(n, 400u);
    EXPECT_EQ(outdiv, 4u);
    EXPECT_EQ(last_write(0x04), 0u);  // no fraction
    EXPECT_EQ(100'000'000ull / refdiv * n / outdiv, 1'000'000'000ull);
}

TEST_F(ChipMaps, LmkInitSequenceOrder)
{
    // Reset, 0x002, the seven clock groups, 0x138-0x165, the fixed and option
    // registers 0x171/0x172/0x17C/0x17D before PLL2_N, 0x173, and the two
    // lock read-back clears last.
    std::vector<uint32_t> order = {0x000, 0x002};
    // Each clock group spans eight addresses, of which offset 2 is not written. Group 6 therefore
    // ends at 0x100 + 48 + 7 = 0x137, just below the next block.
    for (uint32_t k = 0; k < 7; ++k)
        for (uint32_t d : {0u, 1u, 3u, 4u, 5u, 6u, 7u})
            order.push_back(0x100 + 8 * k + d);
    for (uint32_t a = 0x138; a <= 0x165; ++a)
        order.push_back(a);
    for (uint32_t a : {0x171u, 0x172u, 0x17Cu, 0x17Du})
        order.push_back(a);
    for (uint32_t a = 0x166; a <= 0x16E; ++a)
        order.push_back(a);
    for (uint32_t a : {0x173u, 0x182u, 0x183u})
        order.push_back(a);
    // 2 + 7 * 7 + 46 + 4 + 9 + 3 = 113. It is an ASSERT because the loop below indexes order by
    // the walk's position.
    ASSERT_EQ(order.size(), 113u);

    for (const reg_desc *table : {lmk04828_regs, lmk04828_regs_dist_only}) {
        const std::vector<step> walk = init_walk(dev_lmk, table);
        // Stops the test before the fixed indexes 111 and 112 are used on a shorter walk.
        ASSERT_EQ(walk.size(), 113u);
        for (size_t i = 0; i < walk.size(); ++i) {
            EXPECT_EQ(walk[i].kind, 'W');
            EXPECT_EQ(walk[i].reg, order[i]) << "write " << i + 1;
        }
        EXPECT_EQ(walk.front(), (step{'W', 0x000, 0x80}));  // reset first
        EXPECT_EQ(walk[1], (step{'W', 0x002, 0x00}));
        EXPECT_EQ(walk[111], (step{'W', 0x182, 0x00}));
        EXPECT_EQ(walk[112], (step{'W', 0x183, 0x00}));
    }
}

TEST_F(ChipMaps, LmkTablesDifferInTheExternalClockValues)
{
    struct change {
        uint32_t reg, from, to;
    };
    // Listed in the order the walk writes the registers, since the differences found are compared
    // by position.
    const change expect[] = {
        {0x100, 0x2A, 0x24}, {0x108, 0x2A, 0x24}, {0x10E, 0xF7, 0xFB}, {0x110, 0x38, 0x21},
        {0x113, 0x00, 0x02}, {0x117, 0x10, 0x15}, {0x118, 0x38, 0x21}, {0x11B, 0x00, 0x12},
        {0x11F, 0x10, 0x15}, {0x138, 0x06, 0x40}, {0x13B, 0x50, 0x20}, {0x140, 0x01, 0xF1},
        {0x146, 0x18, 0x10}, {0x147, 0x0A, 0x13}, {0x148, 0x0B, 0x03}, {0x14B, 0x32, 0x02},
        {0x150, 0x03, 0x00}, {0x15F, 0x0B, 0x03}, {0x16E, 0x13, 0x03}, {0x173, 0x00, 0x60},
    };
    const std::vector<step> onboard  = init_walk(dev_lmk, lmk04828_regs);
    const std::vector<step> external = init_walk(dev_lmk, lmk04828_regs_dist_only);
    ASSERT_EQ(onboard.size(), external.size());
    std::vector<change> seen;
    // Pairing by index works because both tables write the same registers in the same order, which
    // LmkInitSequenceOrder checks; the length check above keeps the index in range for both.
    for (size_t i = 0; i < onboard.size(); ++i)
        if (onboard[i].value != external[i].value)
            seen.push_back({onboard[i].reg, onboard[i].value, external[i].value});
    // Must hold before the loop below, which reads 20 elements of seen.
    ASSERT_EQ(seen.size(), 20u);
    for (size_t i = 0; i < 20; ++i) {
        EXPECT_EQ(seen[i].reg, expect[i].reg);
        EXPECT_EQ(seen[i].from, expect[i].from) << std::hex << seen[i].reg;
        EXPECT_EQ(seen[i].to, expect[i].to) << std::hex << seen[i].reg;
    }
    // Everything but init_val is the same, row for row.
    for (size_t i = 0; i < 123; ++i) {
        EXPECT_EQ(lmk04828_regs[i].addr, lmk04828_regs_dist_only[i].addr);
        EXPECT_EQ(lmk04828_regs[i].flags, lmk04828_regs_dist_only[i].flags);
        EXPECT_EQ(lmk04828_regs[i].reset_val, lmk04828_regs_dist_only[i].reset_val);
        // On two char pointers EXPECT_EQ compares addresses, not text, so both tables have to
        // point at the same string objects. Equal wording in a separate array would fail.
        EXPECT_EQ(lmk04828_regs[i].desc, lmk04828_regs_dist_only[i].desc);
    }
    // The dump table stays lmk04828_regs.
    EXPECT_EQ(dev_lmk.regs, lmk04828_regs);
}

TEST_F(ChipMaps, LmkOnBoardFrequencyPlan)
{
    // Looks the value up in the table instead of on the bus, and takes the first writable row for
    // the address. A missing row is reported as a failure of the test rather than passing as a
    // register value of 0.
    auto init = [](uint32_t reg) {
        for (const reg_desc *r = lmk04828_regs; r->desc != nullptr; ++r)
            if (r->addr == reg && (r->flags & REG_WR))
                return r->init_val;
        ADD_FAILURE() << "no write of " << reg;
        // Both returns must have one type for the lambda's result to be deduced, hence the
        // unsigned literal to match init_val.
        return 0u;
    };
    const uint64_t osc_in  = 100'000'000;  // Hz, VCXO
    const uint64_t clkin0  = 10'000'000;   // Hz, FPGA reference
    // The dividers are split over registers with the high part at the lower address, so the first
    // is shifted up by 8 before the OR.
    const uint32_t clkin_r = (init(0x153) << 8) | init(0x154);
    const uint32_t pll1_n  = (init(0x159) << 8) | init(0x15A);
    EXPECT_EQ(clkin0 / clkin_r, osc_in / pll1_n);  // PLL1 phase detector: 10 MHz
    const uint32_t pll2_r = (init(0x160) << 8) | init(0x161);
    // PLL2_P is the field in bits 7:5, so the shift drops the five bits of the other fields.
    const uint32_t p      = init(0x162) >> 5;
    // An 18-bit value from three registers: two bits of 0x166, then 0x167 and 0x168 in full.
    const uint32_t pll2_n = ((init(0x166) & 3) << 16) | (init(0x167) << 8) | init(0x168);
    // The expected 2500 MHz from a 100 MHz input means P * N / R has to come to 25. The division
    // comes first and truncates, so the result is exact only if R divides the input frequency.
    const uint64_t vco    = osc_in / pll2_r * p * pll2_n;
    EXPECT_EQ(vco, 2'500'000'000ull);
    // Bits 4:0 are the divider and the upper bits are other settings: 0x2A & 0x1F = 10, and 2500
    // MHz / 10 = 250 MHz.
    EXPECT_EQ(vco / (init(0x100) & 0x1F), 250'000'000ull);  // DCLKout0: JESD204 core clock
    EXPECT_EQ(vco / (init(0x108) & 0x1F), 250'000'000ull);
    // The low byte 0x50 is 80, and 2500 MHz / 80 = 31.25 MHz, so the high byte has to be 0.
    EXPECT_EQ(vco / ((init(0x13A) << 8) | init(0x13B)), 31'250'000ull);  // SYSREF = LMFC
}

TEST_F(ChipMaps, AdcInitSequence)
{
    const std::vector<step> walk = init_walk(dev_adc0, ad9234_regs);
    // One sleep and 99 writes, as the count after the loop confirms.
    ASSERT_EQ(walk.size(), 100u);
    EXPECT_EQ(walk[0], (step{'W', 0x000, 0x81}));
    // The sleep has to come straight after the first write, before any other register is touched.
    EXPECT_EQ(walk[1], (step{'S', 0, 6000}));
    EXPECT_EQ(walk.back(), (step{'W', 0x5C5, 0x05}));
    size_t writes = 0;
    for (size_t i = 0; i < walk.size(); ++i) {
        const step &s = walk[i];
        if (s.kind != 'W')
            continue;
        ++writes;
        EXPECT_FALSE(s.reg == 0x5B0 && s.value == 0xFF);
        // These addresses must not turn up as writes at all, whatever the value.
        for (uint32_t ro : {0x003u, 0x004u, 0x005u, 0x006u, 0x00Cu, 0x00Du, 0x11Cu, 0x128u, 0x129u,
                            0x12Au, 0x275u, 0x276u, 0x277u, 0x278u, 0x58Cu, 0x58Eu, 0x591u, 0x592u,
                            0x5A0u, 0x5A1u, 0x5A2u, 0x5A3u})
            EXPECT_NE(s.reg, ro) << "read-only register written";
        if (s.reg == 0x008) {
            EXPECT_EQ(s.value, 0x03u);
            // The write of 0x008 has to be followed at once by 0x002 = 0. Looking one step ahead
            // stays inside the walk because the last step is expected to be 0x5C5.
            EXPECT_EQ(walk[i + 1], (step{'W', 0x002, 0x00}));
        }
        if (s.reg == 0x5B0) {
            EXPECT_EQ(s.value, 0xAAu);
            // Both neighbours are checked, to pin the place of 0x5B0 between 0x590 and 0x5B2. The
            // first and last steps are other registers, so i - 1 and i + 1 exist.
            EXPECT_EQ(walk[i - 1].reg, 0x590u);
            EXPECT_EQ(walk[i + 1].reg, 0x5B2u);
        }
    }
    EXPECT_EQ(writes, 99u);

    // The configuration proper: the values that differ from power-on.
    std::vector<std::pair<uint32_t, uint32_t>> config;
    // Read from the table, not from the walk: the 99 writes include many that only put the reset
    // value back, and this filter leaves the ten that change something. Adding or changing a
    // setting in the table means changing this list too.
    for (const reg_desc *r = ad9234_regs; r->desc != nullptr; ++r)
        if ((r->flags & REG_WR) && r->init_val != r->reset_val)
            config.emplace_back(r->addr, r->init_val);
    EXPECT_EQ(config, (std::vector<std::pair<uint32_t, uint32_t>>{
                          {0x000, 0x81}, {0x018, 0x40}, {0x120, 0x02}, {0x571, 0x54},
                          {0x58B, 0x80}, {0x58F, 0x0B}, {0x5C2, 0x05}, {0x5C3, 0x05},
                          {0x5C4, 0x05}, {0x5C5, 0x05}}));

    // Both ADCs get the same sequence on their own controller.
    EXPECT_EQ(init_walk(dev_adc1, ad9234_regs), walk);
    // The log still holds the walk of dev_adc1 from the line above, so its first entry shows the
    // register offset used by that device.
    EXPECT_EQ(mock_bus::log.front(), mock_bus::W(0x4060, 0x01180818));
}

TEST_F(ChipMaps, DumpRows)
{
    struct dump_case {
        spi_dev    *dev;
        size_t      rows;
        const char *header;
    };
    // The row counts are those of the rows with REG_RD, which can be fewer than the table's
    // entries: 24 of 29 for the HMC835 and 120 of 123 for the AD9234.
    const dump_case cases[] = {
        {&dev_lmk, 122, "//---- Dumping LMK04828 Registers ---------"},
        {&dev_hmc, 24, "//---- Dumping HMC835 Registers ---------"},
        {&dev_adc0, 120, "//---- Dumping AD9234 0 Registers ---------"},
        {&dev_adc1, 120, "//---- Dumping AD9234 1 Registers ---------"},
    };
    for (const dump_case &c : cases) {
        SCOPED_TRACE(c.dev->key);
        const std::vector<std::string> lines = lines_of(dump_of(*c.dev));
        // The three extra lines are the title, the column heading and the blank line at the end.
        // As an ASSERT it also stops the test before lines is indexed with a wrong length.
        ASSERT_EQ(lines.size(), c.rows + 3);
        EXPECT_EQ(lines.front(), c.header);
        EXPECT_EQ(lines[1], "Addr\t  \tData      \tName");
        EXPECT_EQ(lines.back(), "");
        // Rows in table order, each REG_RD row once.
        size_t i = 2;
        for (const reg_desc *r = c.dev->regs; r->desc != nullptr; ++r) {
            if (!(r->flags & REG_RD))
                continue;
            char head[32];
            // Address 0x5C5, for instance, gives "0x05C5", a blank, a tab and "0x"; the digits of
            // the data are left out because their number depends on the chip.
            std::snprintf(head, sizeof head, "0x%04X \t0x", r->addr);
            // rfind with position 0 can match only at the start, so this is a prefix test.
            EXPECT_EQ(lines[i].rfind(head, 0), 0u) << lines[i];
            // Compares the end of the line, as long as the description, so the data between prefix
            // and description is not looked at here.
            EXPECT_EQ(lines[i].substr(lines[i].size() - std::string(r->desc).size()), r->desc);
            ++i;
        }
    }
    // Index 2 is the first register row. These two checks cover the data column: six hex digits
    // for the 24-bit HMC835 registers, two for the 8-bit LMK04828 ones.
    EXPECT_EQ(lines_of(dump_of(dev_hmc))[2], "0x0000 \t0x000000\tChip ID = 0xC7701A");
    EXPECT_EQ(lines_of(dump_of(dev_lmk))[2], "0x0000 \t0x00\t[7] Reset; [4] SPI_3WIRE_DIS");
}

TEST_F(ChipMaps, DescriptionsAsTheChipsDocumentThem)
{
    auto desc_of = [](const reg_desc *t, size_t row) { return std::string(t[row].desc); };

    // LMK04828 clock groups: group 0's texts renumbered for each group.
    EXPECT_EQ(desc_of(lmk04828_regs, 8), "[6] CLKout0_1_ODL; [5] CLKout0_1_IDL; [4:0] DCLKout0_DIV");
    EXPECT_EQ(desc_of(lmk04828_regs, 50),
              "[6] CLKout12_13_ODL; [5] CLKout12_13_IDL; [4:0] DCLKout12_DIV");
    EXPECT_EQ(desc_of(lmk04828_regs, 55),
              "[7] DCLKout12_DDLY_PD; [6] DCLKout12_HSg_PD; [5] DCLKout12_ADLYg_PD; [4] "
              "DCLKout12_ADLY_PD; [3] CLKout12_13_PD; [2:1] SDCLKout_DIS_MODE [0] SDCLKout13_PD");
    EXPECT_EQ(desc_of(lmk04828_regs, 25),
              "[6] DCLKout4_HS; [5] SDCLKout5_MUX; [4:1] SDCLKout5_DDLY; [0] SDCLKout5_HS");
    EXPECT_EQ(desc_of(lmk04828_regs, 45), "[7:3] DCLKout10_ALDY; [2] DCLKout10_ADLY_MUX; [1:0] DCLKout10_MUX");
    EXPECT_EQ(desc_of(lmk04828_regs, 21),
              "[7] SDCLKout3_POL; [6:4] SDCLKout3_FMT; [3] DCLKout2_POL; [2:0] DCLKout2_FMT");
    EXPECT_EQ(desc_of(lmk04828_regs, 33), "[4] SDCLKout7_ADLY_EN; [3:0] SDCLKout7_ADLY");
    EXPECT_EQ(desc_of(lmk04828_regs, 16), "[7:4] DCLKout2_DDLY_CNTH; [3:0] DCLKout2_DDLY_CNTL");
    EXPECT_EQ(desc_of(lmk04828_regs, 58), "[2] SYSREF_CLKin0_MUX [1:0] SYSREF_MUX");
    EXPECT_EQ(desc_of(lmk04828_regs, 66),
              "[7] DDLYd_SYSREF_EN; [6] DDLYd12_EN; [6] DDLYd10_EN; [6] DDLYd8_EN; [6] DDLYd6_EN; "
              "[6] DDLYd4_EN; [6] DDLYd2_EN; [6] DDLYd0_EN");
    EXPECT_EQ(desc_of(lmk04828_regs, 99),
              "[7:5] PLL2_P; [4:2] OSCin_FREQ; [1] PLL2_XTAL_EN; [0] PLl2_REF_2X_EN");
    EXPECT_EQ(desc_of(lmk04828_regs, 72),
              "[7] CLKin_SEL_POL; [6:4] CLKin_SEL_MODE; [3:2] CLKin1_OUT_MUX; [1:0] CLKin0_OUT_MUX");

    // AD9234: odd spellings and two trailing blanks kept.
    EXPECT_EQ(desc_of(ad9234_regs, 27),
              "SYSREF+ 1 [6] flag reset 0:normal 1:held in reset [4] transit sel 0:low to high [3] "
              "0: CLK+ rising edge [2:1] mode 0:disabled 1:conti 2:N shot ");
    EXPECT_EQ(desc_of(ad9234_regs, 49),
              "Signal monitor result ctrl [4] update [0] result sel 0:reserved 1:peak detector ");
    EXPECT_EQ(desc_of(ad9234_regs, 3), "Device configuration [1:0] 0: noraml 1:standby 2:powerdown");
    EXPECT_EQ(desc_of(ad9234_regs, 12), "Vender ID = 0x56");
    EXPECT_EQ(desc_of(ad9234_regs, 31), "[3:0] Clock divider phase when SYSREF+ was cpatured");
    EXPECT_EQ(desc_of(ad9234_regs, 82),
              "Ouput mode [2] sample invert [1:0] date format sel 0: offset binary 1: 2's complement");
    EXPECT_EQ(desc_of(ad9234_regs, 100), "[7] scrambing enable [1:0] lanes 3:4 lanes read only");
    EXPECT_EQ(desc_of(ad9234_regs, 122), "[3:0] SERDOUT3 de-emphaisi settings");
    for (const reg_desc *t : {hmc835_regs, lmk04828_regs, ad9234_regs})
        for (const reg_desc *r = t; r->desc != nullptr; ++r) {
            const std::string d = r->desc;
            // back() on an empty string is undefined, so emptiness is tested first.
            const bool trailing = !d.empty() && d.back() == ' ';
            // Equality checks both directions: rows 27 and 49 of the AD9234 table must end in a
            // blank, and every other row scanned must not.
            EXPECT_EQ(trailing, t == ad9234_regs && (r == &ad9234_regs[27] || r == &ad9234_regs[49]))
                << d;
        }
}

}  // namespace
