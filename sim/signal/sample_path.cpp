// The sample path: analog input -> AD9234 -> JESD204 link -> FPGA.

#include "signal/sample_path.h"

#include <cmath>

#include "util/hash.h"

namespace {

constexpr double PI = 3.14159265358979323846;

constexpr int32_t CODE_MIN = -2048;
constexpr int32_t CODE_MAX = 2047;

enum test_mode : uint8_t {
    TM_OFF         = 0x0,
    TM_MIDSCALE    = 0x1,
    TM_POS_FS      = 0x2,
    TM_NEG_FS      = 0x3,
    TM_CHECKER     = 0x4,
    TM_PN23        = 0x5,
    TM_PN9         = 0x6,
    TM_TOGGLE      = 0x7,
    TM_USER        = 0x8,
    TM_RAMP        = 0xF,
};

// sin(2 pi turns), from a series on the reduced angle: libm's sin changes
// the FPSCR rounding mode with instructions the e500mc lacks, and a series of
// our own gives the same bits on every host.
double sin_turns(double turns)
{
    double t = turns - std::floor(turns);  // [0, 1)
    if (t >= 0.5)
        t -= 1.0;                          // [-1/2, 1/2)
    if (t > 0.25)
        t = 0.5 - t;                       // sin(pi - x) = sin x
    else if (t < -0.25)
        t = -0.5 - t;
    double x  = 2.0 * PI * t;              // |x| <= pi/2
    double x2 = x * x;
    double term = x, sum = x;
    for (int n = 1; n <= 11; ++n) {        // to x^23: error below 1e-15
        term *= -x2 / ((2.0 * n) * (2.0 * n + 1.0));
        sum += term;
    }
    return sum;
}

// Unit-variance noise: twelve 16-bit uniforms summed (Irwin-Hall), exact in
// double arithmetic, so every host computes the same value. Each stream
// takes three hash streams from `stream` on.
double gauss(uint32_t seed, uint32_t stream, uint64_t k)
{
    double sum = 0.0;
    for (uint32_t part = 0; part < 3; ++part) {
        uint64_t h = hash3(seed, stream + part, k);
        for (int i = 0; i < 4; ++i)
            sum += (static_cast<double>((h >> (16 * i)) & 0xFFFF) + 0.5) / 65536.0;
    }
    return sum - 6.0;
}

// Cheaper unit-variance noise for the converter's own: four 16-bit uniforms
// of one hash (Irwin-Hall, scaled by sqrt 3), white and near enough to a
// normal distribution for noise the capture shows only as power.
double gauss4(uint32_t seed, uint32_t stream, uint64_t k)
{
    uint64_t h   = hash3(seed, stream, k);
    double   sum = 0.0;
    for (int i = 0; i < 4; ++i)
        sum += (static_cast<double>((h >> (16 * i)) & 0xFFFF) + 0.5) / 65536.0;
    return (sum - 2.0) * 1.7320508075688772;
}

// PN sequences, as the bit streams the generators produce from all ones,
// taken 12 bits per sample, most significant first.
struct pn_table {
    uint32_t period;  // bits
    uint8_t *bits;    // one bit per byte position, packed
    bool     ready;
};

uint8_t pn9_bits[(511 + 7) / 8];
uint8_t pn23_bits[(8388607 + 7) / 8];
pn_table pn9{511, pn9_bits, false};
pn_table pn23{8388607, pn23_bits, false};

void pn_fill(pn_table &t, int order, int tap)
{
    uint32_t state = (1u << order) - 1;
    for (uint32_t i = 0; i < t.period; ++i) {
        uint32_t bit = ((state >> (order - 1)) ^ (state >> (tap - 1))) & 1;
        state        = ((state << 1) | bit) & ((1u << order) - 1);
        if (bit != 0)
            t.bits[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
    }
    t.ready = true;
}

uint32_t pn_word(pn_table &t, int order, int tap, uint64_t k)
{
    if (!t.ready)
        pn_fill(t, order, tap);
    uint64_t pos  = (k % t.period) * 12 % t.period;
    uint32_t word = 0;
    for (int i = 0; i < 12; ++i) {
        word = (word << 1) | ((t.bits[pos / 8] >> (pos % 8)) & 1);
        pos  = pos + 1 == t.period ? 0 : pos + 1;
    }
    return word;
}

// Two's complement value -> the 12 bits the ADC sends in its output format.
uint32_t adc_format(int32_t v, uint32_t format)
{
    uint32_t offset_binary = static_cast<uint32_t>(v + 2048) & 0xFFF;
    switch (format) {
    case 0:  return offset_binary;
    case 2:  return offset_binary ^ (offset_binary >> 1);  // Gray code
    default: return static_cast<uint32_t>(v) & 0xFFF;      // two's complement
    }
}

// One 16-bit half as the ADC sends it: sample << 4 | tail bits.
uint32_t adc_half(const sample_chain &c, int ch, uint64_t k, double fs_hz)
{
    const ad9234_state &a = *c.adc;
    uint32_t mode   = ad9234_field(a, ch, ad9234::TEST_MODE);
    uint32_t format = ad9234_field(a, ch, ad9234::OUTPUT_FORMAT);
    uint32_t tail  = 0;
    if (ad9234_field(a, ch, ad9234::TAIL_PN) != 0)
        tail = static_cast<uint32_t>(hash3(c.seed, 0x100 + static_cast<uint32_t>(2 * c.adc_index + ch), k)) & 0xF;

    if (ad9234_field(a, ch, ad9234::CHAN_MODE) == 1)
        return 0;  // standby: the link runs on with zero data (without STBY_K)

    uint32_t bits = 0;
    switch (mode) {
    case TM_MIDSCALE: bits = adc_format(0, format); break;
    case TM_POS_FS:   bits = adc_format(CODE_MAX, format); break;
    case TM_NEG_FS:   bits = adc_format(CODE_MIN, format); break;
    case TM_CHECKER:  bits = (k & 1) == 0 ? 0xAAA : 0x555; break;
    case TM_PN23:     bits = pn_word(pn23, 23, 18, k); break;
    case TM_PN9:      bits = pn_word(pn9, 9, 5, k); break;
    case TM_TOGGLE:   bits = (k & 1) == 0 ? 0xFFF : 0x000; break;
    case TM_RAMP:     bits = static_cast<uint32_t>(k) & 0xFFF; break;
    case TM_USER: {
        uint32_t pat = static_cast<uint32_t>(k % 4);
        return ad9234_field(a, ch, ad9234::USER_PAT_MSB[pat]) << 8 |
               ad9234_field(a, ch, ad9234::USER_PAT_LSB[pat]);  // the whole 16 bits, tail included
    }
    default: {
        // The analog input, disconnected by INPUT_OFF (the converter's own
        // noise stays), then the customer offset.
        analog_input in = c.input[ch];
        if (ad9234_field(a, ch, ad9234::INPUT_OFF) != 0)
            in.amplitude = 0.0;
        uint32_t channel = static_cast<uint32_t>(2 * c.adc_index + ch);
        int32_t  code    = c.converter == CONVERTER_DATASHEET ? sample_path_convert(in, c.seed, channel, k, fs_hz)
                                                               : sample_path_code(in, c.seed, channel, k, fs_hz);
        code += static_cast<int8_t>(ad9234_field(a, ch, ad9234::CUSTOMER_OFFSET));
        code = code < CODE_MIN ? CODE_MIN : code > CODE_MAX ? CODE_MAX : code;
        bits = adc_format(code, format);
        break;
    }
    }
    if (ad9234_field(a, ch, ad9234::SAMPLE_INVERT) != 0)
        bits ^= 0xFFF;  // sample invert: every bit of the sample (?)
    return bits << 4 | tail;
}

// The JESD204B long transport-layer test pattern, in place of the samples:
// four frames repeating, converter m sending f * M + m + 1 in frame f (?).
uint32_t long_test_half(int m, uint64_t k)
{
    constexpr uint32_t M = 2;
    return ((static_cast<uint32_t>(k % 4) * M + static_cast<uint32_t>(m) + 1) & 0xFFF) << 4;
}

// The four octets of M = 2 converters' samples (converter 0 first, most
// significant octet first), as the receiver's lanes get them. The ADC sends
// octet j of its L x F octets on lane j / F (L = 4, F = 1: converter 0 on
// lanes 0 and 1; L = 2, F = 2: converter 0 on lane 0; L = 1, F = 4: all on
// lane 0); the receiver's lane n carries the lane the ADC's SERDOUTn is
// assigned, and the FPGA takes the frame's octets in its lanes' order.
uint32_t through_lanes(const ad9234_state &a, uint32_t word)
{
    uint32_t f = ad9234_field(a, 0, ad9234::F_MINUS_1) + 1u;
    if (f > 4)
        return word;  // no other framing carries two 16-bit samples (?)
    uint32_t out = 0;
    bool     moved = false;
    for (uint32_t j = 0; j < 4; ++j) {
        uint32_t n    = j / f;
        uint32_t lane = ad9234_field(a, 0, ad9234::LANE_ASSIGN[n]) % 4;
        moved = moved || lane != n;
        uint32_t from = lane * f + j % f;
        out   = out << 8 | ((word >> (24 - 8 * (from & 3))) & 0xFF);
    }
    return moved ? out : word;
}

// The noise streams of a channel: the input's own (the only noise of the
// ideal converter), the datasheet converter's sampling instant and its
// thermal noise.
uint32_t input_noise_stream(uint32_t channel) { return channel * 4; }
uint32_t jitter_stream(uint32_t channel) { return 0x300 + channel; }
uint32_t thermal_stream(uint32_t channel) { return 0x400 + channel; }

// The tone's phase at sample k, in turns.
double tone_turns(const analog_input &in, uint64_t k, double fs_hz)
{
    double cycles = static_cast<double>(k) * (in.freq_hz / fs_hz);
    return (cycles - std::floor(cycles)) + in.phase_deg / 360.0;
}

int32_t rounded_code(double v)
{
    double r = std::floor(v + 0.5);  // nearbyint saves the FPSCR with mffsl, unknown to the e500mc
    if (!(r >= CODE_MIN))
        return CODE_MIN;  // also catches NaN from a zero sample rate
    if (r > CODE_MAX)
        return CODE_MAX;
    return static_cast<int32_t>(r);
}

}  // namespace

int32_t sample_path_code(const analog_input &in, uint32_t seed, uint32_t channel, uint64_t k, double fs_hz)
{
    double turns = tone_turns(in, k, fs_hz);
    return rounded_code(in.amplitude * sin_turns(turns) + in.noise_rms * gauss(seed, input_noise_stream(channel), k));
}

int32_t sample_path_convert(const analog_input &in, uint32_t seed, uint32_t channel, uint64_t k, double fs_hz)
{
    // Jitter moves the sampling instant, so its error grows with the slope
    // of the input, that is with its frequency.
    double dt    = CONVERTER_JITTER_S * gauss4(seed, jitter_stream(channel), k);
    double turns = tone_turns(in, k, fs_hz) + in.freq_hz * dt;
    double v     = in.amplitude * sin_turns(turns) + in.noise_rms * gauss(seed, input_noise_stream(channel), k);
    double x     = v / 2048.0;  // in full scales
    double bent  = x + CONVERTER_HD2_COEF * (x * x) + CONVERTER_HD3_COEF * (x * x * x);
    return rounded_code(2048.0 * bent + CONVERTER_THERMAL_RMS * gauss4(seed, thermal_stream(channel), k));
}

uint32_t sample_path_word(const sample_chain &c, uint64_t k, double fs_hz, bool garbled)
{
    if (garbled)
        return static_cast<uint32_t>(hash3(c.seed, 0x200 + static_cast<uint32_t>(c.adc_index), k));

    const ad9234_state &a = *c.adc;
    bool swap = ad9234_field(a, 0, ad9234::CHAN_SWAP) != 0;
    bool long_test = ad9234_field(a, 0, ad9234::LONG_TEST) != 0;
    uint32_t sent = 0;
    for (int m = 0; m < 2; ++m) {
        // converter m of the link carries channel m, or the other with the swap
        uint32_t half = long_test ? long_test_half(m, k) : adc_half(c, swap ? 1 - m : m, k, fs_hz);
        sent = sent << 16 | half;
    }
    uint32_t word = through_lanes(a, sent);
    // The FPGA takes the ADC's samples as two's complement; its format bit
    // turns them into offset binary by inverting the sign bits.
    if (c.fpga_offset_binary)
        word ^= 0x80008000;
    return word;
}

namespace {

// The noise a channel's samples carry, in codes rms: the input's own, and the
// datasheet converter's thermal noise with it.
double noise_rms_of(const analog_input &in, uint32_t converter)
{
    double n = std::fabs(in.noise_rms);
    if (converter != CONVERTER_DATASHEET)
        return n;
    return std::sqrt(n * n + CONVERTER_THERMAL_RMS * CONVERTER_THERMAL_RMS);
}

}  // namespace

uint32_t sample_path_peak(const analog_input &in, uint32_t converter)
{
    double peak = std::fabs(in.amplitude) + 3.0 * noise_rms_of(in, converter);
    if (!(peak < 2048.0))
        return 2048;
    return static_cast<uint32_t>(std::ceil(peak));
}

bool sample_path_overrange(const analog_input &in, uint32_t converter)
{
    return !(std::fabs(in.amplitude) + 3.0 * noise_rms_of(in, converter) <= 2047.5);
}

bool analog_input_in_range(const analog_input &in)
{
    return (in.freq_hz >= 0.0 && in.freq_hz < 1e12) && (in.amplitude >= 0.0 && in.amplitude < 1e9) &&
           (in.noise_rms >= 0.0 && in.noise_rms < 1e9) && (in.phase_deg > -1e12 && in.phase_deg < 1e12);
}
