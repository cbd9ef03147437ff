// Generic device initialisation.
#include "devices.h"

#include "zt_platform.h"

int dev_init(spi_dev *dev)
{
    if (dev->init_regs == nullptr)
        return 0;
    for (const reg_desc *r = dev->init_regs; r->desc != nullptr; ++r) {
        if (r->flags & REG_DELAY)
            zt_delay(static_cast<long>(r->init_val));
        else if (r->flags & REG_WR)
            dev->write(dev, r->addr, r->init_val);
    }
    return 0;
}
