/*
 * Computes a spring's position directly from the elapsed time, keeping no state between calls.
 */
#include "shared/Spring.h"

#include <cmath>
#include <numbers>

namespace vantrelisk
{

double springStep(double seconds, double response, double damping)
{
    const double omega = 2 * std::numbers::pi / response;
    const double decay = damping * omega;
    // At 1 `omegaD` would be zero and divide below; above 1 it would be the root of a negative
    // number.
    if (damping >= 1) {
        return 1 - std::exp(-omega * seconds) * (1 + omega * seconds);
    }
    const double omegaD = omega * std::sqrt(1 - damping * damping);
    return 1 - std::exp(-decay * seconds) * (std::cos(omegaD * seconds) + decay / omegaD * std::sin(omegaD * seconds));
}

}
