// The SPI/SDIO controller cores and the serial wiring of the card behind
// them. A frame is played clock by clock: the core drives SDIO with the
// transmit bits, except in the data phase of a read frame on a three-wire
// bus, where it lets the chip drive; it samples SDIO (three-wire) or its SDO
// input (four-wire) on every clock.

#include "fpga/spi_controller.h"

#include "chips/spi_controller_map.h"

namespace {

using namespace spi_ctrl;

constexpr uint32_t CTRL    = CTRL_OFF / 4;
constexpr uint32_t STATUS  = STATUS_OFF / 4;
constexpr uint32_t TX      = TX_OFF / 4;
constexpr uint32_t RX      = RX_OFF / 4;
constexpr uint32_t TX1     = TX1_OFF / 4;

struct ctrl_fields {
    uint32_t rw_pos;    // 1-based, 0 = none
    uint32_t data_end;
    uint32_t len;
};

constexpr ctrl_fields fields_of(uint32_t word)
{
    return {RW_POS.of(word), DATA_END.of(word), FRAME_LEN.of(word)};
}

constexpr bool ctrl_accepted(uint32_t word)
{
    ctrl_fields f = fields_of(word);
    return f.len != 0 && f.rw_pos <= f.len && f.data_end != 0 && f.data_end <= f.len;
}

static_assert(ctrl_accepted(0x01180818) && ctrl_accepted(0x07002020));
static_assert(!ctrl_accepted(0x01180800) && !ctrl_accepted(0x01190818) &&
              !ctrl_accepted(0x01181918) && !ctrl_accepted(0x01180018));

constexpr uint64_t low_bits(uint32_t n)
{
    return n >= 64 ? ~0ULL : (1ULL << n) - 1;
}

constexpr uint64_t reverse_bits(uint64_t v, uint32_t n)
{
    uint64_t r = 0;
    for (uint32_t i = 0; i < n; ++i)
        r |= ((v >> i) & 1) << (n - 1 - i);
    return r;
}

static_assert(reverse_bits(0x1, 24) == 0x800000 && reverse_bits(0xC00001, 24) == 0x800003);

void settle(spi_controller_state &c, uint64_t now_ns)
{
    if (c.busy != 0 && now_ns >= c.done_ns) {
        c.busy        = 0;
        c.reg[RX]     = c.rx_next;
        c.reg[STATUS] = DONE.put(0, 1);
    }
}

// One frame as the control and transmit words make it, in clock order
// (clock 0 in bit n - 1).
struct spi_frame {
    uint32_t n;          // clocks; 0: no geometry yet
    bool     is_read;
    bool     four_wire;  // the core samples its SDO input, not SDIO
    bool     lsb_first;
    bool     rx_always;  // every frame shifts into the receive word, not only reads
    uint64_t tx_line;    // what the core sends
    uint64_t drive;      // the clocks during which the core drives SDIO
};

spi_frame frame_of(const spi_controller_state &c)
{
    uint32_t    word = c.reg[CTRL];
    ctrl_fields f    = fields_of(word);
    spi_frame   s{};
    s.n = f.len;
    if (s.n == 0)
        return s;
    // The frame as a number of n bits, its first bit at the top.
    uint64_t frame = ((static_cast<uint64_t>(c.reg[TX]) << 32) | c.reg[TX1]) >> (64 - s.n);
    s.is_read   = f.rw_pos > 0 && ((frame >> (f.rw_pos - 1)) & 1) == RD_VAL.of(word);
    s.four_wire = FOUR_WIRE.set(word);
    s.lsb_first = LSB_FIRST.set(word);
    s.rx_always = RX_ALWAYS.set(word);
    // Frame bits during which the core drives SDIO: all but a three-wire
    // read's data phase.
    uint64_t core_drives = low_bits(s.n);
    if (s.is_read && !s.four_wire)
        core_drives &= ~low_bits(f.data_end);
    s.tx_line = s.lsb_first ? reverse_bits(frame, s.n) : frame;
    s.drive   = s.lsb_first ? reverse_bits(core_drives, s.n) : core_drives;
    return s;
}

// Plays the frame on the lines to the chip; returns what the core samples,
// in frame order.
uint64_t play_frame(const spi_controller_state &c, const spi_frame &s, const spi_chip &port, uint64_t now_ns)
{
    uint32_t n = s.n;
    // Undriven lines are pulled up (?); a dead chip's line reads as its fault.
    uint32_t chip_fault = port.fault;
    uint64_t floating   = chip_fault == CHIP_FAULT_ZEROS ? 0 : low_bits(n);
    bool     selected   = CS0.set(c.reg[CS0.addr / 4]);  // the chip sits on chip select 0

    // A line is the AND of its drivers (where core and chip both drive, the
    // low one wins (?)), or floats where nobody drives. The chip samples
    // its input only while it does not drive it.
    uint64_t  chip_in = (s.tx_line | ~s.drive) & (floating | s.drive);
    spi_drive chip{0, 0};
    if (selected && chip_fault == 0)
        port.transfer(port.ctx, chip_in, n, now_ns, chip);
    uint64_t chip_line = (chip.bits | ~chip.mask) & (floating | chip.mask);

    uint64_t received;
    if (s.four_wire) {
        // The SDO input: the chip's own output, or nothing on a three-wire bus.
        received = port.sdo_wired ? chip_line : floating;
    } else if (port.sdo_wired) {
        // SDIO carries only the core's bits to the chip's input.
        received = chip_in;
    } else {
        received = (s.tx_line | ~s.drive) & (chip.bits | ~chip.mask) & (floating | s.drive | chip.mask);
    }
    received &= low_bits(n);
    return s.lsb_first ? reverse_bits(received, n) : received;
}

// The receive word after the frame: a shift register the frame's bits enter
// at bit 0 (the last bit received ends there), for a read or with receive
// always; else as it was.
uint32_t receive_word(const spi_controller_state &c, const spi_frame &s, uint64_t received)
{
    if (!s.is_read && !s.rx_always)
        return c.reg[RX];
    return s.n >= 32 ? static_cast<uint32_t>(received) : (c.reg[RX] << s.n) | static_cast<uint32_t>(received);
}

// Plays the frame in the transmit words under the control word; leaves the
// receive word due at the end of the frame.
void start_transfer(spi_controller_state &c, const spi_chip &port, uint64_t now_ns)
{
    spi_frame s = frame_of(c);
    if (s.n == 0)
        return;  // no geometry yet: nothing goes out
    c.rx_next = receive_word(c, s, play_frame(c, s, port, now_ns));
    uint64_t period_ns = 1'000'000'000ULL / port.sck_hz;
    c.busy        = 1;
    c.done_ns     = now_ns + (s.n + 2) * period_ns;
    c.reg[STATUS] = DONE.put(0, 0);
}

}  // namespace

void spi_controller_power_on(spi_controller_state &c)
{
    c = spi_controller_state{};
    spi_map.power_on(c.reg);  // idle, chip select 0
}

uint32_t spi_controller_read(spi_controller_state &c, uint32_t fault, uint32_t reg_offset, uint64_t now_ns)
{
    settle(c, now_ns);
    const reg_row *r = spi_map.find(reg_offset);
    if (r == nullptr)
        return 0;  // nothing else decodes in the block
    switch (r->kind) {
    case SPI_CTRL:
        return (fault & SPI_FAULT_CTRL_MISMATCH) != 0 ? c.reg[CTRL] ^ 0x80000000u : c.reg[CTRL].get();
    case SPI_STATUS:
        return (fault & SPI_FAULT_NEVER_DONE) != 0 ? 0 : c.reg[STATUS].get();
    default:
        return c.reg[reg_offset / 4];
    }
}

void spi_controller_write(spi_controller_state &c, uint32_t fault, const spi_chip &chip, uint32_t reg_offset,
                          uint32_t value, uint64_t now_ns)
{
    settle(c, now_ns);
    const reg_row *r = spi_map.find(reg_offset);
    if (r == nullptr)
        return;
    switch (r->kind) {
    case SPI_CTRL:
        if (ctrl_accepted(value))
            c.reg[CTRL] = value & r->mask;
        break;
    case SPI_TX:
        // A write while a frame is on the wire is lost; a hung core sends
        // nothing.
        if (c.busy != 0 || (fault & SPI_FAULT_NEVER_DONE) != 0)
            break;
        c.reg[TX] = value;
        start_transfer(c, chip, now_ns);
        break;
    case SPI_RW:
        c.reg[reg_offset / 4] = value & r->mask;
        break;
    default:
        break;  // status and receive word are read-only
    }
}
