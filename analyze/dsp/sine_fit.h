// Least-squares sine fits to a record (IEEE Std 1241): x[n] = A cos(w n) +
// B sin(w n) + C, n = 0 .. N-1, w in radians per sample. The three-parameter
// fit holds w and solves for A, B and C; the four-parameter fit starts from
// it and refines w by Gauss-Newton, each step a linear least-squares solve
// (column-pivoted Householder QR of the design matrix) for A, B, C and the
// step of w. The result is the sine as amplitude cos(w n + phase) + dc:
// amplitude hypot(A, B), phase atan2(-B, A), the frequency in cycles per
// sample.
#pragma once

#include <vector>

namespace dsp {

struct fit_result {
    double amplitude, cycles_per_sample, dc;
    double phase;  // radians, -pi .. pi
};

// The fit at cycles cycles per sample (0 < cycles < 1/2).
fit_result sine_fit3(const std::vector<double> &x, double cycles);

// The fit with the frequency refined from cycles0 (0 < cycles0 < 1/2); a
// step that would leave (0, 1/2) ends the refinement where it is.
fit_result sine_fit4(const std::vector<double> &x, double cycles0);

// The linear least-squares fit of DC and sines at known frequencies,
// x[n] = C + sum_i (A_i cos(w_i n) + B_i sin(w_i n)): each sine's power
// (A_i^2 + B_i^2) / 2 and its noise gain, the mean power that white noise of
// variance 1 puts into that estimate, (v_Ai + v_Bi) / 2 with v the diagonal
// of (D^T D)^-1 (2/N for a sine the others leave alone).
struct sines_fit {
    std::vector<double> power, noise_gain;
    double dc;
};

// The fit at cycles per sample (above 1/2 a frequency stands for its alias,
// which the samples cannot tell from it); false when the design's columns
// are linearly dependent (two frequencies alias onto one, or one onto 0 or
// 1/2).
bool sine_fit_known(const std::vector<double> &x, const std::vector<double> &cycles, sines_fit &out);

// The same fit with the sines at orders[i] times a fundamental (order 1
// among them or not) and others at fixed frequencies, the fundamental
// refined from cycles0 by Gauss-Newton as in the four-parameter fit: powers
// in the order of orders, then others; *cycles the fundamental found.
bool harmonic_fit(const std::vector<double> &x, double cycles0, const std::vector<int> &orders,
                  const std::vector<double> &others, sines_fit &out, double *cycles);

}  // namespace dsp
