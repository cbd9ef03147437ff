// SPI/SDIO controller functions and the SPI device operations.
#include "spi_sdio.h"
