// The one adapter between register dumps and the simulated card's frequency
// plan: it fills a card's register files from the dump and computes the
// plan from them.

#include "freq_plan.h"

#include <memory>

#include "bringup_state.h"
#include "card.h"
#include "input_error.h"

namespace {

// The GPIO lines the plan looks at, and the values bring-up leaves on them.
constexpr uint32_t GPIO_VCXO_EN   = 0x004;
constexpr uint32_t GPIO_ADC_PDWN  = 0x020;
constexpr uint32_t GPIO_LMK_RST   = 0x040;
constexpr uint32_t GPIO_HMC835_CE = 0x054;

std::map<uint32_t, uint32_t> values_of(const register_snapshot &snap, dump_block b, bool external,
                                       std::vector<std::string> &assumed)
{
    if (snap.blk[b].present)
        return snap.blk[b].value;
    assumed.push_back(DUMP_BLOCKS[b].name);
    return bringup_values(b, external);
}

void check_bench(const bench_inputs &bench)
{
    if (bench.ref_hz != 0 && bench.ref_hz != REF_10M_HZ)
        throw input_error("--ref", 0, "the frequency plan takes a 10 MHz reference or none (0)");
    if (bench.vcxo_hz != VCXO_HZ)
        throw input_error("--vcxo", 0, "the frequency plan takes the card's 100 MHz VCXO only");
    if (bench.ext_clk_hz != 0 && bench.ext_clk_hz != EXT_CLK_HZ)
        throw input_error("--ext-clk", 0, "the frequency plan takes a 1 GHz external clock or none (0)");
}

}  // namespace

clock_plan plan_from_registers(const register_snapshot &snap, bool external, const bench_inputs &bench,
                               std::vector<std::string> &assumed)
{
    check_bench(bench);
    auto card = std::make_unique<card_state>();
    card_state &c = *card;
    c.bench.ref_fpga_present = bench.ref_hz > 0;
    c.bench.ext_clk_present = external && bench.ext_clk_hz > 0;

    if (snap.blk[BLK_GPIO].present) {
        for (const auto &[off, v] : snap.blk[BLK_GPIO].value)
            c.gpio.reg[off / 4] = v;
    } else {
        assumed.push_back(DUMP_BLOCKS[BLK_GPIO].name);
        c.gpio.reg[GPIO_VCXO_EN / 4] = external ? 0 : 1;
        c.gpio.reg[GPIO_ADC_PDWN / 4] = 0;
        c.gpio.reg[GPIO_LMK_RST / 4] = 0;
        c.gpio.reg[GPIO_HMC835_CE / 4] = external ? 0 : 1;
    }
    for (const auto &[a, v] : values_of(snap, BLK_LMK, external, assumed))
        if (a < sizeof c.lmk.reg)
            c.lmk.reg[a] = static_cast<uint8_t>(v);
    // Both HMC835 take every frame: one dump stands for the pair.
    for (const auto &[a, v] : values_of(snap, BLK_HMC, external, assumed))
        for (hmc835_state &h : c.hmc)
            if (a < sizeof h.reg / sizeof h.reg[0])
                h.reg[a] = v;
    for (int i = 0; i < 2; ++i) {
        ad9234_state &adc = c.adc[i];
        for (const auto &[a, v] : values_of(snap, i == 0 ? BLK_ADC0 : BLK_ADC1, external, assumed))
            if (a < sizeof adc.reg) {
                adc.reg[a] = static_cast<uint8_t>(v);
                adc.ch_reg[0][a] = adc.ch_reg[1][a] = static_cast<uint8_t>(v);
            }
        for (const auto &[off, v] : values_of(snap, i == 0 ? BLK_JESD0 : BLK_JESD1, external, assumed))
            if (off / 4 < sizeof c.jesd[i].reg / sizeof c.jesd[i].reg[0])
                c.jesd[i].reg[off / 4] = v;
        c.clocks.rx_run[i] = rx_config_now(c, i);
    }
    clock_plan plan;
    clock_plan_compute(c, plan, true);
    return plan;
}
