/*
 * Carries a 32-bit register access as two 16-bit calls, with the half between them held in the
 * caller's lb_bridge_state; sets and gets use separate latches, so neither disturbs the other.
 */
#include "standin/lb_bridge.h"

bool lb_bridge_request(lb_bridge_state &b, const lb_bus &bus, bool set, uint32_t offset, uint16_t *data)
{
    // Offset 0x1006 gives word 0x1004 and the high half.
    uint32_t word = offset & ~3u;
    bool     high = (offset & 2u) != 0;
    if (set && !high) {
        b.wr_addr  = word;
        b.wr_low   = *data;
        b.wr_valid = 1;
        return true;
    }
    if (set) {
        if (b.wr_valid == 0 || b.wr_addr != word)
            bus.mismatch(bus.ctx);  // the bridge writes whatever its latch holds
        bus.write32(bus.ctx, word, static_cast<uint32_t>(*data) << 16 | (b.wr_low & 0xFFFF));
        b.wr_valid = 0;
        return false;
    }
    if (!high) {
        uint32_t v = bus.read32(bus.ctx, word);
        b.rd_addr  = word;
        b.rd_high  = v >> 16;
        b.rd_valid = 1;
        *data      = static_cast<uint16_t>(v & 0xFFFF);
        return true;
    }
    if (b.rd_valid != 0 && b.rd_addr == word) {
        *data = static_cast<uint16_t>(b.rd_high);
    } else {
        bus.mismatch(bus.ctx);  // no latched high half: the bridge reads afresh
        *data = static_cast<uint16_t>(bus.read32(bus.ctx, word) >> 16);
    }
    // A latched half serves one get; repeating the get at A + 2 reads afresh.
    b.rd_valid = 0;
    return false;
}
