// The one adapter between register dumps and the card's frequency plan: the
// dumped registers (bring-up's values for what was not dumped) go through
// the chips' own field decoders into the plan.

#include "freq_plan.h"

#include <cstdint>

#include "bringup_state.h"
#include "chips/gpio_decode.h"
#include "chips/gpio_map.h"
#include "chips/hmc835_decode.h"
#include "chips/jesd204_decode.h"
#include "chips/lmk04828_decode.h"

namespace {

std::map<uint32_t, uint32_t> values_of(const register_snapshot &snap, dump_block b, bool external,
                                       std::vector<std::string> &assumed)
{
    if (snap.blk[b].present)
        return snap.blk[b].value;
    // The table is indexed by block number, so its entries must stand in the order of dump_block.
    assumed.push_back(DUMP_BLOCKS[b].name);
    return bringup_values(b, external);
}

// A dump shows one page of an ADC's paged registers: it stands for both
// channels.
ad9234_fields adc_fields_of(const std::map<uint32_t, uint32_t> &regs)
{
    const reg_span reg   = span_of(regs);
    const reg_span ch[2] = {reg, reg};
    return ad9234_fields_of(reg, ch);
}

constexpr dump_block ADC_BLOCK[2]  = {BLK_ADC0, BLK_ADC1};
constexpr dump_block JESD_BLOCK[2] = {BLK_JESD0, BLK_JESD1};

}  // namespace

clock_plan plan_from_registers(const register_snapshot &snap, bool external, const bench_inputs &bench,
                               std::vector<std::string> &assumed)
{
    // GPIO does not go through values_of: without a dump just two lines are set, both 1 for the
    // on-board clock and both 0 for the external one.
    std::map<uint32_t, uint32_t> gpio = snap.blk[BLK_GPIO].value;
    if (!snap.blk[BLK_GPIO].present) {
        // the lines bring-up leaves set
        assumed.push_back(DUMP_BLOCKS[BLK_GPIO].name);
        gpio[GPIO_VCXO_EN] = gpio_core::VCXO_EN.put(0, external ? 0 : 1);
        gpio[GPIO_HMC_CE]  = gpio_core::HMC_CE.put(0, external ? 0 : 1);
    }
    const std::map<uint32_t, uint32_t> lmk = values_of(snap, BLK_LMK, external, assumed);
    // Both HMC835 take every frame: one dump stands for the pair.
    const std::map<uint32_t, uint32_t> hmc = values_of(snap, BLK_HMC, external, assumed);

    clock_inputs in{};
    in.lmk = lmk04828_fields_of(span_of(lmk));
    // The LMK04828 and HMC835 values were fetched before the loop, so their names enter assumed at
    // most once; the converters and cores are fetched one by one here.
    for (int i = 0; i < 2; ++i) {
        in.hmc[i] = hmc835_fields_of(span_of(hmc));
        in.adc[i] = adc_fields_of(values_of(snap, ADC_BLOCK[i], external, assumed));
        in.rx[i]  = jesd204_config_of(span_of(values_of(snap, JESD_BLOCK[i], external, assumed)));
    }
    board_fields &b = in.board;
    b.ref_fpga   = bench.ref_hz > 0;
    b.ref_fp     = bench.fp_ref_hz > 0;
    // The external clock counts as connected only in external mode, though its frequency is passed
    // on in either mode.
    b.ext_clk    = external && bench.ext_clk_hz > 0;
    // ref_hz wins when both references are given. With ref_hz 0 and fp_ref_hz 10e6 the plan gets
    // 10e6; with both 0 it gets 0.
    b.ref_hz     = bench.ref_hz > 0 ? bench.ref_hz : bench.fp_ref_hz;
    b.ext_clk_hz = bench.ext_clk_hz;
    b.vcxo_hz    = bench.vcxo_hz;
    gpio_board_lines(span_of(gpio), b);

    clock_plan plan;
    clock_plan_compute(in, plan, true);
    return plan;
}

// Bring-up's values are not filled in here. The decoders run even on an empty block, so the
// decoded fields mean something only when the chip's flag is set.
dumped_chips chips_from_registers(const register_snapshot &snap)
{
    dumped_chips c{};
    c.lmk = snap.blk[BLK_LMK].present;
    const reg_span lmk = span_of(snap.blk[BLK_LMK].value);
    c.lmk_fields   = lmk04828_fields_of(lmk);
    c.lmk_readback = lmk04828_readback_of(lmk);
    c.hmc = snap.blk[BLK_HMC].present;
    const reg_span hmc = span_of(snap.blk[BLK_HMC].value);
    c.hmc_fields = hmc835_fields_of(hmc);
    c.hmc_locked = hmc835_locked_of(hmc);
    for (int i = 0; i < 2; ++i) {
        c.adc[i]        = snap.blk[ADC_BLOCK[i]].present;
        c.adc_fields[i] = adc_fields_of(snap.blk[ADC_BLOCK[i]].value);
    }
    return c;
}

bench_inputs bench_as_read(const register_snapshot &snap, bool external)
{
    bench_inputs bench;
    // In external mode CLKin1 carries the sampling clock, so its selection says nothing of a
    // reference.
    if (external || !snap.blk[BLK_LMK].present)
        return bench;
    const lmk04828_readback rb = lmk04828_readback_of(span_of(snap.blk[BLK_LMK].value));
    // ref_hz keeps its default here, and plan_from_registers still takes its frequency first; the
    // front-panel reference reaches the plan through ref_fp.
    if (rb.clkin_sel == 1 && !rb.clkin_los[1])
        bench.fp_ref_hz = REF_10M_HZ;
    return bench;
}
