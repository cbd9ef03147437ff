// The one adapter between register dumps and the simulated card's frequency
// plan: the dumped register files (bring-up's values for what was not
// dumped) go through the chips' own field decoding into the plan.

#include "freq_plan.h"

#include <cstdint>
#include <memory>

#include "bringup_state.h"
#include "models/ad9234.h"
#include "models/hmc835.h"
#include "models/lmk04828.h"
#include "fpga/gpio.h"
#include "fpga/jesd204_rx.h"

namespace {

std::map<uint32_t, uint32_t> values_of(const register_snapshot &snap, dump_block b, bool external,
                                       std::vector<std::string> &assumed)
{
    if (snap.blk[b].present)
        return snap.blk[b].value;
    assumed.push_back(DUMP_BLOCKS[b].name);
    return bringup_values(b, external);
}

// The register files the chips decode their fields from.
struct register_files {
    gpio_state gpio;
    uint8_t    lmk[0x200];
    le32       hmc[0x20];
    uint8_t    adc[2][0x600];
    uint8_t    adc_ch[2][2][0x600];
    le32       jesd[2][0x400];
};

}  // namespace

clock_plan plan_from_registers(const register_snapshot &snap, bool external, const bench_inputs &bench,
                               std::vector<std::string> &assumed)
{
    auto files = std::make_unique<register_files>();
    register_files &f = *files;

    if (snap.blk[BLK_GPIO].present) {
        for (const auto &[off, v] : snap.blk[BLK_GPIO].value)
            if (off / 4 < sizeof f.gpio.reg / sizeof f.gpio.reg[0])
                f.gpio.reg[off / 4] = v;
    } else {
        // the lines bring-up leaves set
        assumed.push_back(DUMP_BLOCKS[BLK_GPIO].name);
        f.gpio.reg[GPIO_VCXO_EN / 4] = gpio_core::VCXO_EN.put(0, external ? 0 : 1);
        f.gpio.reg[GPIO_HMC_CE / 4]  = gpio_core::HMC_CE.put(0, external ? 0 : 1);
    }
    for (const auto &[a, v] : values_of(snap, BLK_LMK, external, assumed))
        if (a < sizeof f.lmk)
            f.lmk[a] = static_cast<uint8_t>(v);
    // Both HMC835 take every frame: one dump stands for the pair.
    for (const auto &[a, v] : values_of(snap, BLK_HMC, external, assumed))
        if (a < sizeof f.hmc / sizeof f.hmc[0])
            f.hmc[a] = v;
    for (int i = 0; i < 2; ++i) {
        for (const auto &[a, v] : values_of(snap, i == 0 ? BLK_ADC0 : BLK_ADC1, external, assumed))
            if (a < sizeof f.adc[i]) {
                f.adc[i][a] = static_cast<uint8_t>(v);
                f.adc_ch[i][0][a] = f.adc_ch[i][1][a] = static_cast<uint8_t>(v);
            }
        for (const auto &[off, v] : values_of(snap, i == 0 ? BLK_JESD0 : BLK_JESD1, external, assumed))
            if (off / 4 < sizeof f.jesd[i] / sizeof f.jesd[i][0])
                f.jesd[i][off / 4] = v;
    }

    clock_inputs in{};
    in.lmk = lmk04828_fields_of(f.lmk);
    for (int i = 0; i < 2; ++i) {
        in.hmc[i] = hmc835_fields_of(f.hmc);
        in.adc[i] = ad9234_fields_of(f.adc[i], f.adc_ch[i]);
        in.rx[i]  = jesd204_config_of(f.jesd[i]);
    }
    board_fields &b = in.board;
    b.ref_fpga   = bench.ref_hz > 0;
    b.ext_clk    = external && bench.ext_clk_hz > 0;
    b.ref_hz     = bench.ref_hz;
    b.ext_clk_hz = bench.ext_clk_hz;
    b.vcxo_hz    = bench.vcxo_hz;
    b.vcxo_en   = gpio_line(f.gpio, gpio_core::VCXO_EN);
    b.lmk_reset = gpio_line(f.gpio, gpio_core::LMK_RST);
    b.hmc_ce    = gpio_line(f.gpio, gpio_core::HMC_CE);
    for (uint32_t i = 0; i < 2; ++i)
        b.adc_pdwn[i] = gpio_line(f.gpio, gpio_core::ADC_PDWN[i]);

    clock_plan plan;
    clock_plan_compute(in, plan, true);
    return plan;
}

dumped_chips chips_from_registers(const register_snapshot &snap)
{
    auto files = std::make_unique<register_files>();
    register_files &f = *files;
    dumped_chips c{};
    c.lmk = snap.blk[BLK_LMK].present;
    for (const auto &[a, v] : snap.blk[BLK_LMK].value)
        if (a < sizeof f.lmk)
            f.lmk[a] = static_cast<uint8_t>(v);
    c.lmk_fields   = lmk04828_fields_of(f.lmk);
    c.lmk_readback = lmk04828_readback_of(f.lmk);
    c.hmc = snap.blk[BLK_HMC].present;
    for (const auto &[a, v] : snap.blk[BLK_HMC].value)
        if (a < sizeof f.hmc / sizeof f.hmc[0])
            f.hmc[a] = v;
    c.hmc_fields = hmc835_fields_of(f.hmc);
    c.hmc_locked = hmc835_locked_of(f.hmc);
    for (int i = 0; i < 2; ++i) {
        c.adc[i] = snap.blk[i == 0 ? BLK_ADC0 : BLK_ADC1].present;
        for (const auto &[a, v] : snap.blk[i == 0 ? BLK_ADC0 : BLK_ADC1].value)
            if (a < sizeof f.adc[i]) {
                f.adc[i][a] = static_cast<uint8_t>(v);
                f.adc_ch[i][0][a] = f.adc_ch[i][1][a] = static_cast<uint8_t>(v);
            }
        c.adc_fields[i] = ad9234_fields_of(f.adc[i], f.adc_ch[i]);
    }
    return c;
}
