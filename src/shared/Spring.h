#pragma once

namespace vantrelisk
{

// Where a spring released at 0 stands `seconds` later on its way to 1: `response` is its period in seconds without
// damping, `damping` the fraction of critical damping (below 1 it overshoots a little).
double springStep(double seconds, double response, double damping);

}
