#pragma once

// Draws shared by the coalescent, the recombination walk and the replay.

#include <cfloat>

#include "foundation/GlobalRandom.h"

// Waiting time of a step that cannot happen (a clock with nothing left).
inline constexpr double noStep = FLT_MAX;

// A uniform draw in (0, 1): drawn again while it is 0, so that its logarithm is finite.
inline double nonzeroUniform(GlobalRandom& random) {
  double u;
  do {
    u = random.NormalizedFlatDistributionValue();
  } while (u == 0.0);
  return u;
}
