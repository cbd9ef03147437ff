// The FPGA register dump command (d).

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "reg_desc.h"
#include "tanager.h"
#include "tool_common.h"
#include "zt_platform.h"

namespace {

struct dump_target {
    const char     *key;
    uint32_t        block;  // offset of the core in the FPGA window
    const char     *name;
    const reg_desc *table;
};

// In the order "all" dumps them.
constexpr dump_target dump_targets[] = {
    {"g",  0x5000, "ZT GPIO Core",          gpio_regs},
    {"j0", 0x6000, "Xilinx JESD204 Core 0", xilinx_jesd204_regs},
    {"j1", 0x7000, "Xilinx JESD204 Core 1", xilinx_jesd204_regs},
};

}  // namespace

int cmd_dump(int argc, char **argv)
{
    if (argc != 1 && argc != 2)
        return 1;
    // A second argument is accepted and ignored.
    const char *key    = argv[0];
    bool        dumped = false;
    for (const dump_target &t : dump_targets) {
        if (std::strcmp(key, "all") == 0 || std::strcmp(key, t.key) == 0) {
            reg_dump(fd, base, t.block, t.name, t.table);
            dumped = true;
        }
    }
    if (dumped)
        return 0;
    std::printf("Nothing to dump.... \n");
    return 1;
}
