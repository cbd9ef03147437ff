// ADC FIFO capture (c): both ADCs' sample FIFOs read out as text.

#include <cstdint>
#include <cstdio>

#include "fpga_window.h"
#include "tanager.h"
#include "zt_platform.h"

namespace {

constexpr uint32_t FIFO_CTRL      = GPIO_BLOCK + GPIO_FIFO_CTRL;
constexpr uint32_t FIFO_STATUS    = GPIO_BLOCK + GPIO_FIFO_STATUS;
constexpr uint32_t FIFO_BOTH_FULL = ADC1_FIFO_FULL | ADC0_FIFO_FULL;

constexpr int ROWS_TO_STDOUT = 512;
constexpr int ROWS_TO_FILE   = 4096;

constexpr long FIFO_RESET_US  = 1;
constexpr long FIFO_SETTLE_US = 1000;  // 4096 words take about 4 us at 1 GSPS

constexpr char HEADER[] = "ADC0 A\tADC0 B\tADC1 A\tADC1 B\n";
static_assert(sizeof HEADER - 1 == 28);

}  // namespace

// One 16-bit half of a FIFO word: a 12-bit two's complement sample in bits
// 15..4 above 4 tail bits, which are dropped.
int capture_sample(uint32_t half)
{
    int u = static_cast<int>((half & 0xFFFF) >> 4);
    return u > 2047 ? u - 4096 : u;
}

int cmd_capture(int argc, char **argv)
{
    if (argc > 1)
        return 1;
    const char *path = argc == 1 ? argv[0] : nullptr;
    int         rows = path != nullptr ? ROWS_TO_FILE : ROWS_TO_STDOUT;

    write_reg32(fd, base, FIFO_CTRL, ADC_FIFO_RST);
    zt_delay(FIFO_RESET_US);
    write_reg32(fd, base, FIFO_CTRL, 0);
    zt_delay(FIFO_RESET_US);
    write_reg32(fd, base, FIFO_CTRL, ADC_FIFO_WR_EN);
    zt_delay(FIFO_SETTLE_US);

    uint32_t status = 0;  // a failed status read reads as "not full"
    read_reg32(fd, base, FIFO_STATUS, &status);
    if ((status & FIFO_BOTH_FULL) != FIFO_BOTH_FULL) {
        std::printf("ADC1 and ADC0 FIFOs are not full. FIFO status = 0x%X\n", status);
        return 0;
    }
    std::printf("start reading adc fifo \n");

    std::FILE *out = stdout;
    if (path != nullptr) {
        out = std::fopen(path, "w");
        if (out == nullptr) {
            std::perror(path);
            return 0;
        }
        std::printf(">>> Recording to file '%s'\n", path);
    }

    std::fputs(HEADER, out);
    for (int row = 0; row < rows; ++row) {
        uint32_t adc0 = 0;  // a failed read gives a row of zeros
        uint32_t adc1 = 0;
        read_reg32(fd, base, ADC0_FIFO_PORT, &adc0);
        read_reg32(fd, base, ADC1_FIFO_PORT, &adc1);
        std::fprintf(out, "%d\t%d\t%d\t%d\n", capture_sample(adc0 >> 16),
                     capture_sample(adc0 & 0xFFFF), capture_sample(adc1 >> 16),
                     capture_sample(adc1 & 0xFFFF));
    }

    if (path != nullptr) {
        // A full disk must not pass for a complete recording.
        bool failed = std::ferror(out) != 0;
        if (std::fclose(out) != 0 || failed)
            std::perror(path);
    }
    return 0;
}
