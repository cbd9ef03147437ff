// The transport globals, usage text, version and the FPGA peek/poke commands.

#include "tanager.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fpga_window.h"
#include "zt_platform.h"

int   fd   = 0;
void *base = nullptr;

namespace {

// The error of the first failed write of standard output: the stream keeps
// only a flag, and by exit the error itself would be gone.
int stdout_error = 0;

}  // namespace

void flush_stdout()
{
    if (std::fflush(stdout) != 0 && stdout_error == 0)
        stdout_error = errno;
}

// Registered with atexit, so it runs on every way out (the usage text's
// exit too), before the C library's own final flush. The exit status stays
// what it is: the output the run could not write is reported, not hidden.
void check_stdout_at_exit()
{
    flush_stdout();
    if (!std::ferror(stdout))
        return;
    errno = stdout_error != 0 ? stdout_error : EIO;
    std::perror("Error in writing standard output");
}

uint32_t to_u32(const char *text)
{
    // strtoul's own width: 64 bits on x86-64 (keeps the low 32 bits), 32 bits
    // on the carrier's processor (saturates to 0xFFFFFFFF).
    return static_cast<uint32_t>(std::strtoul(text, nullptr, 0));
}

unsigned get_version()
{
    uint32_t ver = 0;
    read_reg32(fd, base, GPIO_BLOCK + GPIO_VER, &ver);
    return ver >> VER_SHIFT;
}

void usage_exit()
{
    std::fprintf(stderr,
                 "\n"
                 "TANAGER on AMC Carrier Tool v%u. Usage: tanager <cmd> [<opts>]\n"
                 "CMDs:\n"
                 "    i [b0|b1]                     - Initialize the card to default values\n"
                 "                                    b0: on-board sampling clk; b1: external\n"
                 "    c [file]                      - Capture ADC channel data\n"
                 "    d <g|j0|j1>                   - Dump FPGA register contents\n"
                 "    w <addr> <val>                - Write value at FPGA address\n"
                 "    r <addr>                      - Read back at FPGA address\n"
                 "    dd <a0|a1|h|l>                - Dump device's register contents\n"
                 "    wd <a0|a1|h|l> <addr> <val>   - Write value to the device's address\n"
                 "    rd <a0|a1|h|l> <addr>         - Read value from the device's address\n"
                 "    rs <fpga|fp>                  - Select 10MHz ref clock input for lmk04828\n",
                 get_version());
    std::fputs("Device Key:\n"
               "\t g    = GPIO\n"
               "\t j0   = JESD204 0\n"
               "\t j1   = JESD204 1\n"
               "\t a0   = AD9234 0\n"
               "\t a1   = AD9234 1\n"
               "\t h    = HMC835\n"
               "\t l    = LMK04828\n",
               stderr);
    std::exit(1);
}

int cmd_write(int argc, char **argv)
{
    if (argc != 2)
        return 1;
    uint32_t offset = to_u32(argv[0]);
    uint32_t value  = to_u32(argv[1]);
    std::printf("Writing 0x%08X @ 0x%04X\n", value, offset);
    flush_stdout();
    write_reg32(fd, base, offset, value);
    return 0;
}

int cmd_read(int argc, char **argv)
{
    if (argc != 1)
        return 1;
    uint32_t offset = to_u32(argv[0]);
    uint32_t value  = 0;  // shown as 0 when the read fails
    read_reg32(fd, base, offset, &value);
    std::printf("Read value = 0x%08X @ register address 0x%04X\n", value, offset);
    flush_stdout();
    return 0;
}
