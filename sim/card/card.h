// The simulated TANAGER card: every block of the FPGA window and every chip
// behind it, as one plain record that lives in a shared state file
// (card/state_file.h), and the board that wires them: the window decoding,
// the serial lines from the SPI/SDIO controllers to the chips, the GPIO
// lines to the chips' pins, the ADCs' samples to the FIFOs, and the clock
// tree computed from the chips' fields and published to them (card.view).
//
// The record holds no pointers, so it can be mapped by any process that
// attaches to the card.
#pragma once

#include <cstddef>
#include <cstdint>

#include "card/bench.h"
#include "card/lb_bridge_state.h"
#include "card/time_base.h"
#include "models/ad9234.h"
#include "models/hmc835.h"
#include "models/lmk04828.h"
#include "chips/clock_inputs.h"
#include "clocks/clock_timing.h"
#include "clocks/clock_view.h"
#include "fpga/fifo.h"
#include "fpga/gpio.h"
#include "fpga/jesd204_rx.h"
#include "fpga/spi_controller.h"
#include "chips/le.h"

inline constexpr uint32_t CARD_MAGIC      = 0x524E4754;  // "TGNR"
inline constexpr uint32_t CARD_FORMAT     = 9;           // bump on any layout change
inline constexpr uint32_t CARD_BYTE_ORDER = 0x01020304;  // stored little-endian like every field

// A FIFO port read takes a clock view at most this old (only a window access
// other than a port read can take a running link down).
inline constexpr uint64_t FIFO_VIEW_NS = 100000;

// Who holds the card's lock (card/card_lock.cpp): written by each holder
// right after it takes the lock word, read by the processes that wait for
// it, so that a process ID reused later or on another boot is not taken for
// the holder. Kept across power-on, like the lock word.
struct card_lock_holder {
    le32    pid;       // the holder's process ID, written last: equal to the lock word's once valid
    le32    waiters;   // processes counted asleep (or about to sleep) on the lock word
    le32    hungry;    // 1: a waiter has waited its turn out; 2: a release freed the word for it
    le32    pad;
    le64    start;     // the holder's start time, clock ticks after boot (/proc/PID/stat)
    le64    taken_ns;  // the monotonic clock when it took the lock
    uint8_t boot[16];  // the boot's id (/proc/sys/kernel/random/boot_id)
};

// The lock word has the file's first cache line to itself but for the
// header and a counter that change hardly ever, and the holder's record the
// next: a waiter looking at the word takes no line that an access writes
// away from the holder, and a holder that takes the lock again finds both
// lines still its own.
struct card_state {
    le32     magic;
    le32     format;
    le32     size;        // sizeof(card_state) of the writer
    le32     byte_order;  // CARD_BYTE_ORDER: a check that the header reads as it should
    le32     lock;        // the card's lock word (card/card_lock.cpp); kept across power-on
    le32     holder_died; // a process died holding the lock: the card may be inconsistent
    uint8_t  lock_line_end[40];
    card_lock_holder holder;  // the lock's holder and waiters
    uint8_t  holder_line_end[16];
    le64     power_on_ns; // card time of the last power-on
    le64     accesses;    // window accesses since power-on
    le64     bad_accesses;// accesses outside any block or misaligned

    card_time            time;    // the time base, kept across power-on
    bench_state          bench;   // what a bench sets: straps, references, inputs, faults
    lb_bridge_state      bridge;  // the carrier's 16-bit local-bus bridge latches
    gpio_state           gpio;
    spi_controller_state spi[4];  // 0x1000 LMK04828, 0x2000 HMC835 pair, 0x3000/0x4000 AD9234
    jesd204_state        jesd[2]; // 0x6000, 0x7000
    fifo_state           fifo[2]; // 0x8000 ADC 0, 0x9000 ADC 1
    lmk04828_state       lmk;
    hmc835_state         hmc[2];
    ad9234_state         adc[2];
    clock_timing_state   clocks;  // lock timers, SYSREF alignment, links
    clock_view           view;    // the clock tree as last published
    le64                 bench_sum;  // card_bench_sum of bench, as its last changer left it
};

// Puts every block and chip to its power-on state; keeps the bench inputs
// unless keep_bench is false (then they go to their defaults as well). The
// time base is kept.
void card_power_on(card_state &card, uint64_t now_ns, bool keep_bench);

// A checksum of the bench, which changes rarely (tanager-simctl, a power-on):
// whoever changes it stores the sum in bench_sum, and an attach that finds
// another refuses the card as damaged.
uint64_t card_bench_sum(const bench_state &bench);

// Whether a read at offset depends on the card's time: a serial controller
// with a frame on the wire, the GPIO core's status, lock and range
// registers, the receivers and the FIFO ports do; a plain register does
// not, and may be read at any time (the attachments then spare the clock
// reading, a system call under emulation).
bool card_read_needs_time(const card_state &card, uint32_t offset);

// One 32-bit access at a byte offset of the FPGA window at card time now_ns.
uint32_t card_read32(card_state &card, uint32_t offset, uint64_t now_ns);
void     card_write32(card_state &card, uint32_t offset, uint32_t value, uint64_t now_ns);

// Brings the clock tree and the receivers' resets up to now_ns and
// publishes card.view (every access does it; the control program after a
// bench change).
void card_settle(card_state &card, uint64_t now_ns);

// The fields the clock tree is computed from, as the card holds them now.
clock_inputs card_clock_inputs(const card_state &card);

// The one layout of the state file, the same in every build: native and
// PowerPC check the same numbers (a change of any record in the card moves
// them: bump CARD_FORMAT and write the new ones here).
static_assert(sizeof(card_state) == 106336);
static_assert(offsetof(card_state, lock) == 16 && offsetof(card_state, holder) == 64 &&
              sizeof(card_lock_holder) == 48 && offsetof(card_state, power_on_ns) == 128);
static_assert(offsetof(card_state, time) == 152 && offsetof(card_state, bench) == 176);
static_assert(offsetof(card_state, gpio) == 616 && offsetof(card_state, fifo) == 30032);
static_assert(offsetof(card_state, lmk) == 95712 && offsetof(card_state, adc) == 96528);
static_assert(offsetof(card_state, clocks) == 105760 && offsetof(card_state, view) == 106224);
static_assert(offsetof(card_state, bench_sum) == 106328);
