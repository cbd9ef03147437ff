// The ADC sample FIFOs and their read ports (window blocks 0x8000, 0x9000).
#pragma once

#include <cstdint>

struct card_state;

struct fifo_state {
    uint32_t placeholder;
};

void     fifo_power_on(card_state &card, int adc, uint64_t now_ns);
uint32_t fifo_read(card_state &card, int adc, uint32_t reg_offset, uint64_t now_ns);
void     fifo_write(card_state &card, int adc, uint32_t reg_offset, uint32_t value, uint64_t now_ns);
