// The SPI device operations on a mocked register bus: the register traffic
// of a write and a read, channel selection, address format and read prefix,
// the init walks and the dump format.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "devices.h"
#include "mock_bus.h"
#include "reg_desc.h"
#include "spi_sdio.h"
#include "tanager.h"
#include "zt_platform.h"

namespace {

using mock_bus::D;
using mock_bus::R;
using mock_bus::W;
using mock_bus::event;

// A 24-bit controller at 0xA000 like the LMK04828's, with channels.
sdio_cfg chan_cfg(unsigned num_ch, unsigned data_width = 8)
{
    sdio_cfg c{};
    c.name       = "TEST";
    c.reg_offset = 0xA000;
    c.num_ch     = num_ch & 0x3F;
    c.rd_bit_val = 1;
    c.rw_bit_pos = 24;
    c.data_end   = 8;
    c.data_width = data_width & 0x3F;
    c.frame_len  = 24;
    c.reg_write  = write_reg32;
    c.reg_read   = read_reg32;
    return c;
}

spi_dev test_dev(const sdio_cfg *c, const reg_desc *regs = nullptr)
{
    spi_dev d{};
    d.key       = "t";
    d.name      = "TEST DEV";
    d.regs      = regs;
    d.init_regs = regs;
    d.bus       = 1;
    d.sdio      = c;
    d.init      = dev_init;
    d.write     = spi_write;
    d.read      = spi_read;
    d.dump      = spi_dump;
    return d;
}

class SpiDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        mock_bus::reset();
        for (uint32_t block : {0x1000u, 0x2000u, 0x3000u, 0x4000u, 0xA000u})
            mock_bus::regs[block + SDIO_STATUS] = 1;
        saved_chan = dev_hmc.chan;
    }
    void TearDown() override
    {
        dev_hmc.chan = saved_chan;
        mock_bus::reset();
    }
    int saved_chan = 0;
};

TEST_F(SpiDevice, TheFourRecords)
{
    const spi_dev *expect[4] = {&dev_lmk, &dev_hmc, &dev_adc0, &dev_adc1};
    const char    *keys[4]   = {"l", "h", "a0", "a1"};
    const char    *names[4]  = {"LMK04828", "HMC835", "AD9234 0", "AD9234 1"};
    const sdio_cfg *ctrl[4]  = {&sdio_lmk04828, &sdio_hmc835, &sdio_ad9234_0, &sdio_ad9234_1};
    const reg_desc *tables[4] = {lmk04828_regs, hmc835_regs, ad9234_regs, ad9234_regs};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(keys[i]);
        const spi_dev *d = p_devices[i];
        EXPECT_EQ(d, expect[i]);
        EXPECT_STREQ(d->key, keys[i]);
        EXPECT_STREQ(d->name, names[i]);
        EXPECT_EQ(d->sdio, ctrl[i]);
        EXPECT_EQ(d->regs, tables[i]);
        EXPECT_EQ(d->init_regs, tables[i]);
        EXPECT_EQ(d->bus, 1u);
        EXPECT_EQ(d->chan, 0);
        EXPECT_EQ(d->init, i < 2 ? dev_init : spi_init);
        EXPECT_EQ(d->write, spi_write);
        EXPECT_EQ(d->read, spi_read);
        EXPECT_EQ(d->dump, spi_dump);
    }
    EXPECT_EQ(dev_hmc.rd_prefix, INT32_MIN);
    EXPECT_EQ(dev_hmc.addr_fmt, 0x300u);
    EXPECT_EQ(dev_lmk.rd_prefix, 0);
    EXPECT_EQ(dev_adc1.addr_fmt, 0u);

    int token = 0;
    update_dev_base(7, &token);
    for (const spi_dev *d : p_devices) {
        EXPECT_EQ(d->fd, 7);
        EXPECT_EQ(d->base, &token);
    }
    update_dev_base(0, nullptr);
}

TEST_F(SpiDevice, LmkWriteAndReadTraffic)
{
    EXPECT_EQ(dev_lmk.write(&dev_lmk, 0x147, 0x0A), 0);
    EXPECT_EQ(mock_bus::log, (std::vector<event>{W(0x1060, 0x01180818), R(0x1060, 0x01180818),
                                                 W(0x1068, 0x01470A00), R(0x1064, 1), D(10)}));

    mock_bus::log.clear();
    mock_bus::regs[0x106C] = 0xFFFFFF02;
    uint32_t value = 0;
    EXPECT_EQ(dev_lmk.read(&dev_lmk, 0x182, &value), 0);
    EXPECT_EQ(value, 0x02u);
    EXPECT_EQ(mock_bus::log, (std::vector<event>{W(0x1060, 0x01180818), R(0x1060, 0x01180818),
                                                 W(0x1068, 0x81820000), R(0x1064, 1),
                                                 R(0x106C, 0xFFFFFF02)}));
}

TEST_F(SpiDevice, HmcWriteFormatsTheAddressAndReadGoesThroughRegisterZero)
{
    EXPECT_EQ(dev_hmc.write(&dev_hmc, 7, 0x300844), 0);
    EXPECT_EQ(mock_bus::writes().back(), W(0x2068, 0x30084438));

    mock_bus::log.clear();
    mock_bus::regs[0x206C] = 0x8000C87F;
    uint32_t value = 0;
    EXPECT_EQ(dev_hmc.read(&dev_hmc, 5, &value), 0);
    EXPECT_EQ(value, 0x190u);  // bits 30..7 of the receive word
    EXPECT_EQ(mock_bus::log,
              (std::vector<event>{W(0x2060, 0x07002020), R(0x2060, 0x07002020),
                                  // the prefix write: register 0 <- 5
                                  W(0x2060, 0x07002020), R(0x2060, 0x07002020),
                                  W(0x2068, 0x00000500), R(0x2064, 1), D(10),
                                  // the read frame of register 0 with 5 in its data
                                  W(0x2068, 0x00000500), R(0x2064, 1), R(0x206C, 0x8000C87F)}));
}

TEST_F(SpiDevice, ChannelRules)
{
    struct chan_case {
        unsigned num_ch;
        int      chan;
        bool     selects;
        uint32_t word;
    };
    const chan_case cases[] = {
        {4, 33, true, 0x2},   // low five bits: channel 1
        {4, 5, true, 0x1},    // beyond the controller's channels: channel 0
        {4, 3, true, 0x8},
        {32, 31, true, 0x80000000},
        {1, 3, false, 0},
        {0, 3, false, 0},
    };
    for (const chan_case &c : cases) {
        SCOPED_TRACE(c.chan);
        mock_bus::log.clear();
        const sdio_cfg cfg = chan_cfg(c.num_ch);
        spi_dev        dev = test_dev(&cfg);
        dev.chan           = c.chan;
        uint32_t value     = 0;
        dev.write(&dev, 0x10, 0x20);
        dev.read(&dev, 0x10, &value);
        std::vector<event> sel;
        for (const event &e : mock_bus::writes())
            if (e.offset == 0xA070)
                sel.push_back(e);
        if (c.selects) {
            EXPECT_EQ(sel, (std::vector<event>{W(0xA070, c.word), W(0xA070, c.word)}));
            // after the control word, before the frame
            EXPECT_EQ(mock_bus::log[2], W(0xA070, c.word));
        } else {
            EXPECT_TRUE(sel.empty());
        }
    }
    // The built-in devices never select a channel, whatever chan holds.
    mock_bus::log.clear();
    dev_hmc.chan = 3;
    dev_hmc.write(&dev_hmc, 1, 2);
    for (const event &e : mock_bus::writes())
        EXPECT_NE(e.offset, 0x2070u);
}

TEST_F(SpiDevice, FailuresDoNotStopTheTransfer)
{
    // A mismatching control word is reported and the frame still goes out.
    mock_bus::on_read = [](uint32_t off, uint32_t *v) {
        if (off == 0x1060)
            *v = 0;
        return true;
    };
    testing::internal::CaptureStderr();
    EXPECT_EQ(dev_lmk.write(&dev_lmk, 0x147, 0x1A), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Failed to initialize lMK04828 SDIO control register.\n");
    EXPECT_EQ(mock_bus::writes().back(), W(0x1068, 0x01471A00));

    // A read that times out returns 0 and leaves the value as it was.
    mock_bus::reset();
    uint32_t value = 0x77;
    testing::internal::CaptureStderr();
    EXPECT_EQ(dev_adc0.read(&dev_adc0, 4, &value), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Time out in waiting AD9234_0 SDIO write to finish.\n");
    EXPECT_EQ(value, 0x77u);

    // The write passes the transfer's result on.
    mock_bus::reset();
    testing::internal::CaptureStderr();
    EXPECT_EQ(dev_adc1.write(&dev_adc1, 0x571, 0x15), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Time out in waiting AD9234_1 SDIO write to finish.\n");
}

TEST_F(SpiDevice, AddressFormatAndReadPrefix)
{
    const sdio_cfg cfg = chan_cfg(0);
    spi_dev        dev = test_dev(&cfg);

    // Shift 4, fixed bits 0x03: register 0x12 goes out as 0x123.
    dev.addr_fmt = 0x0003'0400;
    dev.write(&dev, 0x12, 0x55);
    EXPECT_EQ(mock_bus::writes().back(), W(0xA068, 0x01235500));
    // A shift of 32 or more leaves only the fixed bits.
    dev.addr_fmt = 0x0003'2000;
    dev.write(&dev, 0x12, 0x55);
    EXPECT_EQ(mock_bus::writes().back(), W(0xA068, 0x00035500));

    // Prefix register 0x10, shift 1, fixed bits 0x80: reading 0x21 writes
    // 0x10 <- 0xC2 and then reads 0x10 with 0xC2 in the frame's data field.
    mock_bus::log.clear();
    dev.addr_fmt  = 0;
    dev.rd_prefix = static_cast<int32_t>(0x8080'0110u);
    mock_bus::regs[0xA06C] = 0x99;
    uint32_t value = 0;
    EXPECT_EQ(dev.read(&dev, 0x21, &value), 0);
    EXPECT_EQ(value, 0x99u);
    std::vector<event> tx;
    for (const event &e : mock_bus::writes())
        if (e.offset == 0xA068)
            tx.push_back(e);
    EXPECT_EQ(tx, (std::vector<event>{W(0xA068, 0x0010C200), W(0xA068, 0x8010C200)}));

    // The format applies to write frames only: a read frame carries the
    // register address as given, on the plain path (0x12, not 0x123) and on
    // the prefix path, whose prefix write is formatted (0x103) and whose
    // read of the prefix register is not (0x10).
    auto read_frames = [](spi_dev &d, uint32_t reg) {
        mock_bus::log.clear();
        uint32_t v = 0;
        d.read(&d, reg, &v);
        std::vector<event> frames;
        for (const event &e : mock_bus::writes())
            if (e.offset == 0xA068)
                frames.push_back(e);
        return frames;
    };
    dev.addr_fmt  = 0x0003'0400;
    dev.rd_prefix = 0;
    EXPECT_EQ(read_frames(dev, 0x12), (std::vector<event>{W(0xA068, 0x80120000)}));
    dev.rd_prefix = static_cast<int32_t>(0x8080'0110u);
    EXPECT_EQ(read_frames(dev, 0x21),
              (std::vector<event>{W(0xA068, 0x0103C200), W(0xA068, 0x8010C200)}));
}

TEST_F(SpiDevice, DevicesWithoutController)
{
    spi_dev  dev   = test_dev(nullptr);
    uint32_t value = 0x33;
    EXPECT_EQ(dev.write(&dev, 1, 2), 1);
    EXPECT_EQ(dev.read(&dev, 1, &value), 0);
    EXPECT_EQ(value, 0x33u);
    EXPECT_TRUE(mock_bus::log.empty());
}

constexpr reg_desc walk_table[] = {
    {0x001, REG_WR, 0x11, 0, "first"},
    {0x002, REG_RD, 0x22, 0, "read only"},
    {0x000, REG_DELAY | REG_WR, 250, 0, "a delay, never a write"},
    {0x000, 0, 0x44, 0, "no flags"},
    {0x000, REG_RD | REG_WR, 0x55, 0, "address 0"},
    {0x009, REG_WR, 0x66, 0, nullptr},  // ends the table
};

TEST_F(SpiDevice, InitWalks)
{
    const sdio_cfg cfg = chan_cfg(0);
    spi_dev        dev = test_dev(&cfg, walk_table);

    auto frames_and_delays = [] {
        std::vector<event> out;
        for (const event &e : mock_bus::log)
            if (e.kind == event::delay || (e.kind == event::write && e.offset == 0xA068))
                out.push_back(e);
        return out;
    };
    const std::vector<event> walk = {W(0xA068, 0x00011100), D(10), D(250), W(0xA068, 0x00005500),
                                     D(10)};

    EXPECT_EQ(dev_init(&dev), 0);
    EXPECT_EQ(frames_and_delays(), walk);
    EXPECT_EQ(mock_bus::log.front(), W(0xA060, 0x01180818));  // each write programs the controller

    // spi_init programs the control word once more before the walk.
    mock_bus::log.clear();
    EXPECT_EQ(spi_init(&dev), 0);
    EXPECT_EQ(frames_and_delays(), walk);
    EXPECT_EQ(mock_bus::log[0], W(0xA060, 0x01180818));
    EXPECT_EQ(mock_bus::log[1], R(0xA060, 0x01180818));
    EXPECT_EQ(mock_bus::log[2], W(0xA060, 0x01180818));

    // Without a table: dev_init touches nothing, spi_init only the control word.
    dev.init_regs = nullptr;
    mock_bus::log.clear();
    EXPECT_EQ(dev_init(&dev), 0);
    EXPECT_TRUE(mock_bus::log.empty());
    EXPECT_EQ(spi_init(&dev), 0);
    EXPECT_EQ(mock_bus::log, (std::vector<event>{W(0xA060, 0x01180818), R(0xA060, 0x01180818)}));

    // A failed write does not end the walk.
    dev.init_regs = walk_table;
    mock_bus::reset();
    testing::internal::CaptureStderr();
    EXPECT_EQ(dev_init(&dev), 0);
    testing::internal::GetCapturedStderr();
    std::vector<event> tx;
    for (const event &e : mock_bus::writes())
        if (e.offset == 0xA068)
            tx.push_back(e);
    EXPECT_EQ(tx, (std::vector<event>{W(0xA068, 0x00011100), W(0xA068, 0x00005500)}));
}

TEST_F(SpiDevice, DumpFormat)
{
    constexpr reg_desc table[] = {
        {0x002, REG_RD, 0, 0, "two"},
        {0x003, REG_WR, 0, 0, "written only"},
        {0x000, REG_DELAY, 10, 0, "delay"},
        {0x1234, REG_RD | REG_WR, 0, 0, "wide address"},
        {0, 0, 0, 0, nullptr},
    };
    const sdio_cfg cfg = chan_cfg(0);
    spi_dev        dev = test_dev(&cfg, table);
    mock_bus::regs[0xA06C] = 0xAB;
    testing::internal::CaptureStdout();
    EXPECT_EQ(dev.dump(&dev), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "//---- Dumping TEST DEV Registers ---------\n"
              "Addr\t  \tData      \tName\n"
              "0x0002 \t0xAB\ttwo\n"
              "0x1234 \t0xAB\twide address\n"
              "\n");

    // Digits follow the controller's data width; 8 bits without a controller.
    struct digits_case {
        unsigned width;
        bool     with_sdio;
        uint32_t bus;
        uint32_t rx;
        const char *row;
    };
    const digits_case cases[] = {
        {24, true, 1, 0x00ABCDEF, "0x0002 \t0xABCDEF\ttwo\n"},
        {12, true, 1, 0x00000ABC, "0x0002 \t0xABC\ttwo\n"},
        {10, true, 1, 0x00000012, "0x0002 \t0x012\ttwo\n"},
        {32, true, 1, 0x00000012, "0x0002 \t0x00000012\ttwo\n"},
        {24, true, 0, 0x00000012, "0x0002 \t0x12\ttwo\n"},
        {8, true, 1, 0xFFFFFF05, "0x0002 \t0x05\ttwo\n"},
    };
    constexpr reg_desc one[] = {{0x002, REG_RD, 0, 0, "two"}, {0, 0, 0, 0, nullptr}};
    for (const digits_case &c : cases) {
        SCOPED_TRACE(c.width);
        sdio_cfg wide = chan_cfg(0, c.width);
        wide.data_end = c.width;  // the data at the bottom of the receive word
        spi_dev d = test_dev(&wide, one);
        d.bus     = c.bus;
        mock_bus::regs[0xA06C] = c.rx;
        testing::internal::CaptureStdout();
        d.dump(&d);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.row), std::string::npos) << out;
    }
    // No controller: two digits, and a row with the value 0.
    spi_dev none = test_dev(nullptr, one);
    testing::internal::CaptureStdout();
    none.dump(&none);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("0x0002 \t0x00\ttwo\n"), std::string::npos);

    // A table with no readable row: header, column line and the empty line.
    constexpr reg_desc unreadable[] = {{0x1, REG_WR, 0, 0, "w"}, {0, 0, 0, 0, nullptr}};
    spi_dev quiet = test_dev(&cfg, unreadable);
    mock_bus::log.clear();
    testing::internal::CaptureStdout();
    quiet.dump(&quiet);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "//---- Dumping TEST DEV Registers ---------\nAddr\t  \tData      \tName\n\n");
    EXPECT_TRUE(mock_bus::log.empty());
}

TEST_F(SpiDevice, FailedReadInADumpShowsZero)
{
    constexpr reg_desc two[] = {{0x1, REG_RD, 0, 0, "a"}, {0x2, REG_RD, 0, 0, "b"},
                                {0, 0, 0, 0, nullptr}};
    const sdio_cfg cfg = chan_cfg(0);
    spi_dev        dev = test_dev(&cfg, two);
    // The first read succeeds with 0x42; the second never finishes.
    int frames = 0;
    mock_bus::on_write = [&](uint32_t off, uint32_t) {
        if (off == 0xA068)
            mock_bus::regs[0xA064] = (++frames == 1) ? 1 : 0;
        return true;
    };
    mock_bus::regs[0xA06C] = 0x42;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    dev.dump(&dev);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "//---- Dumping TEST DEV Registers ---------\nAddr\t  \tData      \tName\n"
              "0x0001 \t0x42\ta\n0x0002 \t0x00\tb\n\n");
    EXPECT_EQ(err, "Time out in waiting TEST SDIO write to finish.\n");
}

}  // namespace
