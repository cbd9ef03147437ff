// A mocked FPGA register bus for unit tests of the tool's functions: it
// stands in for write_reg32, read_reg32 and zt_delay, records every access
// and sleep in order, and answers reads from a register file or a hook.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace mock_bus {

struct event {
    enum kind_t { write, read, delay } kind;
    uint32_t offset;  // write, read
    uint32_t value;   // write: value written; read: value returned
    long     us;      // delay
    bool operator==(const event &) const = default;
};

inline event W(uint32_t offset, uint32_t value) { return {event::write, offset, value, 0}; }
inline event R(uint32_t offset, uint32_t value) { return {event::read, offset, value, 0}; }
inline event D(long us) { return {event::delay, 0, 0, us}; }

// Everything since the last reset(), in order.
extern std::vector<event> log;
// The register file behind the bus: reads return what was written last.
extern std::map<uint32_t, uint32_t> regs;
// Optional hooks. A read hook returns false to make the access fail (the
// register function then returns 1); it may set *value. A write hook
// likewise, and may act on the write (e.g. set a status register).
extern std::function<bool(uint32_t offset, uint32_t *value)> on_read;
extern std::function<bool(uint32_t offset, uint32_t value)>  on_write;

void reset();
// Events of one kind only.
std::vector<event> writes();
std::vector<event> reads();
std::vector<event> delays();

}  // namespace mock_bus
