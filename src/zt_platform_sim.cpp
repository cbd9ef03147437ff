// Register access of tanager-sim: the simulated card, reached in-process.
// The handle is a token (1) that selects this path; the window base stays
// null as in the driver builds.

#include "zt_platform_sim.h"

#include <cstdio>

#include "card/state_file.h"
#include "zt_platform.h"
#include "zt_platform_direct.h"

namespace {

card_file sim_card{-1, nullptr, 0};

}  // namespace

int write_reg32(int fd, void *base, uint32_t offset, uint32_t value)
{
    if (fd <= 0)
        return zt_direct::write32(base, offset, value);
    card_file_write32(&sim_card, offset, value);
    return 0;
}

int read_reg32(int fd, void *base, uint32_t offset, uint32_t *out)
{
    if (fd <= 0)
        return zt_direct::read32(base, offset, out);
    *out = card_file_read32(&sim_card, offset);
    return 0;
}

bool zt_sim_sleep(long us)
{
    return card_file_sleep_us(&sim_card, us);
}

int zt_transport_open()
{
    char err[4200];
    if (card_attach(&sim_card, nullptr, err, sizeof err) != 0) {
        std::fprintf(stderr, "tanager-sim: %s\n", err);
        return 1;
    }
    fd = 1;
    return 0;
}

void zt_transport_close()
{
    card_detach(&sim_card);
}
