// The tool's main module: entry point, command handlers, device records.
#pragma once

#include <cstdint>

#include "spi_sdio.h"

// Controller descriptors (tanager_devices.cpp)
extern const sdio_cfg sdio_lmk04828;
extern const sdio_cfg sdio_hmc835;
extern const sdio_cfg sdio_ad9234_0;
extern const sdio_cfg sdio_ad9234_1;

// Device records (tanager_devices.cpp)
extern spi_dev  dev_lmk;
extern spi_dev  dev_hmc;
extern spi_dev  dev_adc0;
extern spi_dev  dev_adc1;
extern spi_dev *const p_devices[4];
void update_dev_base(int fd, void *base);

// Entry point, usage and FPGA peek/poke (tanager.cpp)
[[noreturn]] void usage_exit();
unsigned get_version();
uint32_t to_u32(const char *text);  // strtoul base 0, used as 32 bits
// Standard output: the commands' flush, which keeps the first write error,
// and the check at exit, which reports one on standard error.
void flush_stdout();
void check_stdout_at_exit();
int cmd_write(int argc, char **argv);
int cmd_read(int argc, char **argv);

int cmd_dump(int argc, char **argv);         // tanager_dump.cpp
int cmd_dump_dev(int argc, char **argv);     // tanager_device_cmds.cpp
int cmd_write_dev(int argc, char **argv);
int cmd_read_dev(int argc, char **argv);
int cmd_ref_clk_sel(int argc, char **argv);
int cmd_init(int argc, char **argv);         // tanager_init.cpp
int sync_clk_gen(int fd, void *base);
uint32_t check_jesd204_link(int fd, void *base, int core);
int cmd_capture(int argc, char **argv);      // tanager_capture.cpp
int capture_sample(uint32_t half);           // one 16-bit half of a FIFO word
