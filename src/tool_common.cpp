// The FPGA register table dump.

#include "tool_common.h"

#include <cstdio>

#include "fpga_window.h"
#include "zt_platform.h"

int reg_dump(int fd, void *base, uint32_t block, const char *name, const reg_desc *table)
{
    std::printf("%s%s%s\n", DUMP_HEAD_PREFIX, name, DUMP_HEAD_SUFFIX);
    std::printf("%s0x%X%s\n", DUMP_BASE_PREFIX, block, DUMP_BASE_SUFFIX);
    std::printf("%s\n", FPGA_DUMP_COLUMNS);
    // Every row is read and printed, whatever its flags.
    for (const reg_desc *row = table; row->desc != nullptr; ++row) {
        uint32_t value = 0;  // a failed read shows as 0, not as the previous row's value
        read_reg32(fd, base, block + row->addr, &value);
        std::printf("0x%03X\t0x%08X\t%s\n", row->addr, value, row->desc);
    }
    std::printf("\n");
    return 0;
}
