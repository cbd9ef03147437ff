// The chip interface record shared by the generic device code (devices) and
// the SPI/SDIO controller code (spi_sdio).
#pragma once

#include <cstdint>

#include "reg_desc.h"

struct sdio_cfg;  // spi_sdio.h

// One chip interface.
struct spi_dev {
    const char     *key;
    const char     *name;
    int             fd;
    void           *base;
    const reg_desc *regs;       // walked by dump
    const reg_desc *init_regs;  // walked by init; may be null
    uint32_t        bus;        // 1: behind the FPGA SPI/SDIO controller sdio
    const sdio_cfg *sdio;
    int32_t         rd_prefix;
    uint32_t        addr_fmt;
    int             chan;
    int (*init)(spi_dev *dev);
    int (*write)(spi_dev *dev, uint32_t addr, uint32_t data);
    int (*read)(spi_dev *dev, uint32_t addr, uint32_t *out);
    int (*dump)(spi_dev *dev);
};
