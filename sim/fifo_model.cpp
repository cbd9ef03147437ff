// The ADC sample FIFOs.

#include <cmath>

#include "card.h"
#include "sample_path.h"

namespace {

constexpr uint32_t CTRL_RST   = 0x4;
constexpr uint32_t CTRL_WR_EN = 0x8;

constexpr uint32_t ST_EMPTY        = 1u << 14;
constexpr uint32_t ST_ALMOST_EMPTY = 1u << 13;
constexpr uint32_t ST_FULL         = 1u << 12;
constexpr uint32_t ST_COUNT        = 0xFFF;

void rebase(fifo_state &f, uint64_t now, double fs_hz)
{
    f.base_ns    = now;
    f.base_index = f.arrived;
    f.base_fs_hz = fs_hz;
}

const fifo_link_view &link_view(card_state &card, int adc, uint64_t now)
{
    fifo_link_view &v    = card.fifo[adc].view;
    uint64_t        port = card.fifo[0].port_reads + card.fifo[1].port_reads;
    // Ten accesses and ten port reads since the view was taken mean nothing else touched the card;
    // eleven against ten refreshes it. Testing now >= v.at_ns first keeps the unsigned age from
    // wrapping.
    if (v.valid != 0 && now >= v.at_ns && now - v.at_ns < FIFO_VIEW_NS &&
        card.accesses - v.accesses == port - v.port_reads)
        return v;
    bool running = sample_path_running(card, adc, now);
    v.valid      = 1;
    v.fs_hz      = running ? adc_sample_rate_hz(card, adc, now) : 0.0;
    v.garbled    = running && sample_path_garbled(card, adc, now) ? 1 : 0;
    v.at_ns      = now;
    v.accesses   = card.accesses;
    v.port_reads = port;
    return v;
}

// Takes the samples that arrived since the last look, as far as room allows.
void fifo_update(card_state &card, int adc, uint64_t now)
{
    fifo_state &f = card.fifo[adc];
    if (f.wr_en == 0 || card.bench.fifo[adc].fault == FIFO_FAULT_NEVER_FILLS)
        return;
    double fs = link_view(card, adc, now).fs_hz;
    // The form !(fs > 0.0) also catches a NaN rate, and now < f.base_ns guards the unsigned
    // subtraction below.
    if (!(fs > 0.0) || fs != f.base_fs_hz || now < f.base_ns) {
        // No samples while the link is down; a new rate counts from now.
        rebase(f, now, fs);
        return;
    }
    // Counting from the base keeps rounding from piling up: 25 ns at 500 MHz is 12.5 samples, so a
    // base_index of 1000 gives 1012.
    uint64_t total = f.base_index +
                     static_cast<uint64_t>(std::floor(static_cast<double>(now - f.base_ns) * fs * 1e-9));
    if (total <= f.arrived)
        return;
    uint64_t fresh = total - f.arrived;
    // With 4000 words held and 300 fresh, 96 are stored but arrived moves on by 300, so the next
    // index stored skips 204 samples.
    uint64_t room  = FIFO_DEPTH - (f.written - f.popped);
    uint64_t take  = fresh < room ? fresh : room;
    for (uint64_t i = 0; i < take; ++i)
        f.index[(f.written + i) % FIFO_DEPTH] = f.arrived + i;
    f.written += take;
    f.arrived  = total;  // the rest found the FIFO full and are lost
}

uint32_t word_of(card_state &card, int adc, uint64_t k, double fs_hz, uint64_t now)
{
    bool garbled = link_view(card, adc, now).garbled != 0;
    const fifo_bench &fb = card.bench.fifo[adc];
    if (fb.fault == FIFO_FAULT_TEST_WORDS && fb.test_word_count > 0) {
        uint32_t n = fb.test_word_count < FIFO_TEST_WORDS_MAX ? fb.test_word_count : FIFO_TEST_WORDS_MAX;
        return fb.test_words[k % n];
    }
    return sample_path_word(card, adc, k, fs_hz, garbled);
}

}  // namespace

void fifo_power_on(card_state &card, int adc, uint64_t)
{
    card.fifo[adc] = fifo_state{};
}

void fifo_control(card_state &card, int adc, uint32_t ctrl, uint64_t now_ns)
{
    fifo_state &f = card.fifo[adc];
    if ((ctrl & CTRL_RST) != 0) {
        // link_view sums the port reads of both FIFOs, so losing this count would upset the other
        // FIFO's cached view.
        uint64_t port_reads = f.port_reads;
        f            = fifo_state{};  // empty, output register cleared, nothing taken while held
        f.port_reads = port_reads;
        return;
    }
    bool enable = (ctrl & CTRL_WR_EN) != 0;
    if (enable && f.wr_en == 0) {
        f.wr_en = 1;
        rebase(f, now_ns, link_view(card, adc, now_ns).fs_hz);
    } else if (!enable && f.wr_en != 0) {
        // Must run before wr_en is cleared, because fifo_update takes nothing once it is 0.
        fifo_update(card, adc, now_ns);
        f.wr_en = 0;
    }
}

uint32_t fifo_status(card_state &card, int adc, uint64_t now_ns)
{
    fifo_update(card, adc, now_ns);
    const fifo_state &f = card.fifo[adc];
    uint64_t count = f.written - f.popped;
    uint32_t st    = static_cast<uint32_t>(count) & ST_COUNT;
    // The flags test the unmasked count: at 4096 the count bits read 0, yet empty stays clear.
    if (count == 0)
        st |= ST_EMPTY;
    if (count <= 1)
        st |= ST_ALMOST_EMPTY;
    if (count == FIFO_DEPTH)
        st |= ST_FULL;
    return st;
}

uint32_t fifo_read(card_state &card, int adc, uint32_t reg_offset, uint64_t now_ns)
{
    if (reg_offset != 0)
        return 0;  // only the port itself is decoded
    fifo_state &f = card.fifo[adc];
    // Counted even when the FIFO is empty, since link_view would otherwise take this read for
    // another kind of access.
    ++f.port_reads;
    fifo_update(card, adc, now_ns);
    if (f.written == f.popped)
        return f.last_word;
    uint64_t k  = f.index[f.popped % FIFO_DEPTH];
    f.last_word = word_of(card, adc, k, f.base_fs_hz, now_ns);
    ++f.popped;
    return f.last_word;
}

void fifo_write(card_state &, int, uint32_t, uint32_t, uint64_t)
{
    // The read ports take no writes.
}
