// The entry point: open the transport, run one command, close.

#include <cstdlib>
#include <cstring>

#include "tanager.h"
#include "zt_platform.h"

namespace {

struct cmd_entry {
    const char *cmd;
    int (*handler)(int argc, char **argv);
};

// The null row ends the scan in main, so new commands go above it.
constexpr cmd_entry cmd_table[] = {
    {"i",  cmd_init},
    {"c",  cmd_capture},
    {"d",  cmd_dump},
    {"w",  cmd_write},
    {"r",  cmd_read},
    {"dd", cmd_dump_dev},
    {"wd", cmd_write_dev},
    {"rd", cmd_read_dev},
    {"rs", cmd_ref_clk_sel},
    {nullptr, nullptr},
};

}  // namespace

int main(int argc, char **argv)
{
    // Starting at 1 sends a missing or unknown command to the usage text.
    int result = 1;
    std::atexit(check_stdout_at_exit);

    if (int status = zt_transport_open(); status != 0)
        return status;
    // The device records start with a null base, so this must precede any handler.
    update_dev_base(fd, base);

    if (argc > 1) {
        for (const cmd_entry *row = cmd_table; row->cmd != nullptr; ++row) {
            if (std::strcmp(row->cmd, argv[1]) == 0)
                result = row->handler(argc - 2, argv + 2);
        }
    }
    // usage_exit reads the version register, so the transport must still be open here.
    if (result == 1)
        usage_exit();

    zt_transport_close();
    return 0;
}
