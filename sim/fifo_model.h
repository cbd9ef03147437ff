// The ADC sample FIFOs and their read ports (window blocks 0x8000, 0x9000).
//
// Each FIFO is 4096 words deep. With write enable set (GPIO 0x074 bit 3) it
// takes one word per sample at the ADC's sample rate while the ADC's link
// runs; when full it stops taking words until a read makes room, so the words
// are consecutive samples with a gap where the FIFO was full. The reset (GPIO
// 0x074 bit 2) empties it. Each read of the port at block offset 0 pops one
// word; a read of an empty FIFO returns the port's output register, the last
// word popped (0 after a reset), and pops nothing.
//
// Status (GPIO 0x078, one half per FIFO): [14] empty, [13] almost empty (at
// most one word), [12] full, [11:0] data count. The count is 12 bits wide as
// in a depth-4096 FIFO core, so it wraps to 0 when the FIFO is full: the full
// flag tells the two apart.
//
// The words are not stored: the ring holds the sample index of each word and
// the word is computed from it when it is read (sample_path.h).
#pragma once

#include <cstdint>

struct card_state;

inline constexpr uint32_t FIFO_DEPTH = 4096;  // words

// What the FIFO last learnt of its ADC's link. Only a window access can take
// a running link down, so the view holds while nothing but FIFO port reads
// happened since, and for at most FIFO_VIEW_NS.
struct fifo_link_view {
    uint32_t valid;
    uint32_t garbled;
    double   fs_hz;        // 0 when no samples flow
    uint64_t at_ns;
    uint64_t accesses;     // card accesses ...
    uint64_t port_reads;   // ... and port reads of both FIFOs when taken
};

inline constexpr uint64_t FIFO_VIEW_NS = 100000;

struct fifo_state {
    uint32_t wr_en;       // taking samples: write enable set, not in reset
    uint32_t last_word;   // the read port's output register
    uint64_t port_reads;  // reads of the port since power-on
    fifo_link_view view;
    uint64_t base_ns;     // samples arrive at base_fs_hz since base_ns ...
    uint64_t base_index;  // ... counting on from base_index
    double   base_fs_hz;
    uint64_t arrived;     // samples that reached the write side since the reset
    uint64_t written;     // words taken since the reset
    uint64_t popped;      // words read since the reset
    uint64_t index[FIFO_DEPTH];  // sample index of word n at index[n % FIFO_DEPTH]
};

void     fifo_power_on(card_state &card, int adc, uint64_t now_ns);
uint32_t fifo_read(card_state &card, int adc, uint32_t reg_offset, uint64_t now_ns);
void     fifo_write(card_state &card, int adc, uint32_t reg_offset, uint32_t value, uint64_t now_ns);

// GPIO 0x074 as written: [3] write enable, [2] reset (both FIFOs).
void     fifo_control(card_state &card, int adc, uint32_t ctrl, uint64_t now_ns);
// One FIFO's half of GPIO 0x078 (bits 14..0).
uint32_t fifo_status(card_state &card, int adc, uint64_t now_ns);
