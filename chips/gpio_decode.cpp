// The board's lines from the GPIO core's registers.

#include "chips/gpio_decode.h"

#include "chips/gpio_map.h"

// Copies the control bits into b without inverting them; bit 0 of the power-down register goes to
// adc_pdwn[0] and bit 1 to adc_pdwn[1].
void gpio_board_lines(const reg_span &gpio, board_fields &b)
{
    b.vcxo_en   = gpio.set(gpio_core::VCXO_EN);
    b.lmk_reset = gpio.set(gpio_core::LMK_RST);
    b.hmc_ce    = gpio.set(gpio_core::HMC_CE);
    b.sync_pin  = gpio.set(gpio_core::LMK_SYNC);
    for (uint32_t i = 0; i < 2; ++i)
        b.adc_pdwn[i] = gpio.set(gpio_core::ADC_PDWN[i]);
}
