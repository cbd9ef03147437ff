// Generic device initialisation.
#include "devices.h"

#include "zt_platform.h"

void dev_init_walk(spi_dev *dev, dev_write_fn write)
{
    if (dev->init_regs == nullptr)
        return;
    // The null desc ends the walk, so every real row needs a desc.
    for (const reg_desc *r = dev->init_regs; r->desc != nullptr; ++r) {
        if (r->flags & REG_DELAY)
            zt_delay(static_cast<long>(r->init_val));
        else if (r->flags & REG_WR)
            write(dev, r->addr, r->init_val);
    }
}

int dev_init(spi_dev *dev)
{
    // The walk drops the results of its writes, so 0 is returned regardless.
    dev_init_walk(dev, dev->write);
    return 0;
}
