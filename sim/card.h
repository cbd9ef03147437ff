// The simulated TANAGER card: every block of the FPGA window and every chip
// behind it, as one plain record that lives in a shared state file.
//
// The record holds no pointers, so it can be mapped by any process that
// attaches to the card. Every access runs under the file's lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ad9234_model.h"
#include "bench.h"
#include "clock_tree.h"
#include "fifo_model.h"
#include "gpio_model.h"
#include "hmc835_model.h"
#include "jesd204_model.h"
#include "lmk04828_model.h"
#include "spi_controller_model.h"

inline constexpr uint32_t CARD_MAGIC      = 0x524E4754;  // "TGNR"
inline constexpr uint32_t CARD_FORMAT     = 2;           // bump on any layout change
inline constexpr uint32_t CARD_BYTE_ORDER = 0x01020304;  // as the writer stores it

struct card_state {
    uint32_t magic;
    uint32_t format;
    uint32_t size;        // sizeof(card_state) of the writer
    uint32_t byte_order;  // CARD_BYTE_ORDER in the writer's byte order
    uint64_t power_on_ns; // monotonic time of the last power-on
    uint64_t accesses;    // window accesses since power-on
    uint64_t bad_accesses;// accesses outside any block or misaligned

    bench_state          bench;   // what a bench sets: straps, references, inputs, faults
    lb_bridge_state      bridge;  // the carrier's 16-bit local-bus bridge latches
    gpio_state           gpio;
    spi_controller_state spi[4];  // 0x1000 LMK04828, 0x2000 HMC835 pair, 0x3000/0x4000 AD9234
    jesd204_state        jesd[2]; // 0x6000, 0x7000
    fifo_state           fifo[2]; // 0x8000 ADC 0, 0x9000 ADC 1
    lmk04828_state       lmk;
    hmc835_state         hmc[2];
    ad9234_state         adc[2];
    clock_tree_state     clocks;  // lock timers, SYSREF alignment, links
};

// Monotonic time in nanoseconds, the card's clock.
uint64_t card_now_ns();

// Puts every block and chip to its power-on state; keeps the bench inputs
// unless keep_bench is false (then they go to their defaults as well).
void card_power_on(card_state &card, uint64_t now_ns, bool keep_bench);

// One 32-bit access at a byte offset of the FPGA window.
uint32_t card_read32(card_state &card, uint32_t offset, uint64_t now_ns);
void     card_write32(card_state &card, uint32_t offset, uint32_t value, uint64_t now_ns);

// ---- The state file -------------------------------------------------------

struct card_file {
    int         fd;
    card_state *card;
};

// Why an attach failed (card_attach's result).
inline constexpr int CARD_ERR_IO         = 1;  // the file cannot be opened, created or mapped
inline constexpr int CARD_ERR_FOREIGN    = 2;  // not a card state at all (damaged or foreign)
inline constexpr int CARD_ERR_OTHER_CARD = 3;  // a card of another build or byte order

// Where the state lives: $TANAGER_SIM_STATE, else a file in the user's
// runtime directory, else /tmp/tanager-sim-<uid>.card. Returns buf, or null
// when the name does not fit in len bytes.
const char *card_state_path(char *buf, size_t len);

// Attaches to the card in the state file at path (null: card_state_path).
// A missing or empty file is created with the card at power-on. A file that
// is not a card state of this build (damaged, foreign, other byte order) is
// refused with a message in err and left untouched. Returns 0 on success,
// else one of CARD_ERR_*.
int  card_attach(card_file *file, const char *path, char *err, size_t errlen);
void card_detach(card_file *file);

// Replaces the file at path (null: card_state_path) with a new card at
// power-on, bench at its defaults, whatever the file held; processes still
// attached to the old file keep the old card. Refuses anything that is not a
// regular file. Returns 0 on success, else CARD_ERR_IO with a message in err.
int  card_recreate(const char *path, char *err, size_t errlen);

// Serialises accesses between processes.
void card_lock(card_file *file);
void card_unlock(card_file *file);

// Convenience: one locked access.
uint32_t card_file_read32(card_file *file, uint32_t offset);
void     card_file_write32(card_file *file, uint32_t offset, uint32_t value);
