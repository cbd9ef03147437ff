// SPI/SDIO controller functions and the SPI device operations.
//
// All frame arithmetic is on unsigned 32-bit words with logical shifts; a
// shift by a negative amount or by 32 or more positions gives 0 (shl/shr),
// so no C++ shift ever reaches the width of its type.

#include "spi_sdio.h"

#include <cstdio>

#include "devices.h"
#include "fpga_window.h"
#include "zt_platform.h"

namespace {

constexpr uint32_t shl(uint32_t v, int n) { return (n < 0 || n >= 32) ? 0 : v << n; }
constexpr uint32_t shr(uint32_t v, int n) { return (n < 0 || n >= 32) ? 0 : v >> n; }

static_assert(shl(1, 31) == 0x80000000u && shl(1, 32) == 0 && shl(1, -1) == 0);
static_assert(shr(0x80000000u, 31) == 1 && shr(1, 32) == 0 && shr(1, -1) == 0);

constexpr const char *MSG_WRITE_FAILED = "Failed to write SDIO register\n";
constexpr const char *MSG_READ_FAILED  = "Failed to read SDIO register\n";

constexpr int WRITE_POLLS    = 1000;   // each followed by a 10 us sleep
constexpr int WRITE_POLL_US  = 10;
constexpr int READ_POLLS     = 10000;  // no sleep
constexpr uint32_t STATUS_DONE = 0x1;

// A frame as it goes to the controller: tx_data, and for frames of more
// than 32 bits the rest of the frame in tx_data1.
struct frame {
    uint32_t tx;
    uint32_t tx1;
    bool     long_frame;
    bool     debug;  // the address-first form under a leading read/write bit
};

// Address above a data field that sits at the bottom of a long frame: the
// address starts data_width bits above the frame's last bit. When the data
// field is narrower than the frame's part in tx_data1 the address straddles
// the two words, and the part below bit 32 of the frame goes to tx_data1.
void place_addr_above_data(frame &f, const sdio_cfg *s, uint32_t addr)
{
    const int len   = s->frame_len;
    const int width = s->data_width;
    const int pos   = width - len + 32;  // address's bit 0 within tx_data
    if (pos >= 0) {
        f.tx |= shl(addr, pos);
    } else {
        f.tx  |= shr(addr, -pos);
        f.tx1 |= shl(addr, 32 + pos);
    }
}

// Frames of 33 to 63 bits, left-aligned across tx_data and tx_data1.
frame long_frame(const sdio_cfg *s, uint32_t addr, uint32_t data, uint32_t v)
{
    const int len   = s->frame_len;
    const int width = s->data_width;
    frame f{0, 0, true, false};

    if (s->rw_bit_pos == len) {
        f.tx = v << 31;
        if (s->data_end == width) {
            // read/write bit, address, data at the bottom
            place_addr_above_data(f, s, addr);
            f.tx    |= shr(data, len - 32);
            f.tx1   |= shl(data, 64 - len);
            f.debug  = true;
        } else if (width == 32) {
            // read/write bit, 32 data bits, address at the bottom
            f.tx  |= data >> 1;
            f.tx1  = (data << 31) | shl(addr, 64 - len);
        } else {
            // read/write bit, data, address at the bottom
            f.tx  |= shl(data, 31 - width) | shr(addr, len - 32);
            f.tx1  = shl(addr, 64 - len);
        }
    } else if (s->rw_bit_pos == 0) {
        if (s->data_end == len) {
            // data at the top, address at the bottom
            f.tx  = shl(data, 32 - width) | shr(addr, len - 32);
            f.tx1 = shl(addr, 64 - len);
        } else {
            // address above data at the bottom
            place_addr_above_data(f, s, addr);
            f.tx  |= shr(data, len - 32);
            f.tx1 |= shl(data, 64 - len);
        }
    } else {
        // A read/write bit inside a long frame: no built-in controller has
        // this geometry. The frame is built by the rule of the short frames
        // on 64 bits and split, so address and data keep their places.
        const int rw    = s->rw_bit_pos;
        const int end   = s->data_end;
        int       shift = (end == len) ? ((rw == 1) ? 1 : 0) : width + 1;
        auto shl64 = [](uint64_t x, int n) -> uint64_t { return (n < 0 || n >= 64) ? 0 : x << n; };
        uint64_t bits = shl64(data, end - width) | shl64(v, rw - 1) | shl64(addr, shift);
        bits = shl64(bits, 64 - len);
        f.tx  = static_cast<uint32_t>(bits >> 32);
        f.tx1 = static_cast<uint32_t>(bits);
    }
    return f;
}

// Frames of up to 32 bits, left-aligned in tx_data.
frame short_frame(const sdio_cfg *s, uint32_t addr, uint32_t data, uint32_t v)
{
    const int len   = s->frame_len;
    const int width = s->data_width;
    const int rw    = s->rw_bit_pos;
    const int end   = s->data_end;

    uint32_t f = shl(data, end - width);
    if (rw > 0)
        f |= shl(v, rw - 1);

    int shift;
    if (rw == len)
        shift = (end == width) ? width : 0;
    else if (rw == 1)
        shift = (end == len) ? 1 : width + 1;
    else if (rw > 0)
        shift = (end == len) ? 0 : width + 1;
    else
        shift = (end == len) ? 0 : width;
    f |= shl(addr, shift);

    return {shl(f, 32 - len), 0, false, false};
}

frame build_frame(const sdio_cfg *s, uint32_t addr, uint32_t data, uint32_t v)
{
    return (s->frame_len > 32) ? long_frame(s, addr, data, v) : short_frame(s, addr, data, v);
}

// Writes tx_data1 (long frames) and tx_data, which starts the transfer.
int send_frame(int fd, void *base, const sdio_cfg *s, const frame &f)
{
    if (f.long_frame && s->reg_write(fd, base, s->reg_offset + SDIO_TX_DATA1, f.tx1) == 1) {
        perror(MSG_WRITE_FAILED);
        return 1;
    }
    if (s->reg_write(fd, base, s->reg_offset + SDIO_TX_DATA, f.tx) == 1) {
        perror(MSG_WRITE_FAILED);
        return 1;
    }
    return 0;
}

uint32_t formatted(uint32_t addr, uint32_t fmt)
{
    const uint32_t shift = (fmt >> 8) & 0xFF;
    const uint32_t fixed = (fmt >> 16) & 0xFF;
    return shl(addr, static_cast<int>(shift)) | fixed;
}

// Control word and channel select before every transfer; their failures are
// reported by the controller functions and do not stop the transfer.
void prepare(spi_dev *dev)
{
    uint32_t ch = static_cast<uint32_t>(dev->chan) & 0x1F;
    spi_sdio_init(dev->fd, dev->base, dev->sdio);
    if (dev->sdio->num_ch > 1) {
        if (ch >= dev->sdio->num_ch)
            ch = 0;
        sdio_sel_ch(dev->fd, dev->base, dev->sdio, ch);
    }
}

}  // namespace

uint32_t sdio_ctrl_word(const sdio_cfg *s)
{
    return (uint32_t{s->ctl_b27} << SDIO_CTRL_B27_BIT) | (uint32_t{s->ctl_b26} << SDIO_CTRL_B26_BIT) |
           (uint32_t{s->ctl_b25} << SDIO_CTRL_B25_BIT) | (uint32_t{s->rd_bit_val} << SDIO_CTRL_RD_BIT_VAL) |
           (uint32_t{s->rw_bit_pos} << SDIO_CTRL_RW_BIT_POS) | (uint32_t{s->data_end} << SDIO_CTRL_DATA_END) |
           (uint32_t{s->frame_len} << SDIO_CTRL_FRAME_LEN);
}

int spi_sdio_init(int fd, void *base, const sdio_cfg *sdio)
{
    if (sdio == nullptr)
        return 0;
    const uint32_t ctrl = sdio_ctrl_word(sdio);
    if (sdio->reg_write(fd, base, sdio->reg_offset + SDIO_CTRL, ctrl) == 1) {
        perror(MSG_WRITE_FAILED);
        return 1;
    }
    uint32_t back = 0;
    if (sdio->reg_read(fd, base, sdio->reg_offset + SDIO_CTRL, &back) == 1) {
        perror(MSG_READ_FAILED);
        return 1;
    }
    if (back != ctrl) {
        std::fprintf(stderr, "Failed to initialize %s SDIO control register.\n", sdio->name);
        return 1;
    }
    return 0;
}

int sdio_sel_ch(int fd, void *base, const sdio_cfg *sdio, uint32_t ch)
{
    if (sdio->reg_write(fd, base, sdio->reg_offset + SDIO_CH_SEL, shl(1, static_cast<int>(ch))) == 1) {
        perror(MSG_WRITE_FAILED);
        return 1;
    }
    return 0;
}

int spi_sdio_write(int fd, void *base, const sdio_cfg *sdio, uint32_t addr, uint32_t data)
{
    const frame f = build_frame(sdio, addr, data, 1u - sdio->rd_bit_val);
    if (f.debug)
        std::printf("sdio_write tx_data = 0x%x; tx_data1=0x%x\n", f.tx, f.tx1);
    if (send_frame(fd, base, sdio, f) != 0)
        return 1;

    for (int i = 0; i < WRITE_POLLS; ++i) {
        uint32_t status = 0;
        if (sdio->reg_read(fd, base, sdio->reg_offset + SDIO_STATUS, &status) == 1) {
            perror(MSG_READ_FAILED);
            return 1;
        }
        zt_delay(WRITE_POLL_US);
        if (status & STATUS_DONE)
            return 0;
    }
    std::fprintf(stderr, "Time out in waiting %s SDIO write to finish.\n", sdio->name);
    return 1;
}

int spi_sdio_read(int fd, void *base, const sdio_cfg *sdio, uint32_t addr, uint32_t *out,
                  uint32_t rdata)
{
    // A long read frame is laid out as a write frame of the same geometry,
    // rdata in its data field, and its second word is written too: the
    // controller would otherwise shift out whatever the last long write left
    // in SDIO_TX_DATA1.
    const frame f = build_frame(sdio, addr, rdata, sdio->rd_bit_val);
    if (f.long_frame)
        std::printf("sdio read tx_data = 0x%x\n", f.tx);
    if (send_frame(fd, base, sdio, f) != 0)
        return 1;

    bool done = false;
    for (int i = 0; i < READ_POLLS && !done; ++i) {
        uint32_t status = 0;
        if (sdio->reg_read(fd, base, sdio->reg_offset + SDIO_STATUS, &status) == 1) {
            perror(MSG_READ_FAILED);
            return 1;
        }
        done = (status & STATUS_DONE) != 0;
    }
    if (!done) {
        std::fprintf(stderr, "Time out in waiting %s SDIO write to finish.\n", sdio->name);
        return 1;
    }

    uint32_t rx = 0;
    if (sdio->reg_read(fd, base, sdio->reg_offset + SDIO_RX_DATA, &rx) == 1) {
        perror(MSG_READ_FAILED);
        return 1;
    }
    const int top = 32 - static_cast<int>(sdio->data_end) + static_cast<int>(sdio->rx_skew);
    *out = shr(shl(rx, top), 32 - static_cast<int>(sdio->data_width));
    return 0;
}

// ---- SPI device operations -------------------------------------------------

int spi_write(spi_dev *dev, uint32_t addr, uint32_t data)
{
    if (dev->sdio == nullptr)
        return 1;  // no controller: nothing to send
    prepare(dev);
    return spi_sdio_write(dev->fd, dev->base, dev->sdio, formatted(addr, dev->addr_fmt), data);
}

int spi_read(spi_dev *dev, uint32_t addr, uint32_t *out)
{
    if (dev->sdio == nullptr)
        return 0;  // no controller: *out keeps its value
    prepare(dev);
    // Read frames carry the register address as given: the address format
    // is applied to write frames only (the HMC835, the one chip with a
    // format word, is read through its register 0).
    if (dev->rd_prefix < 0) {
        // Chips such as the HMC835 are read by writing the wanted register's
        // number into a prefix register and reading that register back.
        // When the prefix write failed, the prefix register still points
        // at whatever register was asked for before: its content is no
        // answer for addr. The read frame still goes out, but its value is
        // dropped, so the read fails as a failed transfer does (*out as it
        // was; the controller has reported the failed write).
        const uint32_t word   = static_cast<uint32_t>(dev->rd_prefix);
        const uint32_t preg   = word & 0xFF;
        const uint32_t pvalue = formatted(addr, word);
        const int      prefix = spi_write(dev, preg, pvalue);
        uint32_t       value  = *out;
        spi_sdio_read(dev->fd, dev->base, dev->sdio, preg, &value, pvalue);
        if (prefix == 0)
            *out = value;
    } else {
        spi_sdio_read(dev->fd, dev->base, dev->sdio, addr, out, 0);
    }
    return 0;
}

int spi_init(spi_dev *dev)
{
    spi_sdio_init(dev->fd, dev->base, dev->sdio);
    dev_init_walk(dev, spi_write);  // spi_write itself, whatever dev->write is
    return 0;
}

int spi_dump(spi_dev *dev)
{
    unsigned bits = 8;
    if (dev->sdio != nullptr && dev->bus == 1)
        bits = dev->sdio->data_width;
    const unsigned digits = bits / 4 + ((bits % 4) ? 1 : 0);

    char row_fmt[100];
    std::snprintf(row_fmt, sizeof row_fmt, "0x%%04X \t0x%%0%uX\t%%s\n", digits);

    std::printf("%s%s%s\n", DUMP_HEAD_PREFIX, dev->name, DUMP_HEAD_SUFFIX);
    std::printf("%s\n", CHIP_DUMP_COLUMNS);
    for (const reg_desc *r = dev->regs; r != nullptr && r->desc != nullptr; ++r) {
        if (!(r->flags & REG_RD))
            continue;
        uint32_t value = 0;  // a failed read shows 0
        dev->read(dev, r->addr, &value);
        std::printf(row_fmt, r->addr, value, r->desc);
    }
    std::printf("\n");
    return 0;
}
