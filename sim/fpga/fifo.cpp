// The ADC sample FIFOs.

#include "fpga/fifo.h"

#include <cmath>

#include "chips/fifo_map.h"

namespace {

using namespace fifo;

void rebase(fifo_state &f, const fifo_feed &feed, uint64_t now, double fs_hz)
{
    f.base_ns    = now;
    f.base_index = f.arrived;
    f.base_fs_hz = fs_hz;
    // A free-running converter: the sample the FIFO starts with is the one
    // the card's time has reached, so each capture starts at its own phase.
    if (feed.free_phase && fs_hz > 0 && now >= feed.epoch_ns) {
        double   at = std::floor(static_cast<double>(now - feed.epoch_ns) * fs_hz * 1e-9);
        uint64_t k  = static_cast<uint64_t>(at);
        f.k_offset  = k > f.arrived ? k - f.arrived : 0;
    }
}

// Takes the samples that arrived since the last look, as far as room allows.
void fifo_update(fifo_state &f, const fifo_feed &feed, uint64_t now)
{
    if (f.wr_en == 0 || feed.never_fills)
        return;
    double fs = feed.fs_hz;
    if (!(fs > 0.0) || fs != f.base_fs_hz || now < f.base_ns) {
        // No samples while the link is down; a new rate counts from now.
        rebase(f, feed, now, fs);
        return;
    }
    uint64_t total = f.base_index +
                     static_cast<uint64_t>(std::floor(static_cast<double>(now - f.base_ns) * fs * 1e-9));
    if (total <= f.arrived)
        return;
    uint64_t fresh = total - f.arrived;
    uint64_t room  = FIFO_DEPTH - (f.written - f.popped);
    uint64_t take  = fresh < room ? fresh : room;
    for (uint64_t i = 0; i < take; ++i)
        f.index[(f.written + i) % FIFO_DEPTH] = f.arrived + i + f.k_offset;
    f.written += take;
    f.arrived  = total;  // the rest found the FIFO full and are lost
}

}  // namespace

void fifo_power_on(fifo_state &f)
{
    f = fifo_state{};
}

void fifo_control(fifo_state &f, const fifo_feed &feed, bool wr_en, bool reset, uint64_t now_ns)
{
    if (reset) {
        uint64_t port_reads = f.port_reads;
        f            = fifo_state{};  // empty, output register cleared, nothing taken while held
        f.port_reads = port_reads;
        return;
    }
    bool enable = wr_en;
    if (enable && f.wr_en == 0) {
        f.wr_en = 1;
        rebase(f, feed, now_ns, feed.fs_hz);
    } else if (!enable && f.wr_en != 0) {
        fifo_update(f, feed, now_ns);
        f.wr_en = 0;
    }
}

uint32_t fifo_status(fifo_state &f, const fifo_feed &feed, uint64_t now_ns)
{
    fifo_update(f, feed, now_ns);
    uint64_t count = f.written - f.popped;
    uint32_t st    = ST_COUNT.put(0, static_cast<uint32_t>(count));
    st = ST_EMPTY.put(st, count == 0 ? 1 : 0);
    st = ST_ALMOST_EMPTY.put(st, count <= 1 ? 1 : 0);
    st = ST_FULL.put(st, count == FIFO_DEPTH ? 1 : 0);
    return st;
}

bool fifo_port_at(uint32_t reg_offset)
{
    const reg_row *r = fifo_map.find(reg_offset);
    return r != nullptr && r->kind == FIFO_PORT;
}

bool fifo_pop(fifo_state &f, const fifo_feed &feed, uint64_t now_ns, uint64_t *k)
{
    ++f.port_reads;
    fifo_update(f, feed, now_ns);
    if (f.written == f.popped)
        return false;
    *k = f.index[f.popped % FIFO_DEPTH];
    ++f.popped;
    return true;
}

uint32_t fifo_apply_bit_faults(const fifo_bit_fault (&column)[2], uint32_t word)
{
    for (int c = 0; c < 2; ++c) {
        const fifo_bit_fault &f = column[c];
        if (f.kind == BIT_FAULT_NONE || f.bit >= SAMPLE_BITS)
            continue;
        uint32_t at = SAMPLE[c].lsb;  // the sample's bit 0 in the word
        uint32_t m  = 1u << (at + f.bit);
        switch (f.kind) {
        case BIT_FAULT_STUCK0: word &= ~m; break;
        case BIT_FAULT_STUCK1: word |= m; break;
        case BIT_FAULT_INVERT: word ^= m; break;
        case BIT_FAULT_SWAP:
            if (f.other < SAMPLE_BITS) {
                uint32_t m2 = 1u << (at + f.other);
                bool a = (word & m) != 0, b = (word & m2) != 0;
                word = (word & ~(m | m2)) | (a ? m2 : 0u) | (b ? m : 0u);
            }
            break;
        default: break;
        }
    }
    return word;
}

bool fifo_bit_fault_in_range(const fifo_bit_fault &f)
{
    return !(f.kind > BIT_FAULT_SWAP || f.bit > 11 || f.other > 11);
}
