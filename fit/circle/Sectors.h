// Where a direction about a centre lies on the turn: its pseudo-angle, and
// which of the equal sectors of the circle holds it.
#ifndef ARCFIT_FIT_CIRCLE_SECTORS_H
#define ARCFIT_FIT_CIRCLE_SECTORS_H

#include <cmath>

#include "fit/circle/Passes.h"

// The sectors a circle is cut into, the first from -pi.
constexpr int Sector_Count = 64;

// A value of (X, Y) (not 0) from -2 to 2 that grows with atan2(Y, X) over
// the turn, without its cost: Y / (|X| + |Y|), mirrored beyond -2 and 2 on
// the left half, -0 in Y counting as below the cut at -pi as atan2 counts
// it; NaN for (0, 0). Both halves are computed and one chosen, which a
// vector instruction can do for several points.
PASSES_INLINE double Pseudo_Angle(double X, double Y) {
  const double p = Y / (std::fabs(X) + std::fabs(Y));
  const double Left = std::copysign(2.0, Y) - p;
  return X < 0 ? Left : p;
}

// The sector of a direction at Angle, in [-pi, pi]: pi itself in the last.
int Sector_Of_Angle(double Angle);

// Sector_Of_Angle(atan2(Y, X)), the same for every (X, Y), found among the
// sectors' bounds by its pseudo-angle: an atan2 only for a direction
// within rounding of a bound.
int Sector_Of_Direction(double X, double Y);

#endif
