// The pattern check of tanager-analyze pattern (check_pattern, one
// channel, in-process): median times on synthetic captures of 4096 and
// 65536 rows, each pattern exact, with a stuck bit, and noise (the worst
// case: no alignment can be given up early), expected and recognised; and
// the whole process on a 4096-row capture of four ramps.
//
//   pattern_bench [runs]   (default: 15 runs)

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "pattern_check.h"

namespace {

// Each new bit is the XOR of the bits order and tap places back, from a seed of order ones; the
// seed must not be all zeros, or every later bit would be 0 too. Word i packs bits start + 12 * i
// onwards, the earliest as its top bit, so words never overlap.
std::vector<uint32_t> pn_words(int order, int tap, size_t start, size_t n)
{
    std::vector<uint8_t> s(static_cast<size_t>(order), 1);
    while (s.size() < start + 12 * n)
        s.push_back(s[s.size() - static_cast<size_t>(order)] ^ s[s.size() - static_cast<size_t>(tap)]);
    std::vector<uint32_t> w(n);
    for (size_t i = 0; i < n; ++i)
        for (size_t b = 0; b < 12; ++b)
            w[i] = w[i] << 1 | s[start + 12 * i + b];
    return w;
}

// Reads each word as 12-bit two's complement after forcing the bits in clear to 0. With clear
// 0x80, 228 (0xE4) becomes 100, and 0xFFF becomes 0xF7F, which is 3967 - 4096 = -129.
std::vector<double> codes(const std::vector<uint32_t> &u, uint32_t clear)
{
    std::vector<double> out;
    for (uint32_t v : u) {
        v &= ~clear & 0xFFF;
        out.push_back(v >= 2048 ? static_cast<double>(v) - 4096 : static_cast<double>(v));
    }
    return out;
}

struct bench_case {
    const char *name;
    pattern_kind kind;
    std::vector<double> samples;
};

std::vector<bench_case> cases(size_t n)
{
    std::vector<uint32_t> ramp(n), noise(n);
    // The fixed seed gives the same noise on every run, so timings stay comparable.
    std::mt19937 rng(3);
    for (size_t i = 0; i < n; ++i) {
        // Wraps from 4095 to 0 at row 3996, so even the short capture contains a wrap.
        ramp[i] = static_cast<uint32_t>(100 + i) & 0xFFF;
        noise[i] = rng() & 0xFFF;
    }
    std::vector<uint32_t> pn9 = pn_words(9, 5, 77, n), pn23 = pn_words(23, 18, 123457, n);
    return {{"ramp", PATTERN_RAMP, codes(ramp, 0)},
            {"ramp, bit 7 stuck at 0", PATTERN_RAMP, codes(ramp, 1u << 7)},
            {"pn9", PATTERN_PN9, codes(pn9, 0)},
            {"pn9, bit 7 stuck at 0", PATTERN_PN9, codes(pn9, 1u << 7)},
            {"pn23", PATTERN_PN23, codes(pn23, 0)},
            {"pn23, bits 1, 4, 7 stuck at 0", PATTERN_PN23, codes(pn23, 0x92)},
            {"noise as pn23", PATTERN_PN23, codes(noise, 0)},
            {"ramp recognised", PATTERN_AUTO, codes(ramp, 0)},
            {"pn23 recognised", PATTERN_AUTO, codes(pn23, 0)},
            {"noise recognised", PATTERN_AUTO, codes(noise, 0)}};
}

// Channel c starts at 1000 * c, so the four ramps wrap at different rows. Codes from 2048 up are
// written as negative numbers.
std::string ramp_capture(const bench::setup &s)
{
    std::string path = s.file("ramp.tsv");
    std::ofstream f(path);
    f << "ADC0 A\tADC0 B\tADC1 A\tADC1 B\n";
    for (int i = 0; i < 4096; ++i)
        for (int c = 0; c < 4; ++c) {
            int v = (i + 1000 * c) & 0xFFF;
            f << (v >= 2048 ? v - 4096 : v) << (c < 3 ? '\t' : '\n');
        }
    // The stream's destructor flushes and closes the file on return, before the caller starts the
    // program that reads it.
    return path;
}

}  // namespace

int main(int argc, char **argv)
{
    const bench::setup s = bench::start("pattern-bench", argc, argv, 15);
    std::printf("check_pattern, one channel, median of %d runs\n", s.runs);
    for (size_t n : {size_t{4096}, size_t{65536}}) {
        for (const bench_case &c : cases(n)) {
            pattern_expect e{c.kind, {}};
            // The volatile sink uses each result, so the compiler cannot drop the timed call.
            volatile size_t sink = 0;
            double ns = bench::median_ns(s.runs, [&] { sink = sink + check_pattern(c.samples, e).errors; });
            std::printf("  %5zu rows  %-30s %9.3f ms\n", n, c.name, ns / 1e6);
        }
    }
    std::string cap = ramp_capture(s);
    double whole = bench::median_run_ns({s.program("tanager-analyze"), "pattern", cap}, {}, s.runs);
    std::printf("tanager-analyze pattern, 4096 rows of four ramps, whole process: %.2f ms\n", whole / 1e6);
    bench::finish(s);
    return 0;
}
