// The SPI/SDIO controller descriptors, the four device records, p_devices.
#include "devices.h"
#include "fpga_window.h"
#include "reg_desc.h"
#include "tanager.h"
#include "zt_platform.h"

// Frame geometry per chip (card datasheets):
//   LMK04828, AD9234: 24 bits, R/W in bit 23, 15-bit address, 8 data bits.
//   HMC835: 32 bits, 24 data bits on top, register number << 3 below, no R/W
//   bit; the answer comes back one bit late (bits 30..7 of the rx word).
constexpr sdio_cfg sdio_24bit(const char *name, uint32_t reg_offset)
{
    return {
        .name = name, .reg_offset = reg_offset,
        .num_ch = 0, .rx_skew = 0, .ctl_b27 = 0, .ctl_b26 = 0, .ctl_b25 = 0, .rd_bit_val = 1,
        .rw_bit_pos = 24, .data_end = 8,  .data_width = 8,  .frame_len = 24,
        .reg_write = write_reg32, .reg_read = read_reg32,
    };
}

const sdio_cfg sdio_lmk04828 = sdio_24bit("lMK04828", SDIO_BLOCK_LMK04828);
const sdio_cfg sdio_hmc835 = {
    .name = "HMC835 for ADC", .reg_offset = SDIO_BLOCK_HMC835,
    .num_ch = 0, .rx_skew = 1, .ctl_b27 = 0, .ctl_b26 = 1, .ctl_b25 = 1, .rd_bit_val = 1,
    .rw_bit_pos = 0,  .data_end = 32, .data_width = 24, .frame_len = 32,
    .reg_write = write_reg32, .reg_read = read_reg32,
};
const sdio_cfg sdio_ad9234_0 = sdio_24bit("AD9234_0", SDIO_BLOCK_AD9234_0);
const sdio_cfg sdio_ad9234_1 = sdio_24bit("AD9234_1", SDIO_BLOCK_AD9234_1);

// The HMC835 is read through register 0 (rd_prefix: enable, register 0, no
// shift, no fixed bits); its address field is the register number << 3.
spi_dev dev_lmk = {
    .key = CHIP_DUMP_BLOCKS[CHIP_LMK].key, .name = CHIP_DUMP_BLOCKS[CHIP_LMK].name, .fd = 0, .base = nullptr,
    .regs = CHIP_DUMP_BLOCKS[CHIP_LMK].table, .init_regs = lmk04828_regs, .bus = 1, .sdio = &sdio_lmk04828,
    .rd_prefix = 0, .addr_fmt = 0, .chan = 0,
    .init = dev_init, .write = spi_write, .read = spi_read, .dump = spi_dump,
};
spi_dev dev_hmc = {
    .key = CHIP_DUMP_BLOCKS[CHIP_HMC].key, .name = CHIP_DUMP_BLOCKS[CHIP_HMC].name, .fd = 0, .base = nullptr,
    .regs = CHIP_DUMP_BLOCKS[CHIP_HMC].table, .init_regs = hmc835_regs, .bus = 1, .sdio = &sdio_hmc835,
    .rd_prefix = INT32_MIN, .addr_fmt = 0x300, .chan = 0,
    .init = dev_init, .write = spi_write, .read = spi_read, .dump = spi_dump,
};
spi_dev dev_adc0 = {
    .key = CHIP_DUMP_BLOCKS[CHIP_ADC0].key, .name = CHIP_DUMP_BLOCKS[CHIP_ADC0].name, .fd = 0, .base = nullptr,
    .regs = CHIP_DUMP_BLOCKS[CHIP_ADC0].table, .init_regs = ad9234_regs, .bus = 1, .sdio = &sdio_ad9234_0,
    .rd_prefix = 0, .addr_fmt = 0, .chan = 0,
    .init = spi_init, .write = spi_write, .read = spi_read, .dump = spi_dump,
};
spi_dev dev_adc1 = {
    .key = CHIP_DUMP_BLOCKS[CHIP_ADC1].key, .name = CHIP_DUMP_BLOCKS[CHIP_ADC1].name, .fd = 0, .base = nullptr,
    .regs = CHIP_DUMP_BLOCKS[CHIP_ADC1].table, .init_regs = ad9234_regs, .bus = 1, .sdio = &sdio_ad9234_1,
    .rd_prefix = 0, .addr_fmt = 0, .chan = 0,
    .init = spi_init, .write = spi_write, .read = spi_read, .dump = spi_dump,
};

spi_dev *const p_devices[4] = {&dev_lmk, &dev_hmc, &dev_adc0, &dev_adc1};

void update_dev_base(int fd, void *base)
{
    for (spi_dev *dev : p_devices) {
        dev->fd   = fd;
        dev->base = base;
    }
}
