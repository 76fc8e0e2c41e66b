// The circle that fits the points best when its radius is free too: the
// least sum of squared orthogonal distances over centre and radius, in
// double precision. The tool compares its radius with the one given.
#ifndef ARCFIT_FIT_FREE_H
#define ARCFIT_FIT_FREE_H

#include <cstdint>
#include <vector>

#include "fit/Point.h"

struct T_Free_Fit {
  bool Fitted = false;  // see Free_Fit
  T_Point Centre{0.0, 0.0};
  double Radius = 0.0;
  double Rms = 0.0;   // of the orthogonal deviations from this circle
  double Peak = 0.0;  // the largest of them, in absolute value
  bool Has_Uncertainty = false;  // needs N - 3 > 0 degrees of freedom
  double U_Radius = 0.0;         // standard uncertainty of the radius
};

// The free fit of the points (finite), from the algebraic circle, to the
// optimum as double precision resolves it (within a few units in the last
// place of the coordinates, short arcs too), each
// pass on Passes_Threads(Threads, points) threads with the same digits on
// any number. Not Fitted with fewer than three distinct points, when the best
// fit is a straight line (collinear points), or when its radius or centre
// lies beyond double range. With Weights (relative, Weights_Relative; NULL:
// none) the least weighted sum, from the same start, and the radius's
// uncertainty from (J^T W J)^-1 s^2; Rms and Peak are of the distances
// themselves.
T_Free_Fit Free_Fit(const std::vector<T_Point> &Points, int32_t Threads = 0,
                    const double *Weights = nullptr);

#endif
