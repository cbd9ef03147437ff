#include "dsp/sine_fit.h"

#include <cmath>
#include <cstddef>

#include <Eigen/QR>

namespace dsp {

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr int FIT_STEPS = 12;          // the three-parameter start and Gauss-Newton steps
constexpr double STEP_DONE = 1.0e-13;  // a step of w this small (rad/sample) ends the refinement

// A cos(w n) + B sin(w n) + C
struct coefficients {
    double a = 0, b = 0, c = 0;
};

// The columns cos(w n), sin(w n), 1 and, with the frequency free, the
// derivative by w of the sine k at w: n (-A sin(w n) + B cos(w n)).
Eigen::MatrixXd design(size_t n, double w, const coefficients *k)
{
    Eigen::MatrixXd d(static_cast<Eigen::Index>(n), k ? 4 : 3);
    for (size_t i = 0; i < n; ++i) {
        const auto r = static_cast<Eigen::Index>(i);
        double t = static_cast<double>(i), c = std::cos(w * t), s = std::sin(w * t);
        d(r, 0) = c;
        d(r, 1) = s;
        d(r, 2) = 1.0;
        if (k)
            d(r, 3) = t * (-k->a * s + k->b * c);
    }
    return d;
}

// The least-squares solution y of d y = x; false when the columns are
// linearly dependent (to the QR's rank threshold).
bool least_squares(const Eigen::MatrixXd &d, const std::vector<double> &x, Eigen::VectorXd &y)
{
    Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(d);
    if (qr.rank() < d.cols())
        return false;
    y = qr.solve(Eigen::Map<const Eigen::VectorXd>(x.data(), static_cast<Eigen::Index>(x.size())));
    return true;
}

fit_result result(const coefficients &k, double w)
{
    return fit_result{std::hypot(k.a, k.b), w / (2.0 * PI), k.c, std::atan2(-k.b, k.a)};
}

// The three-parameter fit at w into k; false (k kept) when it has no
// solution.
bool fit3(const std::vector<double> &x, double w, coefficients &k)
{
    Eigen::VectorXd y;
    if (!least_squares(design(x.size(), w, nullptr), x, y))
        return false;
    k = coefficients{y(0), y(1), y(2)};
    return true;
}

}  // namespace

fit_result sine_fit3(const std::vector<double> &x, double cycles)
{
    double w = 2.0 * PI * cycles;
    coefficients k;
    fit3(x, w, k);
    return result(k, w);
}

fit_result sine_fit4(const std::vector<double> &x, double cycles0)
{
    double w = 2.0 * PI * cycles0;
    coefficients k;
    if (!fit3(x, w, k) || !(w > 0 && w < PI))
        return result(k, w);
    Eigen::VectorXd y;
    for (int step = 1; step < FIT_STEPS; ++step) {
        if (!least_squares(design(x.size(), w, &k), x, y))
            break;
        k = coefficients{y(0), y(1), y(2)};
        double next = w + y(3);
        if (!(next > 0 && next < PI))
            break;
        w = next;
        if (std::fabs(y(3)) < STEP_DONE)
            break;
    }
    return result(k, w);
}

}  // namespace dsp
