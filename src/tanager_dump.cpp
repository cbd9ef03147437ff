// The FPGA register dump command (d).

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fpga_window.h"
#include "tanager.h"
#include "tool_common.h"
#include "zt_platform.h"

int cmd_dump(int argc, char **argv)
{
    if (argc != 1 && argc != 2)
        return 1;
    // A second argument is accepted and ignored.
    const char *key    = argv[0];
    bool        dumped = false;
    for (const fpga_dump_block &t : FPGA_DUMP_BLOCKS) {
        if (std::strcmp(key, "all") == 0 || std::strcmp(key, t.key) == 0) {
            reg_dump(fd, base, t.base, t.name, t.table);
            dumped = true;
        }
    }
    if (dumped)
        return 0;
    std::printf("Nothing to dump.... \n");
    return 1;
}
