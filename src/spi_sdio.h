// FPGA SPI/SDIO controllers, their frame encoding, and the SPI device
// operations on a spi_dev (spi_dev.h).
#pragma once

#include <cstdint>

#include "reg_desc.h"
#include "spi_dev.h"

using reg_write_fn = int (*)(int fd, void *base, uint32_t offset, uint32_t value);
using reg_read_fn  = int (*)(int fd, void *base, uint32_t offset, uint32_t *out);

// One FPGA SPI/SDIO controller and the frame geometry of the chip behind it.
// Geometry fields are bit counts and positions in the frame; bit 0 is the
// frame's last bit.
struct sdio_cfg {
    const char  *name;            // used in messages only
    uint32_t     reg_offset;      // register block in the FPGA window
    unsigned     num_ch     : 6;  // chip selects; selected only when > 1
    unsigned     rx_skew    : 1;  // data arrive one bit low in the rx word
    unsigned     ctl_b27    : 1;
    unsigned     ctl_b26    : 1;
    unsigned     ctl_b25    : 1;
    unsigned     rd_bit_val : 1;  // read/write bit of a read frame
    unsigned     rw_bit_pos : 6;  // 1-based; 0 = no read/write bit
    unsigned     data_end   : 6;  // data field: bits data_end-1 .. data_end-data_width
    unsigned     data_width : 6;
    unsigned     frame_len  : 6;  // 1..63
    reg_write_fn reg_write;
    reg_read_fn  reg_read;
};

// Controller register block, offsets from reg_offset.
inline constexpr uint32_t SDIO_CTRL     = 0x60;
inline constexpr uint32_t SDIO_STATUS   = 0x64;
inline constexpr uint32_t SDIO_TX_DATA  = 0x68;
inline constexpr uint32_t SDIO_RX_DATA  = 0x6C;
inline constexpr uint32_t SDIO_CH_SEL   = 0x70;
inline constexpr uint32_t SDIO_TX_DATA1 = 0x74;

// The control word (SDIO_CTRL): the bit each record field starts at; all
// other bits 0.
inline constexpr int SDIO_CTRL_B27_BIT     = 27;  // ctl_b27
inline constexpr int SDIO_CTRL_B26_BIT     = 26;  // ctl_b26
inline constexpr int SDIO_CTRL_B25_BIT     = 25;  // ctl_b25
inline constexpr int SDIO_CTRL_RD_BIT_VAL  = 24;  // rd_bit_val
inline constexpr int SDIO_CTRL_RW_BIT_POS  = 16;  // rw_bit_pos, 6 bits
inline constexpr int SDIO_CTRL_DATA_END    = 8;   // data_end, 6 bits
inline constexpr int SDIO_CTRL_FRAME_LEN   = 0;   // frame_len, 6 bits

uint32_t sdio_ctrl_word(const sdio_cfg *sdio);
int spi_sdio_init(int fd, void *base, const sdio_cfg *sdio);
int sdio_sel_ch(int fd, void *base, const sdio_cfg *sdio, uint32_t ch);
int spi_sdio_write(int fd, void *base, const sdio_cfg *sdio, uint32_t addr, uint32_t data);
int spi_sdio_read(int fd, void *base, const sdio_cfg *sdio, uint32_t addr, uint32_t *out,
                  uint32_t rdata);

int spi_init(spi_dev *dev);
int spi_write(spi_dev *dev, uint32_t addr, uint32_t data);
int spi_read(spi_dev *dev, uint32_t addr, uint32_t *out);
int spi_dump(spi_dev *dev);
