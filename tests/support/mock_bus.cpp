/*
 * Stands in for the register and delay functions: each access or sleep is appended to one shared
 * log, and written values are kept in a map that later reads answer from. Log, map and hooks are
 * global, so a test starts from reset().
 */
#include "mock_bus.h"

#include "zt_platform.h"

namespace mock_bus {

std::vector<event>                                 log;
std::map<uint32_t, uint32_t>                       regs;
std::function<bool(uint32_t, uint32_t *)>          on_read;
std::function<bool(uint32_t, uint32_t)>            on_write;

void reset()
{
    log.clear();
    regs.clear();
    on_read  = nullptr;
    on_write = nullptr;
}

static std::vector<event> of_kind(event::kind_t kind)
{
    std::vector<event> out;
    for (const event &e : log)
        if (e.kind == kind)
            out.push_back(e);
    return out;
}

std::vector<event> writes() { return of_kind(event::write); }
std::vector<event> reads() { return of_kind(event::read); }
std::vector<event> delays() { return of_kind(event::delay); }

}  // namespace mock_bus

int write_reg32(int, void *, uint32_t offset, uint32_t value)
{
    using namespace mock_bus;
    log.push_back(W(offset, value));
    // The hook runs before the store: a refused write is logged but leaves regs unchanged.
    if (on_write && !on_write(offset, value))
        return 1;
    regs[offset] = value;
    return 0;
}

int read_reg32(int, void *, uint32_t offset, uint32_t *out)
{
    using namespace mock_bus;
    // An unwritten register reads as 0, and count() keeps the lookup from adding it to regs.
    uint32_t value = regs.count(offset) ? regs[offset] : 0;
    if (on_read && !on_read(offset, &value)) {
        log.push_back(R(offset, value));
        return 1;
    }
    log.push_back(R(offset, value));
    *out = value;
    return 0;
}

void zt_delay(long us)
{
    mock_bus::log.push_back(mock_bus::D(us));
}

int  zt_transport_open() { return 0; }
void zt_transport_close() {}
