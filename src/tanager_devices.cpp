// The SPI/SDIO controller descriptors, the four device records, p_devices.
#include "tanager.h"
#include "devices.h"
#include "zt_platform.h"

spi_dev dev_lmk{}, dev_hmc{}, dev_adc0{}, dev_adc1{};
spi_dev *const p_devices[4] = {&dev_lmk, &dev_hmc, &dev_adc0, &dev_adc1};

void update_dev_base(int fd, void *base)
{
    for (spi_dev *dev : p_devices) {
        dev->fd   = fd;
        dev->base = base;
    }
}
