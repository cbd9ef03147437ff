// The SPI/SDIO controller functions on a mocked register bus: control word,
// channel select, frame encoding of short and long frames, status polling,
// data extraction and the failure reports.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "mock_bus.h"
#include "spi_sdio.h"
#include "tanager.h"
#include "zt_platform.h"

namespace {

using mock_bus::D;
using mock_bus::R;
using mock_bus::W;
using mock_bus::event;

struct geometry {
    unsigned rd_bit_val, rw_bit_pos, data_end, data_width, frame_len;
};

sdio_cfg test_cfg(geometry g, unsigned num_ch = 0, unsigned rx_skew = 0)
{
    sdio_cfg c{};
    c.name       = "TEST";
    c.reg_offset = 0xA000;
    c.num_ch     = num_ch & 0x3F;
    c.rx_skew    = rx_skew & 1;
    c.rd_bit_val = g.rd_bit_val & 1;
    c.rw_bit_pos = g.rw_bit_pos & 0x3F;
    c.data_end   = g.data_end & 0x3F;
    c.data_width = g.data_width & 0x3F;
    c.frame_len  = g.frame_len & 0x3F;
    c.reg_write  = write_reg32;
    c.reg_read   = read_reg32;
    return c;
}

class SpiSdio : public ::testing::Test {
protected:
    void SetUp() override { mock_bus::reset(); }
    void TearDown() override { mock_bus::reset(); }
    // The controller reports every transfer as finished.
    static void done(const sdio_cfg &c) { mock_bus::regs[c.reg_offset + SDIO_STATUS] = 1; }
    // Writes to SDIO_TX_DATA and SDIO_TX_DATA1, in order.
    static std::vector<event> tx_writes(const sdio_cfg &c)
    {
        std::vector<event> out;
        for (const event &e : mock_bus::writes())
            if (e.offset == c.reg_offset + SDIO_TX_DATA || e.offset == c.reg_offset + SDIO_TX_DATA1)
                out.push_back(e);
        return out;
    }
};

TEST_F(SpiSdio, ControlWordsOfTheBuiltInControllers)
{
    EXPECT_EQ(sdio_ctrl_word(&sdio_lmk04828), 0x01180818u);
    EXPECT_EQ(sdio_ctrl_word(&sdio_hmc835), 0x07002020u);
    EXPECT_EQ(sdio_ctrl_word(&sdio_ad9234_0), 0x01180818u);
    EXPECT_EQ(sdio_ctrl_word(&sdio_ad9234_1), 0x01180818u);
    // (The controllers' names show in their messages: InitFailures, TimeOuts.)
    EXPECT_EQ(sdio_ad9234_1.reg_offset, 0x4000u);

    // The option bits and geometry fields land in their own control bits.
    sdio_cfg c = test_cfg({1, 0x3F, 0x3F, 0x3F, 0x3F});
    c.ctl_b27 = 1;
    EXPECT_EQ(sdio_ctrl_word(&c), 0x093F3F3Fu);
}

TEST_F(SpiSdio, InitWritesAndVerifiesTheControlWord)
{
    EXPECT_EQ(spi_sdio_init(0, nullptr, &sdio_hmc835), 0);
    EXPECT_EQ(mock_bus::log, (std::vector<event>{W(0x2060, 0x07002020), R(0x2060, 0x07002020)}));

    mock_bus::reset();
    EXPECT_EQ(spi_sdio_init(0, nullptr, nullptr), 0);
    EXPECT_TRUE(mock_bus::log.empty());
}

TEST_F(SpiSdio, InitFailures)
{
    // A read-back with one bit different names the controller.
    mock_bus::on_read = [](uint32_t, uint32_t *v) { *v ^= 0x100; return true; };
    testing::internal::CaptureStderr();
    EXPECT_EQ(spi_sdio_init(0, nullptr, &sdio_lmk04828), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Failed to initialize lMK04828 SDIO control register.\n");

    // A failed write is reported through perror and nothing is read.
    mock_bus::reset();
    mock_bus::on_write = [](uint32_t, uint32_t) { errno = EIO; return false; };
    testing::internal::CaptureStderr();
    EXPECT_EQ(spi_sdio_init(0, nullptr, &sdio_ad9234_0), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Failed to write SDIO register\n: Input/output error\n");
    EXPECT_TRUE(mock_bus::reads().empty());

    mock_bus::reset();
    mock_bus::on_read = [](uint32_t, uint32_t *) { errno = EIO; return false; };
    testing::internal::CaptureStderr();
    EXPECT_EQ(spi_sdio_init(0, nullptr, &sdio_ad9234_0), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Failed to read SDIO register\n: Input/output error\n");
}

TEST_F(SpiSdio, ChannelSelectIsOneHot)
{
    EXPECT_EQ(sdio_sel_ch(0, nullptr, &sdio_lmk04828, 5), 0);
    EXPECT_EQ(sdio_sel_ch(0, nullptr, &sdio_lmk04828, 31), 0);
    EXPECT_EQ(mock_bus::log, (std::vector<event>{W(0x1070, 0x20), W(0x1070, 0x80000000)}));

    mock_bus::on_write = [](uint32_t, uint32_t) { errno = EIO; return false; };
    testing::internal::CaptureStderr();
    EXPECT_EQ(sdio_sel_ch(0, nullptr, &sdio_lmk04828, 1), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Failed to write SDIO register\n: Input/output error\n");
}

// The worked frames of the built-in controllers.
TEST_F(SpiSdio, WorkedFramesOfTheBuiltInControllers)
{
    struct write_case {
        const sdio_cfg *c;
        uint32_t        addr, data, tx;
    };
    const write_case writes[] = {
        {&sdio_lmk04828, 0x147, 0x0A, 0x01470A00},
        {&sdio_lmk04828, 0x147, 0x1A, 0x01471A00},
        {&sdio_ad9234_0, 0x000, 0x81, 0x00008100},
        {&sdio_ad9234_1, 0x571, 0x15, 0x05711500},
        {&sdio_hmc835, 0x38, 0x300844, 0x30084438},  // register 7
        {&sdio_hmc835, 0x00, 0x20, 0x00002000},
        {&sdio_hmc835, 0x00, 0x3, 0x00000300},       // prefix write of a read of register 3
        // The data is not masked: its ninth bit reaches the address (0x101).
        {&sdio_lmk04828, 0x100, 0x1FF, 0x0101FF00},
        // Nor is the address: 0x8000 sets bit 23, the read/write bit.
        {&sdio_lmk04828, 0x8000, 0x00, 0x80000000},
    };
    for (const write_case &w : writes) {
        SCOPED_TRACE(w.tx);
        mock_bus::reset();
        done(*w.c);
        EXPECT_EQ(spi_sdio_write(0, nullptr, w.c, w.addr, w.data), 0);
        EXPECT_EQ(tx_writes(*w.c), (std::vector<event>{W(w.c->reg_offset + SDIO_TX_DATA, w.tx)}));
    }

    struct read_case {
        const sdio_cfg *c;
        uint32_t        addr, rdata, tx, rx, out;
    };
    const read_case reads[] = {
        {&sdio_lmk04828, 0x182, 0, 0x81820000, 0xFFFFFF02, 0x02},
        {&sdio_ad9234_0, 0x004, 0, 0x80040000, 0x123456CE, 0xCE},
        {&sdio_hmc835, 0x00, 0x3, 0x00000300, 0x8000C87F, 0x190},  // rx bits 30..7
        {&sdio_hmc835, 0x00, 0x0, 0x00000000, 0x63B80D00, 0xC7701A},
    };
    for (const read_case &r : reads) {
        SCOPED_TRACE(r.tx);
        mock_bus::reset();
        done(*r.c);
        mock_bus::regs[r.c->reg_offset + SDIO_RX_DATA] = r.rx;
        uint32_t out = 0xDEAD;
        EXPECT_EQ(spi_sdio_read(0, nullptr, r.c, r.addr, &out, r.rdata), 0);
        EXPECT_EQ(out, r.out);
        const uint32_t o = r.c->reg_offset;
        EXPECT_EQ(mock_bus::log, (std::vector<event>{W(o + SDIO_TX_DATA, r.tx), R(o + SDIO_STATUS, 1),
                                                     R(o + SDIO_RX_DATA, r.rx)}));
    }
}

// Every row of the address-shift rule of frames of up to 32 bits.
TEST_F(SpiSdio, ShortFrameAddressPlacement)
{
    struct shape_case {
        const char *what;
        geometry    g;
        uint32_t    addr, data, tx;
    };
    const shape_case cases[] = {
        {"R/W first, address, data last", {1, 24, 8, 8, 24}, 0x147, 0x0A, 0x01470A00},
        {"R/W first, data, address last", {1, 16, 15, 8, 16}, 0x5, 0xAB, 0x55850000},
        {"data first, address, R/W last", {1, 1, 16, 8, 16}, 0x5, 0xAB, 0xAB0A0000},
        {"address, R/W, data, R/W last", {0, 1, 9, 8, 16}, 0x5, 0xAB, 0x0B570000},
        {"data first, R/W inside, address", {0, 8, 16, 8, 16}, 0x5, 0xAB, 0xAB850000},
        {"address, R/W inside, data last", {0, 8, 7, 7, 16}, 0x5, 0x2B, 0x05AB0000},
        {"no R/W, data first, address", {1, 0, 32, 24, 32}, 0x38, 0x300844, 0x30084438},
        {"no R/W, address, data last", {1, 0, 8, 8, 16}, 0x5, 0xAB, 0x05AB0000},
    };
    for (const shape_case &s : cases) {
        SCOPED_TRACE(s.what);
        mock_bus::reset();
        const sdio_cfg c = test_cfg(s.g);
        done(c);
        testing::internal::CaptureStdout();
        EXPECT_EQ(spi_sdio_write(0, nullptr, &c, s.addr, s.data), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // no debug line
        EXPECT_EQ(tx_writes(c), (std::vector<event>{W(0xA068, s.tx)}));
    }
}

// Frames of 33 to 63 bits: tx_data1 goes first, then tx_data starts the
// transfer; only the address-first form under a leading R/W bit prints.
TEST_F(SpiSdio, LongWriteFrames)
{
    struct long_case {
        const char *what;
        geometry    g;
        uint32_t    addr, data, tx, tx1;
        const char *debug;
    };
    const long_case cases[] = {
        {"R/W first, address, data last", {1, 40, 16, 16, 40}, 0x1234, 0xBEEF, 0x001234BE,
         0xEF000000, "sdio_write tx_data = 0x1234be; tx_data1=0xef000000\n"},
        {"the same, R/W value 1", {0, 40, 16, 16, 40}, 0x1234, 0xBEEF, 0x801234BE, 0xEF000000,
         "sdio_write tx_data = 0x801234be; tx_data1=0xef000000\n"},
        // An address wider than tx_data's share keeps its low bits in tx_data1.
        {"R/W first, address across both words", {1, 48, 8, 8, 48}, 0x123456, 0xAB, 0x00001234,
         0x56AB0000, "sdio_write tx_data = 0x1234; tx_data1=0x56ab0000\n"},
        {"R/W first, 32 data bits, address last", {1, 40, 39, 32, 40}, 0x5A, 0x89ABCDEF,
         0x44D5E6F7, 0xDA000000, ""},
        {"R/W first, data, address last", {0, 40, 39, 8, 40}, 0x12345678, 0xA5, 0xD2923456,
         0x78000000, ""},
        {"no R/W, data first, address last", {1, 0, 36, 24, 36}, 0xABC, 0x123456, 0x123456AB,
         0xC0000000, ""},
        {"no R/W, address, data last", {1, 0, 16, 16, 40}, 0x7F1234, 0xCAFE, 0x7F1234CA,
         0xFE000000, ""},
        {"no R/W, address across both words", {1, 0, 4, 4, 40}, 0x1234567, 0xA, 0x00123456,
         0x7A000000, ""},
        // R/W bit inside a long frame: laid out by the short-frame rule.
        {"address, R/W inside, data last", {0, 20, 8, 8, 40}, 0x3F, 0x5A, 0x0000087E,
         0x5A000000, ""},
        {"63-bit frame, R/W first", {1, 63, 31, 31, 63}, 0x7FFFFFFF, 0x12345678, 0x7FFFFFFF,
         0x2468ACF0, "sdio_write tx_data = 0x7fffffff; tx_data1=0x2468acf0\n"},
    };
    for (const long_case &l : cases) {
        SCOPED_TRACE(l.what);
        mock_bus::reset();
        const sdio_cfg c = test_cfg(l.g);
        done(c);
        testing::internal::CaptureStdout();
        EXPECT_EQ(spi_sdio_write(0, nullptr, &c, l.addr, l.data), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), l.debug);
        EXPECT_EQ(tx_writes(c), (std::vector<event>{W(0xA074, l.tx1), W(0xA068, l.tx)}));
    }
}

TEST_F(SpiSdio, LongReadFrames)
{
    // R/W bit first, address above the data field: tx_data carries the R/W
    // bit and the address, tx_data1 the (empty) data field.
    sdio_cfg c = test_cfg({1, 40, 16, 16, 40});
    done(c);
    mock_bus::regs[0xA06C] = 0xFFFF1234;
    uint32_t out = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(spi_sdio_read(0, nullptr, &c, 0x1234, &out, 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "sdio read tx_data = 0x80123400\n");
    EXPECT_EQ(out, 0x1234u);
    EXPECT_EQ(mock_bus::log, (std::vector<event>{W(0xA074, 0), W(0xA068, 0x80123400),
                                                 R(0xA064, 1), R(0xA06C, 0xFFFF1234)}));

    // Without a R/W bit, and with the address at the bottom of the frame:
    // the read frame has the layout of the write frame.
    mock_bus::reset();
    c = test_cfg({1, 0, 36, 24, 36});
    done(c);
    testing::internal::CaptureStdout();
    EXPECT_EQ(spi_sdio_read(0, nullptr, &c, 0xABC, &out, 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "sdio read tx_data = 0xab\n");
    EXPECT_EQ(tx_writes(c), (std::vector<event>{W(0xA074, 0xC0000000), W(0xA068, 0x000000AB)}));
}

TEST_F(SpiSdio, DataExtractionFollowsTheDataField)
{
    struct extract_case {
        geometry g;
        unsigned skew;
        uint32_t rx, out;
    };
    const extract_case cases[] = {
        {{1, 24, 8, 8, 24}, 0, 0xFFFFFF02, 0x02},
        {{1, 0, 32, 24, 32}, 1, 0x8000C87F, 0x190},
        {{1, 0, 32, 24, 32}, 0, 0xC7701A00, 0xC7701A},
        {{1, 0, 32, 32, 32}, 0, 0x89ABCDEF, 0x89ABCDEF},  // whole word: no shift by 32
        {{1, 16, 12, 12, 16}, 0, 0xFFFFFABC, 0xABC},
    };
    for (const extract_case &e : cases) {
        SCOPED_TRACE(e.rx);
        mock_bus::reset();
        const sdio_cfg c = test_cfg(e.g, 0, e.skew);
        done(c);
        mock_bus::regs[0xA06C] = e.rx;
        uint32_t out = 0;
        EXPECT_EQ(spi_sdio_read(0, nullptr, &c, 0, &out, 0), 0);
        EXPECT_EQ(out, e.out);
    }
}

TEST_F(SpiSdio, WritePollsWithASleepAfterEveryStatusRead)
{
    // Done at the third status read: three reads, three 10 us sleeps.
    int polls = 0;
    mock_bus::on_read = [&](uint32_t off, uint32_t *v) {
        if (off == 0x1064)
            *v = (++polls == 3) ? 0xFFFFFFFF : 0xFFFFFFFE;
        return true;
    };
    EXPECT_EQ(spi_sdio_write(0, nullptr, &sdio_lmk04828, 0x147, 0x0A), 0);
    EXPECT_EQ(mock_bus::log,
              (std::vector<event>{W(0x1068, 0x01470A00), R(0x1064, 0xFFFFFFFE), D(10),
                                  R(0x1064, 0xFFFFFFFE), D(10), R(0x1064, 0xFFFFFFFF), D(10)}));
}

TEST_F(SpiSdio, TimeOuts)
{
    // A write gives up after 1000 status reads and 1000 sleeps.
    testing::internal::CaptureStderr();
    EXPECT_EQ(spi_sdio_write(0, nullptr, &sdio_hmc835, 0x38, 0x300844), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Time out in waiting HMC835 for ADC SDIO write to finish.\n");
    EXPECT_EQ(mock_bus::reads().size(), 1000u);
    EXPECT_EQ(mock_bus::delays().size(), 1000u);
    for (const event &e : mock_bus::delays())
        EXPECT_EQ(e.us, 10);

    // A read after 10000 status reads without sleeping; no RX read, *out kept.
    mock_bus::reset();
    uint32_t out = 0x5A5A5A5A;
    testing::internal::CaptureStderr();
    EXPECT_EQ(spi_sdio_read(0, nullptr, &sdio_hmc835, 0, &out, 5), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Time out in waiting HMC835 for ADC SDIO write to finish.\n");
    EXPECT_EQ(out, 0x5A5A5A5Au);
    EXPECT_EQ(mock_bus::reads().size(), 10000u);
    EXPECT_TRUE(mock_bus::delays().empty());
    for (const event &e : mock_bus::reads())
        ASSERT_EQ(e.offset, 0x2064u);
}

TEST_F(SpiSdio, TransferFailures)
{
    // A failed transmit write ends the transfer before any status read.
    mock_bus::on_write = [](uint32_t, uint32_t) { errno = EIO; return false; };
    testing::internal::CaptureStderr();
    EXPECT_EQ(spi_sdio_write(0, nullptr, &sdio_lmk04828, 0x147, 0x0A), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Failed to write SDIO register\n: Input/output error\n");
    EXPECT_TRUE(mock_bus::reads().empty());
    uint32_t out = 7;
    testing::internal::CaptureStderr();
    EXPECT_EQ(spi_sdio_read(0, nullptr, &sdio_lmk04828, 0x182, &out, 0), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Failed to write SDIO register\n: Input/output error\n");
    EXPECT_EQ(out, 7u);

    // A long frame whose tx_data1 write fails sends nothing else.
    mock_bus::reset();
    mock_bus::on_write = [](uint32_t, uint32_t) { errno = EIO; return false; };
    const sdio_cfg c = test_cfg({1, 0, 36, 24, 36});
    testing::internal::CaptureStderr();
    EXPECT_EQ(spi_sdio_write(0, nullptr, &c, 1, 2), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Failed to write SDIO register\n: Input/output error\n");
    EXPECT_EQ(mock_bus::log, (std::vector<event>{W(0xA074, 0x10000000)}));

    // A failed status read, and a failed RX read leaving *out unchanged.
    for (uint32_t failing : {0x1064u, 0x106Cu}) {
        mock_bus::reset();
        mock_bus::regs[0x1064] = 1;
        mock_bus::on_read = [failing](uint32_t off, uint32_t *) {
            errno = EIO;
            return off != failing;
        };
        out = 7;
        testing::internal::CaptureStderr();
        EXPECT_EQ(spi_sdio_read(0, nullptr, &sdio_lmk04828, 0x182, &out, 0), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Failed to read SDIO register\n: Input/output error\n");
        EXPECT_EQ(out, 7u);
    }
    mock_bus::reset();
    mock_bus::on_read = [](uint32_t, uint32_t *) { errno = EIO; return false; };
    testing::internal::CaptureStderr();
    EXPECT_EQ(spi_sdio_write(0, nullptr, &sdio_lmk04828, 0x147, 0x0A), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Failed to read SDIO register\n: Input/output error\n");
    EXPECT_TRUE(mock_bus::delays().empty());
}

}  // namespace
