// Generic device initialisation: a walk of the device's init table.
#pragma once

#include "spi_sdio.h"

int dev_init(spi_dev *dev);
