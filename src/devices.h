// Generic device initialisation: a walk of the device's init table.
#pragma once

#include "spi_dev.h"

using dev_write_fn = int (*)(spi_dev *dev, uint32_t addr, uint32_t data);

// Walks dev's init table in order: a REG_DELAY entry sleeps init_val
// microseconds (tested first, so it is never written), a REG_WR entry is
// written with write, any other entry is skipped. Failed writes do not stop
// the walk. A null table does nothing.
void dev_init_walk(spi_dev *dev, dev_write_fn write);

// The init operation of a device whose write operation programs it.
int dev_init(spi_dev *dev);
