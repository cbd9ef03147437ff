// A program for the BAR0 trap's tests: maps BAR0 as tanager-pci does and
// makes one access the test names, so that an access the trap must refuse,
// and a fault outside the window, can be seen end to end.
//
//   bar0_trap_probe <start> <size> word|short|outside

#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc != 4)
        return 2;
    const unsigned long long start = std::strtoull(argv[1], nullptr, 0);
    const size_t size = std::strtoull(argv[2], nullptr, 0);
    FILE *mem = std::fopen("/dev/mem", "r+");
    if (mem == nullptr) {
        std::perror("/dev/mem");
        return 1;
    }
    void *bar = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fileno(mem), static_cast<off_t>(start));
    if (bar == MAP_FAILED) {
        std::perror("mmap");
        return 1;
    }
    auto *base = static_cast<uint8_t *>(bar);
    if (std::strcmp(argv[3], "word") == 0) {
        uint32_t v = *reinterpret_cast<volatile uint32_t *>(base + 0x5FF8);
        std::printf("0x%08X\n", v);
    } else if (std::strcmp(argv[3], "short") == 0) {
        // a 16-bit store (66 89 /r): no access the card's window takes
        uint16_t v = 0x1234;
        asm volatile("movw %1, (%0)" : : "r"(base + 0x5FF4), "r"(v) : "memory");
    } else if (std::strcmp(argv[3], "outside") == 0) {
        // a fault that is not the window's (an inaccessible page of the
        // program's own): the process ends as without the trap
        void *own = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (own == MAP_FAILED)
            return 1;
        *static_cast<volatile uint32_t *>(own) = 1;
    }
    return 0;
}
