// What noise alone puts in a component's bins. Each bin of an averaged
// power spectrum of white noise is a mean of exponential parts; the sum over
// m bins is then gamma distributed, of shape k = m times the captures
// averaged over the window's noise dependence (the number of independent
// exponential parts) and mean m times the mean noise bin. The quantile of
// that gamma distribution (scale 1: the regularised lower incomplete gamma
// function P(k, x) inverted, x = P^-1(k, q)) bounds, at confidence q, what
// noise alone puts there.
#pragma once

namespace dsp {

// The smallest shape taken: that of a single real bin (DC or fs/2) of one
// capture, chi-square with one degree of freedom.
inline constexpr double NOISE_SHAPE_MIN = 0.5;

// Noise alone in m bins of mean power 1 each, built from k independent
// exponential parts (k below NOISE_SHAPE_MIN taken as NOISE_SHAPE_MIN), stays
// below m times this with probability q: P^-1(k, q) / k, for 0 < q < 1.
double noise_factor(double k, double q);

}  // namespace dsp
