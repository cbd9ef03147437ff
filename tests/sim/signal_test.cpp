// The default signal: the AD9234-1000's datasheet converter on a long record
// of one channel, its SNRFS and harmonics measured here by a DFT of our own
// and held against the figures worked out here from the datasheet's: noise
// density -151 dBFS/Hz, a total jitter of sqrt(55^2 + 115^2) fs, HD2 -82
// dBFS and HD3 -79 dBFS at -1 dBFS.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "signal/sample_path.h"

namespace {

constexpr double PI        = 3.14159265358979323846;
constexpr double FS_HZ     = 1.0e9;
constexpr double FULL      = 2048.0;  // a full-scale sine's peak, in codes
constexpr uint32_t N       = 1u << 17;

// cos and sin of 2 pi i / N by their series (the C library's sin uses an
// instruction the e500mc lacks, and these tests also run there).
struct twiddles {
    std::vector<double> c, s;
    twiddles() : c(N), s(N)
    {
        for (uint32_t i = 0; i < N; ++i) {
            double x = 2 * PI * (i < N / 2 ? static_cast<double>(i) : static_cast<double>(i) - N) / N;
            double tc = 1, ts = x, sc = 1, ss = x;
            for (int n = 1; n < 16; ++n) {
                tc *= -x * x / ((2 * n - 1) * (2 * n));
                ts *= -x * x / ((2 * n) * (2 * n + 1));
                sc += tc;
                ss += ts;
            }
            c[i] = sc;
            s[i] = ss;
        }
    }
};

const twiddles &tw()
{
    static const twiddles t;
    return t;
}

// The peak amplitude, in codes, of the record's component at bin m.
double amplitude_at(const std::vector<double> &x, uint32_t m)
{
    double re = 0, im = 0;
    for (uint32_t k = 0; k < N; ++k) {
        uint32_t i = static_cast<uint32_t>((static_cast<uint64_t>(m) * k) % N);
        re += x[k] * tw().c[i];
        im -= x[k] * tw().s[i];
    }
    return 2 * std::sqrt(re * re + im * im) / N;
}

// Where harmonic h of bin m lands after sampling.
uint32_t alias(uint64_t m, uint64_t h)
{
    uint64_t b = (m * h) % N;
    return static_cast<uint32_t>(b > N / 2 ? N - b : b);
}

double dbfs(double amplitude) { return 20 * std::log10(amplitude / FULL); }

struct measured {
    double fundamental_dbfs, snrfs_db, hd2_dbfs, hd3_dbfs;
};

// One channel of the datasheet converter: bin m with amplitude amp and the
// bench's own noise.
measured measure(uint32_t m, double amp, double bench_noise)
{
    analog_input in{m * FS_HZ / N, amp, 0.0, bench_noise};
    std::vector<double> x(N);
    double mean = 0;
    for (uint32_t k = 0; k < N; ++k) {
        x[k] = sample_path_convert(in, 7, 0, k, FS_HZ);
        mean += x[k] / N;
    }
    double power = 0;
    for (double &v : x) {
        v -= mean;
        power += v * v / N;
    }
    double a1 = amplitude_at(x, m), a2 = amplitude_at(x, alias(m, 2)), a3 = amplitude_at(x, alias(m, 3));
    // SNR leaves the harmonics out, as the datasheet's does
    double noise = power - (a1 * a1 + a2 * a2 + a3 * a3) / 2;
    return {dbfs(a1), 10 * std::log10(FULL * FULL / 2 / noise), dbfs(a2), dbfs(a3)};
}

// SNRFS from the datasheet's figures: thermal and quantization noise from the
// noise density over the first Nyquist zone, jitter noise relative to the
// input's power, and the bench's noise.
double expected_snrfs(double freq_hz, double amp_dbfs, double bench_noise)
{
    double converter = std::pow(10, (-151 + 10 * std::log10(FS_HZ / 2)) / 10);  // of a full-scale sine's power
    double tj        = std::sqrt(55.0 * 55.0 + 115.0 * 115.0) * 1e-15;
    double jitter    = std::pow(2 * PI * freq_hz * tj, 2) * std::pow(10, amp_dbfs / 10);
    double bench     = bench_noise * bench_noise / (FULL * FULL / 2);
    return -10 * std::log10(converter + jitter + bench);
}

// Each figure within 1 dB of the datasheet's; and jitter alone makes SNRFS
// fall with the input frequency: the fall from 10 to 450 MHz at -1 dBFS is
// what 127.5 fs predicts, far closer than 1 dB on each figure would show.
TEST(DatasheetConverter, SnrfsAndHarmonicsAreTheDatasheets)
{
    struct row {
        const char *what;
        uint32_t    bin;
        double      amp_dbfs, bench_noise;
        bool        harmonics;  // loud enough above the noise to measure within 1 dB
    } rows[] = {
        {"10 MHz at -1 dBFS", 1311, -1, 0, true},
        {"450 MHz at -1 dBFS: jitter shows", 58983, -1, 0, true},
        {"450 MHz at -7 dBFS: less jitter noise", 58983, -7, 0, false},
        {"10 MHz with the bench's noise of 2 codes", 1311, -1, 2, false},
    };
    double snrfs[4] = {};
    for (size_t i = 0; i < 4; ++i) {
        const row &r = rows[i];
        SCOPED_TRACE(r.what);
        double   amp = FULL * std::pow(10, r.amp_dbfs / 20);
        measured got = measure(r.bin, amp, r.bench_noise);
        snrfs[i]     = got.snrfs_db;
        EXPECT_NEAR(got.fundamental_dbfs, r.amp_dbfs, 0.05);
        EXPECT_NEAR(got.snrfs_db, expected_snrfs(r.bin * FS_HZ / N, r.amp_dbfs, r.bench_noise), 1.0);
        if (r.harmonics) {
            EXPECT_NEAR(got.hd2_dbfs, -82, 1.0);
            EXPECT_NEAR(got.hd3_dbfs, -79, 1.0);
        }
    }
    double fall = expected_snrfs(1311 * FS_HZ / N, -1, 0) - expected_snrfs(58983 * FS_HZ / N, -1, 0);
    EXPECT_NEAR(snrfs[0] - snrfs[1], fall, 0.15);
}

}  // namespace
