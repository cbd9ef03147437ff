// The ADC sample FIFOs and their read ports (window blocks 0x8000, 0x9000).
//
// Each FIFO is 4096 words deep. With write enable set (GPIO ADC_FIFO_WR_EN) it
// takes one word per sample at the ADC's sample rate while the ADC's link
// runs; when full it stops taking words until a read makes room, so the words
// are consecutive samples with a gap where the FIFO was full. The reset (GPIO
// ADC_FIFO_RST) empties it. Each read of the port at block offset 0 pops one
// word; a read of an empty FIFO returns the port's output register, the last
// word popped (0 after a reset), and pops nothing.
//
// Status (GPIO ADC_FIFO_STATUS, one half per FIFO): empty, almost empty,
// full and the data count.
//
// The words are not stored: the ring holds the sample index of each word and
// the word is computed from it when it is read (signal/sample_path.h).
#pragma once

#include <cstdint>

#include "chips/le.h"

inline constexpr uint32_t FIFO_DEPTH = 4096;  // words

// A wrong bit in the transport layer's mapping of one FIFO column (channel A
// in word bits 31..16, B in 15..0, each sample << 4): bit 0 the least
// significant of the 12-bit sample. It acts on whatever the converter sends,
// test patterns included.
inline constexpr uint32_t BIT_FAULT_NONE   = 0;
inline constexpr uint32_t BIT_FAULT_STUCK0 = 1;
inline constexpr uint32_t BIT_FAULT_STUCK1 = 2;
inline constexpr uint32_t BIT_FAULT_INVERT = 3;
inline constexpr uint32_t BIT_FAULT_SWAP   = 4;  // bit and other trade places
inline constexpr uint32_t SAMPLE_BITS      = 12;

struct fifo_bit_fault {
    le32 kind;   // BIT_FAULT_*
    le32 bit;    // 0 to 11
    le32 other;  // BIT_FAULT_SWAP: the bit it swaps with
};
// Whether a loaded fault is one a bench can set: a known kind, bits of the sample.
bool fifo_bit_fault_in_range(const fifo_bit_fault &f);

// What the write side receives: samples at fs_hz while the ADC's link runs
// (0: none), unless a bench fault keeps the FIFO from taking any.
struct fifo_feed {
    double   fs_hz;
    bool     never_fills;
    bool     free_phase;  // samples are numbered by the card's time since epoch_ns ...
    uint64_t epoch_ns;    // ... else from 0 at each write enable
};

struct fifo_state {
    le32     wr_en;       // taking samples: write enable set, not in reset
    le32     last_word;   // the read port's output register
    le64     port_reads;  // reads of the port since power-on
    le64     base_ns;     // samples arrive at base_fs_hz since base_ns ...
    le64     base_index;  // ... counting on from base_index
    lef64    base_fs_hz;
    le64     arrived;     // samples that reached the write side since the reset
    le64     k_offset;    // sample index of arrival n: n + k_offset
    le64     written;     // words taken since the reset
    le64     popped;      // words read since the reset
    le64     index[FIFO_DEPTH];  // sample index of word n at index[n % FIFO_DEPTH]
};

void     fifo_power_on(fifo_state &f);
// GPIO ADC_FIFO_CTRL as written: write enable, and the reset (of both FIFOs).
void     fifo_control(fifo_state &f, const fifo_feed &feed, bool wr_en, bool reset, uint64_t now_ns);
// One FIFO's half of GPIO ADC_FIFO_STATUS.
uint32_t fifo_status(fifo_state &f, const fifo_feed &feed, uint64_t now_ns);
// Whether a block offset decodes as the read port.
bool     fifo_port_at(uint32_t reg_offset);
// A read of the port: true with the sample index of the word it pops in *k
// (the card makes the word and puts it in last_word), false when empty (the
// port returns last_word and pops nothing).
bool     fifo_pop(fifo_state &f, const fifo_feed &feed, uint64_t now_ns, uint64_t *k);
// The word as the FIFO stores it, with each column's bit fault applied.
uint32_t fifo_apply_bit_faults(const fifo_bit_fault (&column)[2], uint32_t word);
