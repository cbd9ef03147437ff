// The SPI/SDIO controller cores and the LMK04828, HMC835 and AD9234 behind
// them, driven through raw window accesses as the FPGA sees them.

#include <gtest/gtest.h>

#include <memory>

#include "card/state_file.h"

namespace {

constexpr uint32_t LMK  = 0x1000;
constexpr uint32_t HMC  = 0x2000;
constexpr uint32_t ADC0 = 0x3000;

constexpr uint32_t CTRL = 0x60, STATUS = 0x64, TX = 0x68, RX = 0x6C, CH_SEL = 0x70;

constexpr uint32_t WORD_24 = 0x01180818;  // LMK04828, AD9234
constexpr uint32_t WORD_32 = 0x07002020;  // HMC835

struct bench {
    std::unique_ptr<card_state> card{new card_state{}};
    uint64_t                    now = 1'000'000'000;

    bench() { card_power_on(*card, now, false); }

    uint32_t rd(uint32_t off) { return card_read32(*card, off, now); }
    void     wr(uint32_t off, uint32_t value) { card_write32(*card, off, value, now); }

    // Sends one frame and waits it out (a frame lasts well under 10 us).
    uint32_t frame(uint32_t block, uint32_t tx)
    {
        wr(block + TX, tx);
        now += 10'000;
        EXPECT_EQ(rd(block + STATUS) & 1, 1u);
        return rd(block + RX);
    }
    // The 24-bit chips: write and read one 8-bit register.
    void lmk_style_write(uint32_t block, uint32_t addr, uint32_t data)
    {
        wr(block + CTRL, WORD_24);
        frame(block, (addr << 16) | (data << 8));
    }
    uint32_t lmk_style_read(uint32_t block, uint32_t addr)
    {
        wr(block + CTRL, WORD_24);
        return frame(block, 0x80000000 | (addr << 16)) & 0xFF;
    }
    // The HMC835 pair: a write, and the open-mode read the tool makes.
    void hmc_write(uint32_t reg, uint32_t data)
    {
        wr(HMC + CTRL, WORD_32);
        frame(HMC, (data << 8) | (reg << 3));
    }
    uint32_t hmc_read(uint32_t reg)
    {
        hmc_write(0, reg);
        return (frame(HMC, reg << 8) << 1) >> 8;  // receive bits 30..7
    }
};

TEST(SpiController, KeepsTheWordsItAcceptsAndRefusesTheRest)
{
    struct row {
        uint32_t    word;
        uint32_t    readback;
        const char *what;
    };
    const row rows[] = {
        {0x01180818, 0x01180818, "LMK04828 / AD9234 geometry"},
        {0x07002020, 0x07002020, "HMC835 geometry"},
        {0xF1C0C818, 0x01000818, "reserved bits read back 0"},
        {0x01180800, WORD_24,    "frame length 0: previous word kept"},
        {0x01190818, WORD_24,    "read/write bit beyond the frame"},
        {0x01181918, WORD_24,    "data field beyond the frame"},
        {0x01180018, WORD_24,    "no data field"},
    };
    for (const row &r : rows) {
        bench b;
        // A known word first, then the one under test.
        b.wr(LMK + CTRL, WORD_24);
        b.wr(LMK + CTRL, r.word);
        EXPECT_EQ(b.rd(LMK + CTRL), r.readback) << r.what;
    }
}

TEST(SpiController, StatusIsClearForTheFrameTimeAndReceiveWordUpdatesAtTheEnd)
{
    bench b;
    b.lmk_style_write(LMK, 0x147, 0x0A);
    uint32_t before = b.rd(LMK + RX);
    // A read frame starts: busy at once, the old receive word still in place.
    b.wr(LMK + TX, 0x81470000);
    EXPECT_EQ(b.rd(LMK + STATUS), 0u);
    EXPECT_EQ(b.rd(LMK + RX), before);
    // 24 clocks at 20 MHz are not over after 1 us...
    b.now += 1'000;
    EXPECT_EQ(b.rd(LMK + STATUS), 0u);
    // ...but are after 5 us, and the receive word then holds the frame.
    b.now += 4'000;
    EXPECT_EQ(b.rd(LMK + STATUS), 1u);
    EXPECT_EQ(b.rd(LMK + RX) & 0xFFFFFF, 0x81470Au);  // own 16 bits, then the chip's 8
}

TEST(Lmk04828, WritesAndReadsThroughTheTwentyFourBitFrame)
{
    bench b;
    // 0x147 <- 0x0A as the tool sends it: tx 0x01470A00.
    b.wr(LMK + CTRL, WORD_24);
    b.frame(LMK, 0x01470A00);
    EXPECT_EQ(b.card->lmk.reg[0x147], 0x0A);
    EXPECT_EQ(b.lmk_style_read(LMK, 0x147), 0x0Au);
    // A ninth data bit lands in the address: register 0x101 gets 0xFF.
    b.frame(LMK, 0x0101FF00);
    EXPECT_EQ(b.card->lmk.reg[0x101], 0xFF);
    EXPECT_EQ(b.card->lmk.reg[0x100], 0x02);
    // Address 0x8000 sets bit 23: the frame is a read and writes nothing.
    b.frame(LMK, 0x80001A00);
    EXPECT_EQ(b.card->lmk.reg[0x000], 0x00);
}

TEST(Lmk04828, IdentityIsReadOnlyAndResetRestoresPowerOn)
{
    bench b;
    const uint32_t identity[][2] = {
        {0x003, 0x06}, {0x004, 0xD0}, {0x005, 0x5B}, {0x006, 0x20}, {0x00C, 0x51}, {0x00D, 0x04},
    };
    for (const auto &id : identity) {
        b.lmk_style_write(LMK, id[0], 0x00);
        EXPECT_EQ(b.lmk_style_read(LMK, id[0]), id[1]) << std::hex << id[0];
    }
    // RESET (0x000 bit 7) puts every register back and clears itself.
    b.lmk_style_write(LMK, 0x147, 0x0A);
    b.lmk_style_write(LMK, 0x000, 0x80);
    EXPECT_EQ(b.lmk_style_read(LMK, 0x147), 0x3Au);
    EXPECT_EQ(b.lmk_style_read(LMK, 0x000), 0x00u);
}

TEST(Lmk04828, IsDeafWhileHeldInResetOrNotSelected)
{
    bench b;
    // LMK04828_RST high: frames are ignored and nobody drives SDIO.
    b.wr(0x5040, 1);
    b.lmk_style_write(LMK, 0x147, 0x0A);
    EXPECT_EQ(b.lmk_style_read(LMK, 0x003), 0xFFu);
    b.wr(0x5040, 0);
    EXPECT_EQ(b.card->lmk.reg[0x147], 0x3A);
    // Chip select 0 deselected: the same.
    b.wr(LMK + CH_SEL, 0x2);
    EXPECT_EQ(b.lmk_style_read(LMK, 0x003), 0xFFu);
    b.wr(LMK + CH_SEL, 0x1);
    EXPECT_EQ(b.lmk_style_read(LMK, 0x003), 0x06u);
}

TEST(Hmc835, BothChipsTakeEveryWrite)
{
    bench b;
    // Register 7 <- 0x300844 is the frame 0x30084438.
    b.wr(HMC + CTRL, WORD_32);
    b.frame(HMC, 0x30084438);
    EXPECT_EQ(b.card->hmc[0].reg[7], 0x300844u);
    EXPECT_EQ(b.card->hmc[1].reg[7], 0x300844u);
    // Another chip address (frame bits 2:0) is not theirs.
    b.frame(HMC, 0x12345639);
    EXPECT_EQ(b.card->hmc[0].reg[7], 0x300844u);
}

TEST(Hmc835, ReadShiftsOutTheSelectedRegisterOneClockLate)
{
    bench b;
    // Out of power-on the read address is 0: the chip ID, in receive bits 30..7.
    b.wr(HMC + CTRL, WORD_32);
    uint32_t rx = b.frame(HMC, 0x00000000);
    EXPECT_EQ(rx, 0xC7701Au << 7);
    // Write 3 into register 0, then the next frame shifts out register 3.
    b.hmc_write(3, 0x190);
    EXPECT_EQ(b.hmc_read(3), 0x190u);
    EXPECT_EQ(b.hmc_read(0), 0xC7701Au);
    // Read-only status ignores writes; the lock bit reports the clock tree.
    b.hmc_write(0x13, 0);
    EXPECT_EQ(b.hmc_read(0x13), 0x1259u);
    EXPECT_EQ(b.hmc_read(0x12) & 2, (card_settle(*b.card, b.now), b.card->view.hmc_locked) ? 2u : 0u);
    // Soft reset (register 0 bit 5) restores power-on values.
    b.hmc_write(0, 0x20);
    EXPECT_EQ(b.hmc_read(3), 0x19u);
}

TEST(SpiController, ProgrammedGeometryIsWhatTheChipSees)
{
    bench b;
    b.hmc_write(3, 0x190);
    // HMC835 controller without four-wire (bit 25): the core listens on
    // SDIO, where only its own bits are.
    b.hmc_write(0, 3);
    b.wr(HMC + CTRL, 0x05002020);
    EXPECT_EQ(b.frame(HMC, 0x00000300), 0x00000300u);
    // LMK04828 controller sending LSB first: instead of 0x147 <- 0x01 the
    // chip gets 0x80E280, a read of 0x0E2, and nothing is written.
    b.wr(LMK + CTRL, 0x09180818);
    b.frame(LMK, 0x01470100);
    EXPECT_EQ(b.card->lmk.reg[0x147], 0x3A);
    EXPECT_EQ(b.card->lmk.reg[0x000], 0x00);
    // A 16-bit data end on a read releases SDIO over address bits 15..8:
    // the chip sees 0x80FF (no register) and answers 0.
    b.wr(LMK + CTRL, 0x01181018);
    EXPECT_EQ(b.frame(LMK, 0x80030000) & 0xFF, 0x00u);
}

TEST(Ad9234, IdentityDerivedAndPagedRegisters)
{
    bench b;
    const uint32_t fixed[][2] = {
        {0x003, 0x03}, {0x004, 0xCE}, {0x005, 0x00}, {0x006, 0xA0}, {0x00B, 0x01},
        {0x00C, 0x56}, {0x00D, 0x04},
        // Quick configuration 0x88: L 4, M 2, F 1, so L-1, F-1, M-1, S-1, HD.
        {0x58B, 0x83}, {0x58C, 0x00}, {0x58E, 0x01}, {0x591, 0x20}, {0x592, 0x80},
        // ILAS checksums: the sum of the lane's configuration octets.
        {0x5A0, 0x81}, {0x5A3, 0x84},
    };
    for (const auto &f : fixed) {
        // Writes leave them alone (0x58B keeps its writable bit 7, scrambling, set).
        b.lmk_style_write(ADC0, f[0], 0xDA);
        EXPECT_EQ(b.lmk_style_read(ADC0, f[0]), f[1]) << std::hex << f[0];
    }
    // Scrambling off: 0x58B keeps L-1; N 12 changes the checksums.
    b.lmk_style_write(ADC0, 0x58B, 0x00);
    b.lmk_style_write(ADC0, 0x58F, 0x0B);
    EXPECT_EQ(b.lmk_style_read(ADC0, 0x58B), 0x03u);
    EXPECT_EQ(b.lmk_style_read(ADC0, 0x5A0), 0xFDu);
    // Quick configuration L 2, M 2, F 2.
    b.lmk_style_write(ADC0, 0x570, 0x49);
    EXPECT_EQ(b.lmk_style_read(ADC0, 0x58B), 0x01u);
    EXPECT_EQ(b.lmk_style_read(ADC0, 0x58C), 0x01u);
    EXPECT_EQ(b.lmk_style_read(ADC0, 0x592), 0x00u);

    // Device index: channel A only, then B only, each gets its own test mode.
    b.lmk_style_write(ADC0, 0x008, 0x01);
    b.lmk_style_write(ADC0, 0x550, 0x04);
    b.lmk_style_write(ADC0, 0x008, 0x02);
    b.lmk_style_write(ADC0, 0x550, 0x06);
    b.lmk_style_write(ADC0, 0x561, 0x00);  // global: both channels
    EXPECT_EQ(b.lmk_style_read(ADC0, 0x550), 0x06u);
    EXPECT_EQ(ad9234_reg(b.card->adc[0], 0, 0x550), 0x04);
    EXPECT_EQ(ad9234_reg(b.card->adc[0], 1, 0x550), 0x06);
    EXPECT_EQ(ad9234_reg(b.card->adc[0], 0, 0x561), 0x00);
    EXPECT_EQ(ad9234_reg(b.card->adc[0], 1, 0x561), 0x00);
    EXPECT_EQ(ad9234_reg(b.card->adc[1], 1, 0x550), 0x00);  // the other ADC untouched
}

TEST(Ad9234, SoftResetSettlesBeforeTheChipAnswers)
{
    bench b;
    b.lmk_style_write(ADC0, 0x571, 0x15);
    // 0x000 <- 0x81: reset, the chip is away for about 5 ms.
    b.wr(ADC0 + CTRL, WORD_24);
    b.frame(ADC0, 0x00008100);
    EXPECT_EQ(b.lmk_style_read(ADC0, 0x004), 0x00u);
    b.lmk_style_write(ADC0, 0x00A, 0x33);  // lost
    b.now += 5'000'000;
    EXPECT_EQ(b.lmk_style_read(ADC0, 0x004), 0xCEu);
    EXPECT_EQ(b.lmk_style_read(ADC0, 0x000), 0x00u);
    EXPECT_EQ(b.lmk_style_read(ADC0, 0x571), 0x14u);
    EXPECT_EQ(b.lmk_style_read(ADC0, 0x00A), 0x00u);
}

TEST(SpiFaults, ControllerAndChipFaults)
{
    {
        bench b;
        // A hung controller: status never sets, the chip sees nothing.
        b.card->bench.spi_fault[0] = SPI_FAULT_NEVER_DONE;
        b.wr(LMK + CTRL, WORD_24);
        b.wr(LMK + TX, 0x01470A00);
        b.now += 1'000'000;
        EXPECT_EQ(b.rd(LMK + STATUS), 0u);
        EXPECT_EQ(b.card->lmk.reg[0x147], 0x3A);
    }
    {
        bench b;
        // The control word reads back wrong, the core still works with it.
        b.card->bench.spi_fault[2] = SPI_FAULT_CTRL_MISMATCH;
        b.wr(ADC0 + CTRL, WORD_24);
        EXPECT_NE(b.rd(ADC0 + CTRL), WORD_24);
        EXPECT_EQ(b.frame(ADC0, 0x80040000) & 0xFF, 0xCEu);
    }
    const struct {
        uint32_t chip_fault;
        uint32_t lmk_read;
        uint32_t hmc_rx;
    } dead[] = {
        {CHIP_FAULT_ONES,  0xFF, 0xFFFFFFFF},
        {CHIP_FAULT_ZEROS, 0x00, 0x00000000},
    };
    for (const auto &d : dead) {
        bench b;
        b.card->bench.chip_fault[0] = d.chip_fault;
        b.card->bench.chip_fault[1] = d.chip_fault;
        // A dead chip takes no writes and its line reads the fault level.
        b.lmk_style_write(LMK, 0x147, 0x0A);
        EXPECT_EQ(b.card->lmk.reg[0x147], 0x3A);
        EXPECT_EQ(b.lmk_style_read(LMK, 0x003), d.lmk_read);
        b.wr(HMC + CTRL, WORD_32);
        EXPECT_EQ(b.frame(HMC, 0x00000300), d.hmc_rx);
    }
}

}  // namespace
