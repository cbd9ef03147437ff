#include "dsp/window.h"

#include <cmath>

namespace dsp {

namespace {

constexpr double PI = 3.14159265358979323846;

// Noise in bins l apart correlates by the transform of w^2 at l, relative to
// its value at 0: the cosine series of w^2 is the window's own, convolved
// with itself. Returns the sum of the squared correlations over every lag.
double noise_dependence(std::span<const double> a)
{
    const int terms = static_cast<int>(a.size());
    const int mid = 2 * (terms - 1);  // the largest lag
    std::vector<double> c(static_cast<size_t>(2 * mid + 1), 0.0);
    for (int k = 0; k < terms; ++k)
        for (int j = 0; j < terms; ++j) {
            double v = 0.25 * ((k + j) % 2 ? -1 : 1) * a[static_cast<size_t>(k)] * a[static_cast<size_t>(j)];
            for (int m : {k + j, k - j}) {
                c[static_cast<size_t>(mid + m)] += v;
                c[static_cast<size_t>(mid - m)] += v;
            }
        }
    const double c0 = c[static_cast<size_t>(mid)];
    double rho2 = 0;
    for (double v : c)
        rho2 += v * v / (c0 * c0);
    return rho2;
}

}  // namespace

window rectangular_window(size_t n)
{
    window win;
    win.sw = win.sw2 = static_cast<double>(n);
    return win;
}

window make_window(const window_shape &shape, size_t n)
{
    window win;
    win.w.resize(n);
    for (size_t i = 0; i < n; ++i) {
        double v = 0, sign = 1;
        for (size_t k = 0; k < shape.a.size(); ++k, sign = -sign)
            v += sign * shape.a[k] *
                 std::cos(2.0 * PI * static_cast<double>(k) * static_cast<double>(i) / static_cast<double>(n));
        win.w[i] = v;
        win.sw += v;
        win.sw2 += v * v;
    }
    win.dependence = noise_dependence(shape.a);
    return win;
}

}  // namespace dsp
