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

}  // namespace dsp
