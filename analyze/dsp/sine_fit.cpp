#include "dsp/sine_fit.h"

#include <cmath>
#include <cstddef>

#include <Eigen/QR>

namespace dsp {

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr int FIT_STEPS = 12;          // the three-parameter start and Gauss-Newton steps
constexpr double STEP_DONE = 1.0e-13;  // a step of w this small (rad/sample) ends the refinement
// Columns of the known-frequency fit that depend on the others to this
// (relative, the QR's rank threshold) are taken as dependent: an alias
// sampled is its frequency to rounding, not exactly.
constexpr double KNOWN_INDEPENDENT = 1.0e-9;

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

// The columns 1 and, per frequency, cos(w n) and sin(w n).
Eigen::MatrixXd design_known(size_t n, const std::vector<double> &cycles)
{
    Eigen::MatrixXd d(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(1 + 2 * cycles.size()));
    for (size_t i = 0; i < n; ++i) {
        const auto r = static_cast<Eigen::Index>(i);
        d(r, 0) = 1.0;
        for (size_t j = 0; j < cycles.size(); ++j) {
            double ph = 2.0 * PI * cycles[j] * static_cast<double>(i);
            d(r, static_cast<Eigen::Index>(1 + 2 * j)) = std::cos(ph);
            d(r, static_cast<Eigen::Index>(2 + 2 * j)) = std::sin(ph);
        }
    }
    return d;
}

}  // namespace

bool sine_fit_known(const std::vector<double> &x, const std::vector<double> &cycles, sines_fit &out)
{
    Eigen::MatrixXd d = design_known(x.size(), cycles);
    Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(d);
    qr.setThreshold(KNOWN_INDEPENDENT);
    if (qr.rank() < d.cols())
        return false;
    Eigen::VectorXd y = qr.solve(Eigen::Map<const Eigen::VectorXd>(x.data(), static_cast<Eigen::Index>(x.size())));
    // (D^T D)^-1 = P R^-1 R^-T P^T: its diagonal is that of R^-1 R^-T, the
    // squared rows of R^-1, put back in the columns' order.
    const Eigen::Index k = d.cols();
    Eigen::MatrixXd r = qr.matrixR().topLeftCorner(k, k).triangularView<Eigen::Upper>();
    Eigen::MatrixXd rinv = r.triangularView<Eigen::Upper>().solve(Eigen::MatrixXd::Identity(k, k));
    Eigen::VectorXd v = qr.colsPermutation() * Eigen::VectorXd(rinv.rowwise().squaredNorm());
    out.dc = y(0);
    out.power.clear();
    out.noise_gain.clear();
    for (size_t j = 0; j < cycles.size(); ++j) {
        const auto a = static_cast<Eigen::Index>(1 + 2 * j), b = a + 1;
        out.power.push_back((y(a) * y(a) + y(b) * y(b)) / 2.0);
        out.noise_gain.push_back((v(a) + v(b)) / 2.0);
    }
    return true;
}

namespace {

std::vector<double> frequencies(double cycles, const std::vector<int> &orders, const std::vector<double> &others)
{
    std::vector<double> c;
    for (int h : orders)
        c.push_back(h * cycles);
    c.insert(c.end(), others.begin(), others.end());
    return c;
}

}  // namespace

bool harmonic_fit(const std::vector<double> &x, double cycles0, const std::vector<int> &orders,
                  const std::vector<double> &others, sines_fit &out, double *cycles)
{
    double w = 2.0 * PI * cycles0;
    for (int step = 0; step < FIT_STEPS; ++step) {
        std::vector<double> c = frequencies(w / (2.0 * PI), orders, others);
        Eigen::MatrixXd d = design_known(x.size(), c);
        Eigen::VectorXd y;
        if (!least_squares(d, x, y))
            return false;
        // The derivative by w of the harmonics found: sum_h h n (-A_h sin + B_h cos).
        Eigen::MatrixXd g(d.rows(), d.cols() + 1);
        g << d, Eigen::VectorXd::Zero(d.rows());
        for (Eigen::Index r = 0; r < d.rows(); ++r)
            for (size_t j = 0; j < orders.size(); ++j) {
                const auto a = static_cast<Eigen::Index>(1 + 2 * j);
                g(r, d.cols()) += orders[j] * static_cast<double>(r) * (-y(a) * d(r, a + 1) + y(a + 1) * d(r, a));
            }
        if (!least_squares(g, x, y))
            break;
        double next = w + y(d.cols());
        if (!(next > 0 && next < PI))
            break;
        w = next;
        if (std::fabs(y(d.cols())) < STEP_DONE)
            break;
    }
    *cycles = w / (2.0 * PI);
    return sine_fit_known(x, frequencies(*cycles, orders, others), out);
}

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
