// The API's points and options as its callers give them: coordinates
// interleaved, the options at their defaults but for the radius.
#ifndef ARCFIT_TESTS_CALLS_H
#define ARCFIT_TESTS_CALLS_H

#include <arcfit/fit.h>

#include <vector>

#include "fit/Point.h"

inline std::vector<double> Interleaved(const std::vector<T_Point> &Points) {
  std::vector<double> Xy;
  Xy.reserve(2 * Points.size());
  for (T_Point P : Points) {
    Xy.push_back(P.X);
    Xy.push_back(P.Y);
  }
  return Xy;
}

inline arcfit_fit_options Defaults(double Radius) {
  arcfit_fit_options O;
  arcfit_fit_options_init(&O);
  O.radius = Radius;
  return O;
}

#endif
