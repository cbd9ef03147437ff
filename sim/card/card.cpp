// The card: power-on, the window decoding and the board's wiring between
// the FPGA's cores, the chips and the clock tree.

#include "card/card.h"
#include "util/hash.h"

#include <cstddef>
#include <cstring>

namespace {

// ---- Lines of the board ---------------------------------------------------------

bool rx_reset_pin(const card_state &card, int core)
{
    return gpio_line(card.gpio, gpio_core::JESD_RESET[core]) || gpio_line(card.gpio, gpio_core::XCVR_RESET);
}

fifo_feed feed_of(const card_state &card, int adc)
{
    return fifo_feed{card.view.link[adc].fs_hz, card.bench.fifo[adc].fault == FIFO_FAULT_NEVER_FILLS,
                     card.bench.phase_fixed == 0, card.power_on_ns};
}

jesd204_link_in link_in(const card_state &card, int core)
{
    const clock_view::link_view &v = card.view.link[core];
    jesd204_link_in l{};
    l.core_clock     = card.view.core_clock_hz > 0.0;
    l.up             = v.up;
    l.sysref_latched = v.sysref_latched;
    l.lanes          = v.lanes;
    l.lane_errors    = v.lane_errors;
    return l;
}

// An ILAS on the lanes of link i reaches the receiver: each of its lanes
// takes the configuration of the lane the ADC's SERDOUT drives onto it.
void deliver_ila(card_state &card, int i)
{
    jesd204_state &rx = card.jesd[i];
    const clock_view::link_view &v = card.view.link[i];
    if (!v.ilas && !(v.up && rx.ila_valid == 0))
        return;
    ad9234_fields f = ad9234_fields_of(card.adc[i]);
    ila_params ila[4];
    for (uint32_t lane = 0; lane < 4; ++lane)
        ila[lane] = ad9234_ila(card.adc[i], f.lane_assign[lane] % 4);
    jesd204_take_ila(rx, ila);
}

// ---- The serial lines: which chip sits behind which controller -------------------

void settle_with(card_state &card, uint64_t now_ns, clock_inputs &in);

// A frame reaches a chip: the clock tree is brought up to the frame's time
// first, as the chip answers from it (lock readbacks, a detected clock), and
// again after it only when the frame changed a field the tree is computed
// from, as most frames change none.
template <typename Transfer>
void chip_frame(card_state &c, uint64_t now_ns, Transfer &&transfer)
{
    clock_inputs before{};  // padding zeroed too, for the comparison below
    settle_with(c, now_ns, before);
    transfer();
    clock_inputs after{};
    after = card_clock_inputs(c);
    // (padding compares too: at worst a settle more)
    if (std::memcmp(&before, &after, sizeof before) != 0)
        card_settle(c, now_ns);  // a frame may start or end a lock, a SYNC alignment or a link
}

void lmk_port(void *ctx, uint64_t in, uint32_t n, uint64_t now_ns, spi_drive &out)
{
    card_state &c = *static_cast<card_state *>(ctx);
    chip_frame(c, now_ns, [&] { lmk04828_spi(c.lmk, c.view, gpio_line(c.gpio, gpio_core::LMK_RST), in, n, out); });
}

void hmc_port(void *ctx, uint64_t in, uint32_t n, uint64_t now_ns, spi_drive &out)
{
    card_state &c = *static_cast<card_state *>(ctx);
    chip_frame(c, now_ns, [&] { hmc835_spi(c.hmc, c.view.hmc_locked, in, n, out); });
}

template <int ADC>
void adc_port(void *ctx, uint64_t in, uint32_t n, uint64_t now_ns, spi_drive &out)
{
    card_state &c = *static_cast<card_state *>(ctx);
    chip_frame(c, now_ns, [&] { ad9234_spi(c.adc[ADC], c.view.adc_clock[ADC], in, n, now_ns, out); });
}

// The LMK04828 allows 20 MHz (?); the HMC835 and AD9234 cores run at 25 MHz
// (?). The HMC835 pair answers on its own SDO line.
struct port_wiring {
    uint32_t sck_hz;
    bool     sdo_wired;
    void (*transfer)(void *, uint64_t, uint32_t, uint64_t, spi_drive &);
};
constexpr port_wiring ports[4] = {
    // sck_hz     sdo_wired  transfer
    {20'000'000,  false,     lmk_port},
    {25'000'000,  true,      hmc_port},
    {25'000'000,  false,     adc_port<0>},
    {25'000'000,  false,     adc_port<1>},
};

spi_chip chip_at(card_state &card, int index)
{
    const port_wiring &p = ports[index];
    return spi_chip{p.sck_hz, p.sdo_wired, card.bench.chip_fault[index], &card, p.transfer};
}

// ---- The GPIO core's inputs -----------------------------------------------------

// The inputs a GPIO read shows, sampled for that read only (a plain
// register's read samples nothing but the straps).
void sample_gpio_inputs(card_state &card, uint32_t reg, uint64_t now)
{
    gpio_inputs &in   = card.gpio.in;
    in.strap          = card.bench.ordering_option_b;
    in.fpga_version   = card.bench.fpga_version;
    in.fpga_signature = card.bench.fpga_signature;
    switch (gpio_samples(reg)) {
    case GPIO_SAMPLES_LOCKS: {
        in.lmk_ld = lmk04828_ld_pins(card.lmk, card.view);
        // The two LD/SDO pins are wired together onto GPIO HMC835_LD: it reads
        // high only when both drive high (?); a chip without chip enable drives nothing.
        bool ld = gpio_line(card.gpio, gpio_core::HMC_CE);
        for (int i = 0; i < 2; ++i)
            ld = ld && hmc835_ld_pin(hmc835_fields_of(span_of(card.hmc[i].reg)), card.view.hmc_chip_locked[i]);
        in.hmc_ld = ld ? 1 : 0;
        break;
    }
    case GPIO_SAMPLES_FIFOS:
        for (int adc = 0; adc < 2; ++adc)
            in.fifo_status[adc] = fifo_status(card.fifo[adc], feed_of(card, adc), now);
        break;
    case GPIO_SAMPLES_RANGES:
        in.ovr = 0;
        for (int i = 0; i < 4; ++i) {
            bool flows  = card.view.link[i / 2].up;  // only a running link carries samples
            in.peak[i]  = flows ? sample_path_peak(card.bench.input[i], card.bench.converter) : 0;
            if (flows && sample_path_overrange(card.bench.input[i], card.bench.converter))
                in.ovr |= 1u << i;
        }
        break;
    case GPIO_SAMPLES_NOTHING:
        break;
    }
}

// The GPIO registers whose lines card_clock_inputs reads (keep the two in
// step): a write to any other changes no clock input.
bool gpio_drives_clocks(uint32_t reg)
{
    switch (reg) {
    case GPIO_VCXO_EN:
    case GPIO_ADC_PDWN:
    case GPIO_LMK_RST:
    case GPIO_LMK_SYNC:
    case GPIO_HMC_CE:
    case GPIO_JESD_RESET:
        return true;
    default:
        return false;
    }
}

// Whether a write to a receiver's register may change a field the clock
// tree is computed from: its reset (0x004), or a register jesd204_config_of
// reads, found once by probing it so that the two cannot drift apart.
struct rx_config_regs {
    bool reads[0x400];
    rx_config_regs() : reads{}
    {
        static le32 probe[0x400];  // all zero
        rx_config base = jesd204_config_of(span_of<4>(probe));
        for (uint32_t i = 0; i < 0x400; ++i) {
            probe[i]       = 0xFFFFFFFF;
            rx_config with = jesd204_config_of(span_of<4>(probe));
            reads[i]       = std::memcmp(&base, &with, sizeof base) != 0;
            probe[i]       = 0;
        }
    }
};

bool rx_drives_clocks(uint32_t reg)
{
    static const rx_config_regs regs;
    return reg == 0x004 || regs.reads[reg / 4];
}

void gpio_did(card_state &card, uint32_t did, uint64_t now)
{
    if ((did & GPIO_DID_LMK_RESET) != 0)
        lmk04828_power_on(card.lmk);  // held in reset: every register to power-on
    if ((did & GPIO_DID_SYNC_EDGE) != 0)
        clock_timing_sync_pulse(card.clocks, card_clock_inputs(card), card.bench.clocks, now);
    if ((did & GPIO_DID_FIFO_CTRL) != 0)
        for (int adc = 0; adc < 2; ++adc)
            fifo_control(card.fifo[adc], feed_of(card, adc), gpio_line(card.gpio, gpio_core::FIFO_WR_EN),
                         gpio_line(card.gpio, gpio_core::FIFO_RST), now);
}

// A GPIO write. The clock tree is brought up to now before a write to a line
// it is computed from (its timers ran with the lines as they were) or to the
// FIFO control (the FIFOs start from the links' sample rate now), and again
// after a line's write (a reset, a power-down, a SYNC pulse); every other
// register is a plain store.
void gpio_write_at(card_state &card, uint32_t reg, uint32_t value, uint64_t now)
{
    bool lines = gpio_drives_clocks(reg);
    if (lines || reg == GPIO_FIFO_CTRL)
        card_settle(card, now);
    gpio_did(card, gpio_write(card.gpio, reg, value), now);
    if (lines)
        card_settle(card, now);
}

// ---- The FIFOs' read ports ------------------------------------------------------

uint32_t fifo_port_read(card_state &card, int adc, uint64_t now)
{
    fifo_state &f = card.fifo[adc];
    uint64_t    k = 0;
    if (!fifo_pop(f, feed_of(card, adc), now, &k))
        return f.last_word;
    const fifo_bench &fb = card.bench.fifo[adc];
    if (fb.fault == FIFO_FAULT_TEST_WORDS && fb.test_word_count > 0) {
        uint32_t n  = fb.test_word_count < FIFO_TEST_WORDS_MAX ? fb.test_word_count.get() : FIFO_TEST_WORDS_MAX;
        f.last_word = fb.test_words[(k - f.k_offset) % n];  // the cycle starts with the FIFO's first word
    } else {
        sample_chain chain{&card.adc[adc], adc, &card.bench.input[2 * adc], card.bench.seed,
                           gpio_line(card.gpio, gpio_core::DATA_FORMAT), card.bench.converter};
        f.last_word = sample_path_word(chain, k, f.base_fs_hz, card.view.link[adc].garbled);
    }
    f.last_word = fifo_apply_bit_faults(card.bench.bit_fault[adc], f.last_word);
    return f.last_word;
}

bool view_fresh(const card_state &card, uint64_t now)
{
    return now >= card.view.at_ns && now - card.view.at_ns < FIFO_VIEW_NS;
}

}  // namespace

clock_inputs card_clock_inputs(const card_state &card)
{
    clock_inputs in{};
    in.lmk = lmk04828_fields_of(span_of(card.lmk.reg));
    in.lmk.pll2_cal_seq = card.lmk.pll2_cal_writes;
    for (int i = 0; i < 2; ++i) {
        in.hmc[i] = hmc835_fields_of(span_of(card.hmc[i].reg));
        in.hmc[i].cal_seq = card.hmc[i].cal_writes;
        in.hmc[i].ld_seq  = card.hmc[i].ld_trains;
        in.adc[i] = ad9234_fields_of(card.adc[i]);
        in.rx[i]  = card.jesd[i].run;
        rx_reset_fields &r = in.rx_reset[i];
        r.in_reset   = card.jesd[i].in_reset != 0;
        r.gpio_reset = rx_reset_pin(card, i);
        r.own_reset  = jesd204_own_reset(span_of<4>(card.jesd[i].reg));
        r.written    = jesd204_config_of(span_of<4>(card.jesd[i].reg));
    }
    board_fields &b = in.board;
    b.ref_fpga  = card.bench.ref_fpga_present != 0;
    b.ref_fp    = card.bench.ref_fp_present != 0;
    b.ext_clk   = card.bench.ext_clk_present != 0;
    gpio_board_lines(span_of<4>(card.gpio.reg), b);
    in.gpio_jesd_reset = card.gpio.reg[GPIO_JESD_RESET / 4];
    return in;
}

namespace {

// card_settle, leaving in `in` the fields it settled with, which are the
// card's now unless a receiver went on changing in the last pass.
void settle_with(card_state &card, uint64_t now_ns, clock_inputs &in)
{
    // A receiver leaving or entering reset changes what the links run with:
    // once more with its new state.
    bool fresh = false;  // `in` is what the card holds now
    for (int pass = 0; pass < 2; ++pass) {
        in = card_clock_inputs(card);
        clock_plan plan;
        clock_timing_update(card.clocks, in, card.bench.clocks, now_ns, plan);
        clock_timing_view(card.clocks, plan, card.bench.clocks, now_ns, card.view);
        bool changed = false;
        for (int i = 0; i < 2; ++i)
            changed = jesd204_tick(card.jesd[i], rx_reset_pin(card, i), card.view.core_clock_hz > 0.0) || changed;
        if (!changed) {
            fresh = true;
            break;
        }
    }
    for (int i = 0; i < 2; ++i)
        deliver_ila(card, i);
    if (!fresh)
        in = card_clock_inputs(card);
}

}  // namespace

void card_settle(card_state &card, uint64_t now_ns)
{
    clock_inputs in{};
    settle_with(card, now_ns, in);
}

uint64_t card_bench_sum(const bench_state &bench)
{
    // over the bytes as the file holds them, taken least significant
    // first: the same sum in both byte orders
    const unsigned char *p = reinterpret_cast<const unsigned char *>(&bench);
    uint64_t             h = 0x54414E4745520000ULL;
    for (size_t i = 0; i < sizeof bench; i += 8) {
        uint64_t v = 0;
        for (size_t k = 0; k < 8 && i + k < sizeof bench; ++k)
            v |= static_cast<uint64_t>(p[i + k]) << (8 * k);
        h = hash_add(h, v);
    }
    return h;
}

void card_power_on(card_state &card, uint64_t now_ns, bool keep_bench)
{
    bench_state bench = card.bench;
    card_time   time  = card.time;
    // everything but the lock word and the holder's record, which a holder
    // keeps through a reset (and which waiters change meanwhile)
    constexpr size_t from = offsetof(card_state, power_on_ns);
    std::memset(reinterpret_cast<char *>(&card) + from, 0, sizeof card - from);
    card.holder_died = 0;
    std::memset(card.lock_line_end, 0, sizeof card.lock_line_end);
    std::memset(card.holder_line_end, 0, sizeof card.holder_line_end);
    card.magic       = CARD_MAGIC;
    card.format      = CARD_FORMAT;
    card.size        = sizeof(card_state);
    card.byte_order  = CARD_BYTE_ORDER;
    card.power_on_ns = now_ns;
    card.time        = time;
    if (keep_bench)
        card.bench = bench;
    else
        bench_defaults(card.bench);
    for (auto &adc : card.bench.bit_fault)
        for (fifo_bit_fault &f : adc)
            f = fifo_bit_fault{};
    card.bench_sum = card_bench_sum(card.bench);

    gpio_power_on(card.gpio);
    for (spi_controller_state &c : card.spi)
        spi_controller_power_on(c);
    for (int i = 0; i < 2; ++i) {
        jesd204_power_on(card.jesd[i]);
        fifo_power_on(card.fifo[i]);
        hmc835_power_on(card.hmc[i]);
        ad9234_power_on(card.adc[i]);
    }
    lmk04828_power_on(card.lmk);
    clock_timing_power_on(card.clocks);
    card_settle(card, now_ns);
}

namespace {

// ---- The window: one 4 KiB block per core ---------------------------------------
//
// Each block's accessors take the card, the core's index among its kind
// (unit) and the byte offset in the block (reg).

// A serial controller's registers show nothing of the clock tree; only a
// frame on the wire moves on with the card's time.
bool spi_on_wire(const card_state &card, int unit, uint32_t)
{
    return card.spi[unit].busy != 0;
}

uint32_t spi_block_read(card_state &card, int unit, uint32_t reg, uint64_t now)
{
    return spi_controller_read(card.spi[unit], card.bench.spi_fault[unit], reg, now);
}

// A write that sends a frame brings the clock tree up to now around it (chip_frame).
void spi_block_write(card_state &card, int unit, uint32_t reg, uint32_t value, uint64_t now)
{
    spi_controller_write(card.spi[unit], card.bench.spi_fault[unit], chip_at(card, unit), reg, value, now);
}

// The GPIO core's lock, FIFO status and range registers sample the board
// at the read's time; its plain registers do not.
bool gpio_sampling(const card_state &, int, uint32_t reg)
{
    return gpio_samples(reg) != GPIO_SAMPLES_NOTHING;
}

bool gpio_shows_clocks(const card_state &card, int unit, uint32_t reg, uint64_t)
{
    return gpio_sampling(card, unit, reg);
}

uint32_t gpio_block_read(card_state &card, int, uint32_t reg, uint64_t now)
{
    sample_gpio_inputs(card, reg, now);
    return gpio_read(card.gpio, reg);
}

void gpio_block_write(card_state &card, int, uint32_t reg, uint32_t value, uint64_t now)
{
    gpio_write_at(card, reg, value, now);
}

// The receivers and the FIFO ports move on with the card's time at every read.
bool every_read(const card_state &, int, uint32_t)
{
    return true;
}

bool no_clocks(const card_state &, int, uint32_t, uint64_t)
{
    return false;
}

bool rx_shows_clocks(const card_state &, int, uint32_t, uint64_t)
{
    return true;
}

uint32_t rx_block_read(card_state &card, int unit, uint32_t reg, uint64_t)
{
    return jesd204_read(card.jesd[unit], link_in(card, unit), reg);
}

// A receiver's reset or configuration (rx_drives_clocks) completes with the
// core clock as it runs now and may end or start a link: the clock tree is
// brought up to now around it. Any other write is a plain store.
void rx_block_write(card_state &card, int unit, uint32_t reg, uint32_t value, uint64_t now)
{
    if (!rx_drives_clocks(reg)) {
        jesd204_write(card.jesd[unit], link_in(card, unit), reg, value);
        return;
    }
    card_settle(card, now);
    jesd204_write(card.jesd[unit], link_in(card, unit), reg, value);
    card_settle(card, now);
}

// A port read takes a clock view no older than FIFO_VIEW_NS.
bool port_view_old(const card_state &card, int, uint32_t reg, uint64_t now)
{
    return reg == 0 && !view_fresh(card, now);
}

// Only the port decodes; the rest of the block reads 0.
uint32_t port_block_read(card_state &card, int unit, uint32_t reg, uint64_t now)
{
    return fifo_port_at(reg) ? fifo_port_read(card, unit, now) : 0;
}

// The read ports take no writes (and count none as a bad access).
void port_block_write(card_state &, int, uint32_t, uint32_t, uint64_t) {}

struct window_block {
    uint32_t base;  // byte offset in the window
    uint32_t size;  // bytes
    int      unit;  // which core of its kind: card.spi[unit], card.jesd[unit], ...
    // whether a read depends on the card's time (card_read_needs_time)
    bool (*needs_time)(const card_state &card, int unit, uint32_t reg);
    // whether a read shows the clock tree, so that the card brings it up to now first
    bool (*needs_clocks)(const card_state &card, int unit, uint32_t reg, uint64_t now);
    uint32_t (*read)(card_state &card, int unit, uint32_t reg, uint64_t now);
    void (*write)(card_state &card, int unit, uint32_t reg, uint32_t value, uint64_t now);
};

// The FPGA window; an offset outside every block decodes as nothing.
constexpr window_block window[] = {
    // base  size    unit  needs_time     needs_clocks       read             write
    {0x1000, 0x1000, 0,    spi_on_wire,   no_clocks,         spi_block_read,  spi_block_write},   // LMK04828
    {0x2000, 0x1000, 1,    spi_on_wire,   no_clocks,         spi_block_read,  spi_block_write},   // HMC835 pair
    {0x3000, 0x1000, 2,    spi_on_wire,   no_clocks,         spi_block_read,  spi_block_write},   // AD9234 0
    {0x4000, 0x1000, 3,    spi_on_wire,   no_clocks,         spi_block_read,  spi_block_write},   // AD9234 1
    {0x5000, 0x1000, 0,    gpio_sampling, gpio_shows_clocks, gpio_block_read, gpio_block_write},  // GPIO
    {0x6000, 0x1000, 0,    every_read,    rx_shows_clocks,   rx_block_read,   rx_block_write},    // JESD204 0
    {0x7000, 0x1000, 1,    every_read,    rx_shows_clocks,   rx_block_read,   rx_block_write},    // JESD204 1
    {0x8000, 0x1000, 0,    every_read,    port_view_old,     port_block_read, port_block_write},  // FIFO 0
    {0x9000, 0x1000, 1,    every_read,    port_view_old,     port_block_read, port_block_write},  // FIFO 1
};

constexpr bool blocks_apart()
{
    for (size_t i = 1; i < sizeof window / sizeof window[0]; ++i)
        if (window[i].base < window[i - 1].base + window[i - 1].size)
            return false;
    return true;
}
static_assert(blocks_apart(), "the window's blocks overlap or are out of order");

// The block an aligned 32-bit access at offset reaches, or null: a
// misaligned access, or an offset nothing decodes.
const window_block *block_at(uint32_t offset)
{
    if ((offset & 3) != 0)
        return nullptr;
    for (const window_block &b : window)
        if (offset - b.base < b.size)
            return &b;
    return nullptr;
}

}  // namespace

bool card_read_needs_time(const card_state &card, uint32_t offset)
{
    const window_block *b = block_at(offset);
    return b != nullptr && b->needs_time(card, b->unit, offset - b->base);
}

uint32_t card_read32(card_state &card, uint32_t offset, uint64_t now_ns)
{
    ++card.accesses;
    const window_block *b = block_at(offset);
    if (b == nullptr) {
        ++card.bad_accesses;
        return 0xFFFFFFFF;  // nothing decodes the address: the bus floats high
    }
    uint32_t reg = offset - b->base;
    if (b->needs_clocks(card, b->unit, reg, now_ns))
        card_settle(card, now_ns);
    return b->read(card, b->unit, reg, now_ns);
}

// The clock tree is brought up to now only around a write that reads it or
// changes a field it is computed from: a serial controller's write when it
// sends a frame, a GPIO line's (gpio_write_at), a receiver's reset or
// configuration. A write that changes no clock input is a store, as cheap
// as a read.
void card_write32(card_state &card, uint32_t offset, uint32_t value, uint64_t now_ns)
{
    ++card.accesses;
    const window_block *b = block_at(offset);
    if (b == nullptr) {
        ++card.bad_accesses;
        return;
    }
    b->write(card, b->unit, offset - b->base, value, now_ns);
}
