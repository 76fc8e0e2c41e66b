// The double-precision finish of a fit: from where the library's
// single-precision steps stopped, Newton's method on the sum of squared
// orthogonal deviations (|p - c| - r)^2, each weighted when the points
// have weights, in the local frame, to the optimum that double precision
// resolves.
#ifndef ARCFIT_FIT_FINISH_H
#define ARCFIT_FIT_FINISH_H

#include <cstdint>
#include <vector>

#include "fit/Point.h"
#include "fit/circle/Frame.h"

// The most steps the finish takes; from a start the single-precision steps
// left, it takes one to four.
constexpr int32_t Finish_Most_Steps = 64;

// Where the finish went: each accepted centre in order, in the frame, and
// the sum of squared deviations, in frame units squared, at the last of
// them (at Start when there are none): weighted (Cost, which the finish
// lowers) and not (Plain_Cost; the same without weights).
struct T_Finish {
  std::vector<T_Point> Steps;
  double Cost = 0.0;
  double Plain_Cost = 0.0;
};

// The steps from Start (in the frame) towards the optimum for a radius of
// Radius frame units, each accepted centre in order, in the frame, with
// Weights (one a point, relative: Weights_Relative) or NULL; none
// when no step lowers the sum (Start is the optimum already, or the points
// leave the centre undetermined). Each pass reads the points as given and
// takes them into the frame, in double precision; nothing is held a point.
// Passes run on Passes_Threads(Threads, points) threads, with the same
// digits on any number.
T_Finish Finish_Steps(const std::vector<T_Point> &Points,
                      const double *Weights, const T_Frame &Frame,
                      double Radius, T_Point Start, int32_t Threads);

#endif
