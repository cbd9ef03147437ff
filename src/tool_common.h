// The FPGA register table dump.
#pragma once

#include <cstdint>

#include "reg_desc.h"

int reg_dump(int fd, void *base, uint32_t block, const char *name, const reg_desc *table);
