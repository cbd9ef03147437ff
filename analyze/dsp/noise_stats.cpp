/*
 * Divides a gamma quantile by its shape, which is the distribution's mean.
 */
#include "dsp/noise_stats.h"

#include <algorithm>

#include <boost/math/special_functions/gamma.hpp>

namespace dsp {

double noise_factor(double k, double q)
{
    k = std::max(k, NOISE_SHAPE_MIN);
    return boost::math::gamma_p_inv(k, q) / k;
}

}  // namespace dsp
