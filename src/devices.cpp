// Generic device initialisation.
#include "devices.h"
int dev_init(spi_dev *) { return 0; }
